// Checks a transcript that a drill program wrote where its draws cannot be known, as on Windows:
// every line ends in CR LF, every question shows a phrase of the program's table, every verdict
// judges the next answer against the code of the phrase just asked, and one tally counts them.
// Usage: transcript_check malkor|velkor ANSWERS TRANSCRIPT

#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "texts.hpp"

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

std::string read_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

int fail(const std::string& what)
{
    std::cerr << "transcript_check: " << what << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        return fail("usage: transcript_check malkor|velkor ANSWERS TRANSCRIPT");
    }
    const std::string program = argv[1];
    const qcode_table table = program == "velkor" ? bilingual_table() : slovak_table();
    const std::vector<std::string> tokens = transcript::tokens_of(read_file(argv[2]));
    const std::string raw = read_file(argv[3]);

    // Every line ends in CR LF and no CR stands anywhere else; then the lines are read as LF.
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            continue;
        }
        if (raw[i] == '\r' || (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r'))) {
            return fail("byte " + std::to_string(i) + ": a line end other than CR LF");
        }
        text += raw[i];
    }

    std::map<std::string, const qcode_entry*> by_phrase;
    for (const qcode_entry& entry : table) {
        by_phrase[entry.second] = &entry;
    }
    const std::string prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";
    std::size_t at = 0;
    std::uint64_t right = 0;
    std::uint64_t wrong = 0;
    for (std::size_t asked = 0;; ++asked) {
        if (text.compare(at, prompt.size(), prompt) != 0) {
            return fail("question " + std::to_string(asked + 1) + ": no prompt");
        }
        const std::size_t phrase_at = at + prompt.size();
        const std::size_t phrase_end = text.find('\n', phrase_at);
        const std::string phrase = text.substr(phrase_at, phrase_end - phrase_at);
        const auto found = by_phrase.find(phrase);
        if (phrase_end == std::string::npos || found == by_phrase.end()) {
            return fail("question " + std::to_string(asked + 1) + ": a phrase not in the table: " + phrase);
        }
        const qcode_entry& entry = *found->second;
        at = phrase_end + 1;

        if (asked == tokens.size() || tokens[asked] == "end") {
            if (text.compare(at, std::string::npos, transcript::tally(right, wrong)) != 0) {
                return fail("after question " + std::to_string(asked + 1) + ": not the tally of " +
                            std::to_string(right) + " right and " + std::to_string(wrong) + " wrong");
            }
            std::cout << program << ": " << asked << " answers judged (" << right << " right, " << wrong
                      << " wrong), CR LF line ends, every phrase from the table\n";
            return 0;
        }
        const bool is_right = transcript::judged_right(tokens[asked], entry.first);
        const std::string verdict = is_right ? transcript::right() : transcript::wrong(entry.first);
        if (text.compare(at, verdict.size(), verdict) != 0) {
            return fail("question " + std::to_string(asked + 1) + ": not the verdict on " + tokens[asked] +
                        " for " + entry.first);
        }
        at += verdict.size();
        ++(is_right ? right : wrong);
    }
}
