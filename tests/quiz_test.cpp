#include <gtest/gtest.h>

#include "drill/quiz.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ios>
#include <set>
#include <sstream>
#include <streambuf>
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
    const std::string with_nul("q\0rz", 4);
    const std::string high_bytes = "qrz\x80\xe1\xff";
    const std::string input = with_nul + " " + high_bytes + "\n\x80\xff\n";
    const std::string once = question(one_entry[0].second) + wrong("QRZ");
    EXPECT_EQ(run(one_entry, input, 5), once + once + once + question(one_entry[0].second) + tally(0, 3));
}

// Only the first bytes of a token are kept, yet every token is judged once, as a whole.
TEST(quiz, long_tokens_are_judged_once_and_wrong)
{
    const std::string long_tail(std::size_t{3} * 1024 * 1024, 'z');
    struct case_t {
        std::string name;
        std::string input;
        std::string verdicts; // R right, W wrong, one a judged token, before the word end
    };
    const case_t cases[] = {
        {"as long as the kept part", "qrza qrz", "WR"},
        {"one byte longer", "qrzab\nqrz", "WR"},
        {"a right code, then more", "qrz" + long_tail + " QRZ", "WR"},
        {"the word end, then more", "endx end", "W"},
        {"the word end, then much more", "end" + long_tail + "\tend", "W"},
        {"a right answer after it on the line", "q" + long_tail + " qrz\n", "WR"},
        {"cut by the end of input", "qrz qrz" + long_tail, "RW"},
    };
    for (const case_t& c : cases) {
        std::string expected;
        for (const char verdict : c.verdicts) {
            expected += question(one_entry[0].second) + (verdict == 'R' ? right() : wrong("QRZ"));
        }
        const auto rights = static_cast<std::uint64_t>(std::count(c.verdicts.begin(), c.verdicts.end(), 'R'));
        expected += question(one_entry[0].second) + tally(rights, c.verdicts.size() - rights);
        EXPECT_EQ(run(one_entry, c.input, 9), expected) << c.name;
    }
}

namespace {

// Output that takes `room` bytes and then fails, as a full disk does.
class full_output : public std::streambuf {
public:
    explicit full_output(std::size_t room) : room_(room) {}
    const std::string& taken() const { return taken_; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return traits_type::not_eof(c);
        }
        if (taken_.size() == room_) {
            errno = ENOSPC;
            return traits_type::eof();
        }
        taken_ += traits_type::to_char_type(c);
        return c;
    }

private:
    std::size_t room_;
    std::string taken_;
};

// Input that gives `text` and then fails to read, throwing as a file's stream buffer does.
class failing_input : public std::stringbuf {
public:
    explicit failing_input(const std::string& text) : std::stringbuf(text, std::ios_base::in) {}

protected:
    int_type underflow() override
    {
        const int_type c = std::stringbuf::underflow();
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            errno = EIO;
            throw std::ios_base::failure("read failed");
        }
        return c;
    }
};

} // namespace

// Wherever a write fails, the drill stops there: it reads no further answer, writes nothing more,
// reports the one failure and returns 1.
TEST(quiz, a_failed_write_stops_the_drill_at_once)
{
    const std::string input = "qrz qra end qrz";
    const std::string whole = run(one_entry, input, 1);
    const std::string asked = question(one_entry[0].second);
    for (std::size_t room = 0; room <= whole.size(); ++room) {
        full_output output(room);
        std::ostream out(&output);
        std::istringstream in(input);
        std::ostringstream err;
        const int status = quiz(one_entry, "malkor", in, out, err, 1);

        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        EXPECT_EQ(output.taken(), whole.substr(0, room));
        // An answer is read only after its whole question went out.
        std::size_t answers_read = 0;
        for (std::size_t at = whole.find(asked); at != std::string::npos && at + asked.size() <= room;
             at = whole.find(asked, at + 1)) {
            ++answers_read;
        }
        // The tokens have three bytes and one blank between them.
        const std::size_t used = answers_read == 0 ? 0 : 4 * answers_read - 1;
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(used));
        if (room == whole.size()) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(err.str(), "");
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err.str(), "malkor: write error: " + std::string(std::strerror(ENOSPC)) + "\n");
        }
    }
}

// A failed read ends the questions as the end of input does, then is reported. A token that the
// failure cut short may lack what the learner typed last, so it is not judged.
TEST(quiz, a_failed_read_gives_the_tally_then_fails)
{
    const std::string cases[] = {"", "qrz ", "qrz qrz", "qrz qraaaaaaaa"};
    for (const std::string& text : cases) {
        failing_input input(text);
        std::istream in(&input);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(quiz(one_entry, "velkor", in, out, err, 1), 1) << text;
        const std::string whole_tokens = text.substr(0, text.find_last_of(' ') + 1);
        EXPECT_EQ(out.str(), session(one_entry, whole_tokens, 1)) << text;
        EXPECT_EQ(err.str(), "velkor: read error: " + std::string(std::strerror(EIO)) + "\n") << text;
    }
}

// What follows the word end stays in the input for whoever reads it next.
TEST(quiz, the_input_is_left_just_past_the_word_end)
{
    const std::string cases[] = {"end", "end\nqrz\n", "qrz\n\n  end  \n", "qrzzzzzz qra end\tqrz", "qrz qra"};
    for (const std::string& input : cases) {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(quiz(one_entry, "malkor", in, out, err, 4), 0);
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(used_length(input))) << input;
    }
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
    std::uint64_t right_answers = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const qcode_entry& entry = table[drawn[i]];
        input += script[i].answer(entry.first) + script[i].separator;
        expected += question(entry.second) + (script[i].is_right ? right() : wrong(entry.first));
        right_answers += script[i].is_right ? 1 : 0;
    }
    input += "end\nqra\n"; // nothing after the word end is read
    expected += question(table[drawn.back()].second) + tally(right_answers, script.size() - right_answers);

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
