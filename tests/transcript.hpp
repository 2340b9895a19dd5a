#ifndef TESTS_TRANSCRIPT_HPP
#define TESTS_TRANSCRIPT_HPP

// The drill's texts written out independently of the drill, to build expected transcripts.

#include "drill/quiz.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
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

inline std::string tally(int right_answers, int wrong_answers)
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

// Everything the drill writes for the given input.
inline std::string run(const qcode_table& table, const std::string& input, unsigned seed)
{
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(quiz(table, in, out, seed), 0);
    return out.str();
}

} // namespace transcript

#endif
