#ifndef TESTS_TEXTS_HPP
#define TESTS_TEXTS_HPP

// The drill's texts written out independently of the drill, to build expected transcripts.
// Free of any test framework, so the fuzz target checks against the same texts.

#include "drill/quiz.hpp"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace transcript {

inline std::string question(const std::string& phrase)
{
    return "Napiste Q znacku patriacu nasledujucemu vyrazu:\n" + phrase + "\n";
}

inline std::string right()
{
    return "Spravne !\n\n\n";
}

inline std::string wrong(const std::string& code)
{
    return "ZLE !, zodpovedajuca znacka je: " + code + "\n\n\n";
}

inline std::string tally(std::uint64_t right_answers, std::uint64_t wrong_answers)
{
    return "Vysledy:\nOK  " + std::to_string(right_answers) + "\nZLE " + std::to_string(wrong_answers) + "\n";
}

// The first `count` indices the drill draws from a table of `n` entries after seeding with `seed`.
inline std::vector<std::size_t> draws(unsigned seed, int n, std::size_t count)
{
    std::srand(seed);
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::size_t>(std::rand() % n));
    }
    return out;
}

// Where each token of an input starts and ends: runs of bytes between "C" locale white space.
inline std::vector<std::pair<std::size_t, std::size_t>> token_spans(const std::string& input)
{
    const auto space = [&](std::size_t at) {
        return std::isspace(static_cast<unsigned char>(input[at])) != 0;
    };
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (std::size_t at = 0; at < input.size();) {
        if (space(at)) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        while (at < input.size() && !space(at)) {
            ++at;
        }
        spans.emplace_back(start, at);
    }
    return spans;
}

// The whole tokens of an input.
inline std::vector<std::string> tokens_of(const std::string& input)
{
    std::vector<std::string> tokens;
    for (const auto& [start, end] : token_spans(input)) {
        tokens.push_back(input.substr(start, end - start));
    }
    return tokens;
}

// How many bytes of `input` the drill uses: all up to the end of the first token end, or all.
inline std::size_t used_length(const std::string& input)
{
    for (const auto& [start, end] : token_spans(input)) {
        if (input.compare(start, end - start, "end") == 0) {
            return end;
        }
    }
    return input.size();
}

// Whether the drill judges `token` right for `code`: equal once upper-cased.
inline bool judged_right(std::string token, const std::string& code)
{
    for (char& c : token) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return token == code;
}

// Everything a drill seeded with `seed` must write for the whole of `input`, read to the word end
// or to its end: a question of each drawn entry, a verdict on each token before the word end, and
// the tally.
inline std::string session(const qcode_table& table, const std::string& input, unsigned seed)
{
    const std::vector<std::string> tokens = tokens_of(input);
    const std::vector<std::size_t> drawn = draws(seed, static_cast<int>(table.size()), tokens.size() + 1);
    std::string output;
    std::uint64_t right_answers = 0;
    std::uint64_t wrong_answers = 0;
    for (std::size_t asked = 0;; ++asked) {
        const qcode_entry& entry = table[drawn[asked]];
        output += question(entry.second);
        if (asked == tokens.size() || tokens[asked] == "end") {
            return output + tally(right_answers, wrong_answers);
        }
        if (judged_right(tokens[asked], entry.first)) {
            output += right();
            ++right_answers;
        } else {
            output += wrong(entry.first);
            ++wrong_answers;
        }
    }
}

} // namespace transcript

#endif
