#include <gtest/gtest.h>

#include "process.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <string>

using namespace transcript;

namespace {

const std::string prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";

// Drives a running program question by question, keeping the transcript it must have written.
struct session {
    drill_process& program;
    qcode_table table;    // the program's own
    std::string output;   // all the program wrote so far
    std::string expected; // what it should have written

    // Waits for the next phrase and returns its code; empty if none arrived.
    std::string next_question()
    {
        const std::size_t from = expected.size();
        const bool arrived = program.read_until(output, [&](const std::string& s) {
            return s.size() > from && s.compare(from, prompt.size(), prompt) == 0 &&
                   s.find('\n', from + prompt.size()) != std::string::npos;
        });
        EXPECT_TRUE(arrived) << "no question after:\n" << output;
        if (!arrived) {
            return {};
        }
        const std::size_t at = from + prompt.size();
        const std::string phrase = output.substr(at, output.find('\n', at) - at);
        expected += question(phrase);
        // The program is now waiting for the answer, so nothing may follow the phrase yet.
        EXPECT_EQ(output, expected);
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const qcode_entry& e) { return e.second == phrase; });
        if (entry != table.end()) {
            return entry->first;
        }
        ADD_FAILURE() << "phrase not in the table: " << phrase;
        return {};
    }

    // Answers `count` questions, alternately right and wrong.
    void answer(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string code = next_question();
            ASSERT_FALSE(code.empty());
            const bool is_right = i % 2 == 0;
            ASSERT_TRUE(program.send((is_right ? code : "qqq") + "\n"));
            expected += is_right ? right() : wrong(code);
        }
    }
};

// Runs the program at `path`: answers `count` questions, alternately right and wrong, waits for the
// next one, then types the word end or closes the input; checks every byte and the exit status.
void drill_then_stop(const char* path, const qcode_table& table, int count, bool word_end)
{
    drill_process program(path);
    ASSERT_TRUE(program.started());
    session s{program, table, {}, {}};
    s.answer(count);
    ASSERT_FALSE(s.next_question().empty());
    if (word_end) {
        ASSERT_TRUE(program.send("end\n")); // the input stays open: the word alone must stop it
    } else {
        program.close_input();
    }
    ASSERT_TRUE(program.read_to_end(s.output));
    EXPECT_EQ(s.output, s.expected + tally((count + 1) / 2, count / 2));
    EXPECT_EQ(program.wait_exit(), 0);
}

} // namespace

TEST(malkor_process, answers_follow_their_phrases_and_end_gives_the_tally)
{
    drill_then_stop(MALKOR_PATH, slovak_table(), 20, true);
}

TEST(malkor_process, end_of_input_gives_the_tally)
{
    drill_then_stop(MALKOR_PATH, slovak_table(), 3, false);
}

TEST(velkor_process, asks_from_both_tables_and_end_gives_the_tally)
{
    drill_then_stop(VELKOR_PATH, bilingual_table(), 10, true);
}
