#ifndef TESTS_TRANSCRIPT_HPP
#define TESTS_TRANSCRIPT_HPP

// Expected transcripts (texts.hpp) and a run of the drill to compare them with.

#include "drill/quiz.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace transcript {

// Everything the drill writes for the given input, which it must take without a failure.
inline std::string run(const qcode_table& table, const std::string& input, unsigned seed)
{
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(quiz(table, "malkor", in, out, err, seed), 0);
    EXPECT_EQ(err.str(), "");
    return out.str();
}

} // namespace transcript

#endif
