#include <gtest/gtest.h>

#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace transcript;

namespace {

// With one entry every draw is known, so whole transcripts can be spelled out.
const qcode_table one_entry{{"QRZ", "Kto ma vola?\tVola vas ..."}};

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

} // namespace

TEST(quiz, one_question_right_one_wrong_then_end)
{
    const std::string expected = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n"
                                 "Kto ma vola?\tVola vas ...\n"
                                 "Spravne !\n"
                                 "\n"
                                 "\n"
                                 "Napiste Q znacku patriacu nasledujucemu vyrazu:\n"
                                 "Kto ma vola?\tVola vas ...\n"
                                 "ZLE !, zodpovedajuca znacka je: QRZ\n"
                                 "\n"
                                 "\n"
                                 "Napiste Q znacku patriacu nasledujucemu vyrazu:\n"
                                 "Kto ma vola?\tVola vas ...\n"
                                 "Vysledy:\n"
                                 "OK  1\n"
                                 "ZLE 1\n";
    EXPECT_EQ(run(one_entry, "qrz\nqra\nend\n", 7), expected);
}

TEST(quiz, end_at_the_first_question_gives_a_zero_tally)
{
    const std::string expected = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n"
                                 "Kto ma vola?\tVola vas ...\n"
                                 "Vysledy:\n"
                                 "OK  0\n"
                                 "ZLE 0\n";
    EXPECT_EQ(run(one_entry, "end\n", 1), expected);
}

// A read that finds no token ends the drill as the word end does: the open question is not judged.
TEST(quiz, input_without_the_word_end_stops_at_its_end)
{
    struct case_t {
        const char* input;
        int right;
        int wrong;
    };
    const case_t cases[] = {
        {"", 0, 0},
        {" \t\n\n \v\f\r\n", 0, 0},
        {"qrz", 1, 0},
        {"qrz\n  \n", 1, 0},
        {"qrz QRZ. end", 1, 1}, // end as the last bytes, no newline
        {"QRZ\nEnd\nEND", 1, 2},
    };
    for (const case_t& c : cases) {
        std::string expected;
        for (int i = 0; i < c.right; ++i) {
            expected += question(one_entry[0].second) + right();
        }
        for (int i = 0; i < c.wrong; ++i) {
            expected += question(one_entry[0].second) + wrong("QRZ");
        }
        expected += question(one_entry[0].second) + tally(c.right, c.wrong);
        EXPECT_EQ(run(one_entry, c.input, 3), expected) << "input: \"" << c.input << '"';
    }
}

TEST(quiz, odd_tokens_are_judged_wrong_without_harm)
{
    const std::string huge(std::size_t{4} * 1024 * 1024, 'q');
    const std::string with_nul("q\0rz", 4);
    const std::string high_bytes = "qrz\x80\xe1\xff";
    const std::string input = huge + "\n" + with_nul + " " + high_bytes + "\n\x80\xff\n";
    const std::string once = question(one_entry[0].second) + wrong("QRZ");
    EXPECT_EQ(run(one_entry, input, 5),
              once + once + once + once + question(one_entry[0].second) + tally(0, 4));
}

// A whole session over the Slovak table: the drill draws rand() % 27 after srand(seed).
TEST(quiz, slovak_session_transcript)
{
    struct step {
        std::function<std::string(const std::string&)> answer; // from the code asked
        bool is_right;
        std::string separator; // what follows the answer in the input
    };
    const std::vector<step> script{
        {[](const std::string& code) { return lower(code); }, true, "\n"},
        {[](const std::string& code) { return code; }, true, " "}, // two answers on one line
        {[](const std::string& code) { return "q" + code.substr(1, 1) + lower(code.substr(2)); }, true,
         "\n\n\t \n"},
        {[](const std::string&) { return std::string("END"); }, false, "\n"},
        {[](const std::string&) { return std::string("End"); }, false, "\t"},
        {[](const std::string& code) { return lower(code) + "."; }, false, "\n"},
        {[](const std::string& code) { return lower(code) + "b"; }, false, "\n"},
        {[](const std::string& code) { return lower(code) + "\x80\xff"; }, false, "\n"},
        {[](const std::string& code) { return code == "QRA" ? "QRB" : "QRA"; }, false, "\n\n"},
        {[](const std::string& code) { return "\t" + lower(code); }, true, "\n"},
    };
    const qcode_table table = slovak_table();
    const unsigned seed = 2026;
    const std::vector<std::size_t> drawn = draws(seed, 27, script.size() + 1);

    std::string input;
    std::string expected;
    int right_answers = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const qcode_entry& entry = table[drawn[i]];
        input += script[i].answer(entry.first) + script[i].separator;
        expected += question(entry.second) + (script[i].is_right ? right() : wrong(entry.first));
        right_answers += script[i].is_right ? 1 : 0;
    }
    input += "end\nqra\n"; // nothing after the word end is read
    expected += question(table[drawn.back()].second) +
                tally(right_answers, static_cast<int>(script.size()) - right_answers);

    EXPECT_EQ(run(table, input, seed), expected);
}

TEST(convert, upper_cases_ascii_letters_and_keeps_every_other_byte)
{
    for (int value = 0; value < 256; ++value) {
        char c = static_cast<char>(value);
        convert{}(c);
        const int expected = value >= 'a' && value <= 'z' ? value - 'a' + 'A' : value;
        EXPECT_EQ(static_cast<unsigned char>(c), expected) << "byte " << value;
    }
}

// Random draws, checked by their properties: every entry comes up, and nothing else does.
TEST(quiz, every_entry_is_drawn_and_no_other_phrase_is_shown)
{
    for (const qcode_table& table : {slovak_table(), bilingual_table()}) {
        std::string input;
        for (int i = 0; i < 3000; ++i) {
            input += "x\n";
        }
        const std::string output = run(table, input + "end\n", 11);

        std::set<std::string> shown;
        const std::string prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";
        int questions = 0;
        for (std::size_t at = output.find(prompt); at != std::string::npos; at = output.find(prompt, at)) {
            at += prompt.size();
            shown.insert(output.substr(at, output.find('\n', at) - at));
            ++questions;
        }
        EXPECT_EQ(questions, 3001);

        std::set<std::string> phrases;
        for (const qcode_entry& entry : table) {
            phrases.insert(entry.second);
        }
        EXPECT_EQ(phrases.size(), table.size()) << "phrases must tell the entries apart";
        EXPECT_EQ(shown, phrases) << "table of " << table.size();
    }
}
