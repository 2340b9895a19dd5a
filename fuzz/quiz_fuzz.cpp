// Drives the drill loop with arbitrary input and checks every byte it writes.
//
// The first input byte picks the table and the seed; the rest is what the learner typed. The
// output must be questions, each followed by a verdict on the next token or, at the word end or
// the end of the tokens, by the tally; the verdicts must name the code just asked and the tally
// must count them.

#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "tests/texts.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "transcript check failed: %s\n", what);
        std::abort();
    }
}

// The tokens the drill should read: runs of bytes between "C" locale white space.
std::vector<std::string> tokens_of(const std::string& input)
{
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : input) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!token.empty()) {
                tokens.push_back(token);
                token.clear();
            }
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    return tokens;
}

bool starts_at(const std::string& text, std::size_t at, const std::string& part)
{
    return text.compare(at, part.size(), part) == 0;
}

void check_transcript(const qcode_table& table, const std::string& input, const std::string& output,
                      unsigned seed)
{
    const std::vector<std::string> tokens = tokens_of(input);
    // The drill asks at most one question more than there are tokens.
    const std::vector<std::size_t> drawn =
        transcript::draws(seed, static_cast<int>(table.size()), tokens.size() + 1);
    std::size_t at = 0;
    int right = 0;
    int wrong = 0;
    for (std::size_t asked = 0;; ++asked) {
        const qcode_entry& entry = table[drawn[asked]];
        const std::string question = transcript::question(entry.second);
        require(starts_at(output, at, question), "a question of the drawn entry");
        at += question.size();

        if (asked == tokens.size() || tokens[asked] == "end") {
            require(output.compare(at, std::string::npos, transcript::tally(right, wrong)) == 0,
                    "one tally counting the verdicts, last");
            return;
        }

        std::string answer = tokens[asked];
        for (char& c : answer) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        const bool is_right = answer == entry.first;
        const std::string verdict = is_right ? transcript::right() : transcript::wrong(entry.first);
        require(starts_at(output, at, verdict), "a verdict on the token naming the code asked");
        at += verdict.size();
        ++(is_right ? right : wrong);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const qcode_table slovak = slovak_table();
    static const qcode_table bilingual = bilingual_table();
    if (size == 0) {
        return 0;
    }
    const qcode_table& table = (data[0] & 1U) != 0 ? bilingual : slovak;
    const unsigned seed = data[0];
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::istringstream in(input);
    std::ostringstream out;
    require(quiz(table, in, out, seed) == 0, "exit status 0");
    check_transcript(table, input, out.str(), seed);
    return 0;
}
