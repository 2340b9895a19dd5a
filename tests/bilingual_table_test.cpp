/*
 * Checks the layout of the joined table, then runs whole drill sessions on it and compares the
 * complete output. Each session test first predicts the draws for a seed, then builds the typed
 * input and the expected transcript side by side in one loop. The drill must run with that same
 * seed, or its questions would not line up with the prediction.
 */
#include <gtest/gtest.h>

#include "tables/bilingual_table.hpp"
#include "tables/czech_table.hpp"
#include "tables/slovak_table.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <set>
#include <string>

using namespace transcript;

TEST(bilingual_table, is_the_czech_table_then_the_slovak_one)
{
    qcode_table expected = czech_table();
    const qcode_table slovak = slovak_table();
    expected.insert(expected.end(), slovak.begin(), slovak.end());
    const qcode_table table = bilingual_table();
    // 57 Czech entries plus 27 Slovak ones. A wrong size stops the test here, because the
    // positions below reach index 75.
    ASSERT_EQ(table.size(), 84U);
    EXPECT_EQ(table, expected);

    // Positions, counted from 1, that share a code.
    for (const std::size_t position : {8, 58}) {
        EXPECT_EQ(table[position - 1].first, "QRA") << position;
    }
    for (const std::size_t position : {40, 75, 76}) {
        EXPECT_EQ(table[position - 1].first, "QSO") << position;
    }
}

// A session whose draws include the phrases with Windows-1250 punctuation; the draws are rand() % 84.
TEST(bilingual_table, velkor_session_writes_the_punctuation_bytes_unchanged)
{
    const std::string qaz = "Mistni bourka \x96 vypinam stanici";
    const std::string qrh = "Meni se muj kmitocet? Vas kmitocet se meni (\x84ujizdi\x93)";
    const std::string qsv = "Mam vysilat radu \x84V\x93 pro naladeni? Vyslete radu \x84V\x93 pro naladeni";
    const std::size_t questions = 16;

    // The first seed whose draws bring QAZ (position 1) and a phrase with quotation marks.
    unsigned seed = 1;
    std::vector<std::size_t> drawn = draws(seed, 84, questions);
    auto has = [&](std::size_t index) { return std::find(drawn.begin(), drawn.end(), index) != drawn.end(); };
    // Indices count from 0: 0 is QAZ, 10 is QRH and 44 is QSV. A seed that drew none of them would
    // leave the punctuation bytes untested.
    while (!has(0) || !(has(10) || has(44))) {
        drawn = draws(++seed, 84, questions);
    }

    const qcode_table table = bilingual_table();
    std::string input;
    std::string expected;
    int right_answers = 0;
    // The word end answers the last draw, so 16 draws give 15 verdicts: 10 right, and 5 wrong at i
    // = 2, 5, 8, 11 and 14.
    for (std::size_t i = 0; i + 1 < questions; ++i) {
        const std::string& code = table[drawn[i]].first;
        const bool is_right = i % 3 != 2;
        // The fourth byte makes QRA. wrong even where QRA is asked. Space and newline alternate
        // because either one ends a token.
        input += (is_right ? code : "QRA.") + (i % 2 == 0 ? " " : "\n");
        // The three phrases spelled out here, the rest as the table has them.
        const std::string phrase = drawn[i] == 0    ? qaz
                                   : drawn[i] == 10 ? qrh
                                   : drawn[i] == 44 ? qsv
                                                    : table[drawn[i]].second;
        expected += question(phrase) + (is_right ? right() : wrong(code));
        right_answers += is_right ? 1 : 0;
    }
    input += "end";
    expected += question(table[drawn.back()].second) +
                tally(right_answers, static_cast<int>(questions) - 1 - right_answers);
    EXPECT_EQ(run(table, input, seed), expected) << "seed " << seed;
}

// Each entry is judged against its own code, also where several entries share it.
TEST(bilingual_table, entries_sharing_a_code_expect_that_code)
{
    const qcode_table table = bilingual_table();
    const unsigned seed = 84;
    const std::size_t questions = 3000;
    // One draw more than there are answers: the drill puts question 3001 before it finds the input
    // at its end, and that question gets no verdict.
    const std::vector<std::size_t> drawn = draws(seed, 84, questions + 1);
    std::string input;
    std::string expected;
    int right_answers = 0;
    std::set<std::size_t> answered_right; // positions from 1
    for (std::size_t i = 0; i < questions; ++i) {
        const std::string answer = i % 2 == 0 ? "QRA" : "QSO";
        const std::string& code = table[drawn[i]].first;
        input += answer + "\n";
        expected += question(table[drawn[i]].second) + (code == answer ? right() : wrong(code));
        if (code == answer) {
            ++right_answers;
            answered_right.insert(drawn[i] + 1);
        }
    }
    expected += question(table[drawn.back()].second) +
                tally(right_answers, static_cast<int>(questions) - right_answers);
    EXPECT_EQ(run(table, input, seed), expected);
    // Shows that the draws reached each QRA and QSO position at a turn when its own code was the
    // answer, so no shared entry went untried.
    EXPECT_EQ(answered_right, (std::set<std::size_t>{8, 40, 58, 75, 76}));
}
