#ifndef TESTS_TEXTS_HPP
#define TESTS_TEXTS_HPP

// The drill's texts written out independently of the drill, to build expected transcripts.
// Free of any test framework, so the fuzz target checks against the same texts.

#include "drill/quiz.hpp"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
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

// The whole tokens of an input: runs of bytes between "C" locale white space.
inline std::vector<std::string> tokens_of(const std::string& input)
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

// How many bytes of `input` the drill uses: all up to the end of the first token end, or all.
inline std::size_t used_length(const std::string& input)
{
    std::size_t at = 0;
    while (at < input.size()) {
        while (at < input.size() && std::isspace(static_cast<unsigned char>(input[at])) != 0) {
            ++at;
        }
        const std::size_t start = at;
        while (at < input.size() && std::isspace(static_cast<unsigned char>(input[at])) == 0) {
            ++at;
        }
        if (input.compare(start, at - start, "end") == 0) {
            return at;
        }
    }
    return input.size();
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
        std::string answer = tokens[asked];
        for (char& c : answer) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (answer == entry.first) {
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
