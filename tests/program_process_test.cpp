#include <gtest/gtest.h>

#include "process.hpp"
#include "tables/bilingual_table.hpp"
#include "tables/slovak_table.hpp"
#include "transcript.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace transcript;

namespace {

const std::string prompt = "Napiste Q znacku patriacu nasledujucemu vyrazu:\n";

// A wrong answer whatever is asked: no table holds this code.
const std::string no_code = "xyz";

struct program {
    const char* name;
    const char* path;
    qcode_table table;
};

const program malkor{"malkor", MALKOR_PATH, slovak_table()};
const program velkor{"velkor", VELKOR_PATH, bilingual_table()};

// True if `holds` for some second from `earliest` to `latest`: a drill seeded from the clock
// while it ran draws as srand of one of them does.
bool some_second(std::time_t earliest, std::time_t latest, const std::function<bool(unsigned)>& holds)
{
    for (std::time_t t = earliest; t <= latest; ++t) {
        if (holds(static_cast<unsigned>(t))) {
            return true;
        }
    }
    return false;
}

// Drives a running program question by question, keeping the transcript it must have written.
struct live_session {
    drill_process& process;
    const qcode_table& table;
    std::string output;             // all the program wrote so far
    std::string expected;           // what it should have written
    std::vector<std::size_t> drawn; // the entries asked, as indices into the table

    // Waits for the next phrase and returns its code; empty if none arrived.
    std::string next_question()
    {
        const std::size_t from = expected.size();
        const bool arrived = process.read_until(output, [&](const std::string& s) {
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
        // Phrases tell the entries apart (see the table tests).
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&](const qcode_entry& e) { return e.second == phrase; });
        if (entry == table.end()) {
            ADD_FAILURE() << "phrase not in the table: " << phrase;
            return {};
        }
        drawn.push_back(static_cast<std::size_t>(entry - table.begin()));
        return entry->first;
    }

    // Answers questions, alternately right and wrong, until `enough` holds of the entries asked.
    void answer_until(const std::function<bool(const std::vector<std::size_t>&)>& enough)
    {
        for (bool is_right = true; !enough(drawn); is_right = !is_right) {
            // Far beyond what any seed needs: a wrongly wired table must fail, not hang.
            ASSERT_LT(drawn.size(), 2000U) << "the entries sought were never asked";
            const std::string code = next_question();
            ASSERT_FALSE(code.empty());
            ASSERT_TRUE(process.send((is_right ? code : no_code) + "\n"));
            expected += is_right ? right() : wrong(code);
        }
    }
};

// Runs a program from a shell's view: answers questions until `enough` holds, waits for the next
// question, then types the word end or closes the input; checks every byte, that the draws come
// from the clock, the empty standard error and the exit status.
void drill_then_stop(const program& p, const std::function<bool(const std::vector<std::size_t>&)>& enough,
                     bool word_end)
{
    const std::time_t before = std::time(nullptr);
    drill_process process(p.path);
    ASSERT_TRUE(process.started());
    live_session s{process, p.table, {}, {}, {}};
    s.answer_until(enough);
    ASSERT_FALSE(s.next_question().empty());
    if (word_end) {
        ASSERT_TRUE(process.send("end\n")); // the input stays open: the word alone must stop it
    } else {
        process.close_input();
    }
    ASSERT_TRUE(process.read_to_end(s.output));
    const std::size_t judged = s.drawn.size() - 1;
    EXPECT_EQ(s.output, s.expected + tally((judged + 1) / 2, judged / 2));
    EXPECT_EQ(process.errors(), "");
    EXPECT_EQ(process.wait_exit(), 0);
    EXPECT_TRUE(some_second(before, std::time(nullptr), [&](unsigned seed) {
        return draws(seed, static_cast<int>(p.table.size()), s.drawn.size()) == s.drawn;
    })) << "draws not seeded from the clock";
}

std::function<bool(const std::vector<std::size_t>&)> at_least(std::size_t count)
{
    return [count](const std::vector<std::size_t>& drawn) { return drawn.size() >= count; };
}

} // namespace

TEST(malkor_process, answers_follow_their_phrases_and_end_gives_the_tally)
{
    drill_then_stop(malkor, at_least(20), true);
}

TEST(malkor_process, end_of_input_gives_the_tally)
{
    drill_then_stop(malkor, at_least(8), false);
}

TEST(velkor_process, asks_from_both_tables_and_end_gives_the_tally)
{
    ASSERT_EQ(std::count_if(velkor.table.begin(), velkor.table.end(),
                            [](const qcode_entry& e) { return e.first == "XYZ"; }),
              0);
    // The first 57 entries are Czech, the rest Slovak; ask until both have come up.
    drill_then_stop(
        velkor,
        [](const std::vector<std::size_t>& drawn) {
            const auto czech = [](std::size_t i) { return i < 57; };
            return drawn.size() >= 10 && std::any_of(drawn.begin(), drawn.end(), czech) &&
                   !std::all_of(drawn.begin(), drawn.end(), czech);
        },
        true);
}

namespace {

// A scratch file holding `text`, open for reading and writing, removed when done.
class scratch_file {
public:
    explicit scratch_file(const std::string& text)
    {
        char name[] = "/tmp/qdrill_scratch_XXXXXX";
        fd_ = mkstemp(name);
        if (fd_ >= 0) {
            unlink(name);
            ok_ = write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  lseek(fd_, 0, SEEK_SET) == 0;
        }
    }
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;
    ~scratch_file()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }

    // What a next reader of the file finds, from the offset the program left.
    std::string rest() const
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n = 0; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    // The whole file, wherever the offset is.
    std::string contents() const
    {
        std::string text;
        char buffer[4096];
        for (ssize_t n = 0; (n = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

enum class source { file, directory, endless_pipe, pipe_then_reader_gone };
// A descriptor that cannot be written stands open for reading only: one that is closed would be
// taken by the next file the process opens (a preloaded library's, say), and then written.
enum class sink { pipe, full, read_only };

struct failure_case {
    const char* name;
    source input;
    sink output;
    bool ignore_sigpipe;
    int exit_status;        // or -1 where a signal must end the program
    std::string diagnostic; // after "program: ", or empty where nothing may be written
    bool seen_output;       // standard output goes to the test, which checks it
};

const std::string two_sessions = "qra\nend\nqrb\nend\n";

std::string error_text(int error)
{
    return std::strerror(error);
}

// Runs one case on one program; checks the status, standard error, and what the test can see.
void run_failure_case(const program& p, const failure_case& c)
{
    SCOPED_TRACE(std::string(p.name) + ": " + c.name);
    scratch_file file(two_sessions);
    ASSERT_TRUE(file.ok());
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int root = open("/", O_RDONLY | O_CLOEXEC);
    const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(root, 0);
    ASSERT_GE(read_only, 0);

    drill_process::options how;
    how.input = c.input == source::file        ? file.fd()
                : c.input == source::directory ? root
                                               : drill_process::pipe_end;
    how.output = c.output == sink::full        ? full
                 : c.output == sink::read_only ? read_only
                                               : drill_process::pipe_end;
    how.ignore_sigpipe = c.ignore_sigpipe;
    const std::time_t before = std::time(nullptr);
    drill_process process(p.path, how);
    close(full);
    close(root);
    close(read_only);
    ASSERT_TRUE(process.started());

    std::string output;
    if (c.input == source::endless_pipe) {
        // Answers for as long as the program takes them; a program that never stops fails here.
        std::string answers;
        for (int i = 0; i < 4096; ++i) {
            answers += "qra\n";
        }
        std::size_t sent = 0;
        while (process.send(answers) && sent < std::size_t{64} * 1024 * 1024) {
            sent += answers.size();
        }
        EXPECT_LT(sent, std::size_t{64} * 1024 * 1024) << "the program went on reading";
    } else if (c.input == source::pipe_then_reader_gone) {
        // The reader goes away after the first question; the answer makes the program write again.
        ASSERT_TRUE(process.read_until(
            output, [](const std::string& s) { return s.find('\n', prompt.size()) != std::string::npos; }));
        process.close_output();
        process.send("qra\n");
    }
    process.close_input();
    if (c.output == sink::pipe && c.input != source::pipe_then_reader_gone) {
        EXPECT_TRUE(process.read_to_end(output));
    }

    const std::string errors = process.errors();
    const int status = process.wait_status();
    const std::time_t after = std::time(nullptr);
    if (c.exit_status >= 0) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << "wait status " << status;
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "wait status " << status;
    }
    EXPECT_EQ(errors, c.diagnostic.empty() ? "" : std::string(p.name) + ": " + c.diagnostic + "\n");

    if (c.seen_output) {
        // The whole session for the input the program could use, from some seed of its run time.
        const std::string used = c.input == source::file ? two_sessions : "";
        EXPECT_TRUE(some_second(before, after, [&](unsigned seed) {
            return output == session(p.table, used, seed);
        })) << output;
    }
    if (c.input == source::file) {
        // What the program did not use is left to the next reader, the white space after end too.
        const std::size_t used = c.exit_status == 0 ? used_length(two_sessions) : 0;
        EXPECT_EQ(file.rest(), two_sessions.substr(used));
    }
}

const failure_case failure_cases[] = {
    {"standard output full", source::file, sink::full, false, 1, "write error: " + error_text(ENOSPC), false},
    {"standard output not open for writing", source::file, sink::read_only, false, 1,
     "write error: " + error_text(EBADF), false},
    {"standard input a directory", source::directory, sink::pipe, false, 1,
     "read error: " + error_text(EISDIR), true},
    {"endless answers into a full output", source::endless_pipe, sink::full, false, 1,
     "write error: " + error_text(ENOSPC), false},
    {"a file after end, read on by the next program", source::file, sink::pipe, false, 0, "", true},
    {"the reader goes away", source::pipe_then_reader_gone, sink::pipe, false, -1, "", false},
    {"the reader goes away, SIGPIPE ignored", source::pipe_then_reader_gone, sink::pipe, true, 1,
     "write error: " + error_text(EPIPE), false},
};

} // namespace

TEST(malkor_process, failures_are_reported_and_input_is_left_to_the_next_reader)
{
    for (const failure_case& c : failure_cases) {
        run_failure_case(malkor, c);
    }
}

TEST(velkor_process, failures_are_reported_and_input_is_left_to_the_next_reader)
{
    for (const failure_case& c : failure_cases) {
        run_failure_case(velkor, c);
    }
}

namespace {

// Where each question of a transcript ends, just past its phrase's line end.
std::vector<std::size_t> question_ends(const std::string& transcript_text)
{
    std::vector<std::size_t> ends;
    for (std::size_t at = transcript_text.find(prompt); at != std::string::npos;
         at = transcript_text.find(prompt, at + 1)) {
        ends.push_back(transcript_text.find('\n', at + prompt.size()) + 1);
    }
    return ends;
}

// Output into a file that may grow to `limit` bytes, input from a file of wrong answers: the
// write that crosses the limit fails after some answers were judged. The file must then hold the
// session's first `limit` bytes, and the next reader of the input must go on just after the last
// answer the drill read, which is the one after the last question it could show.
void write_fails_after_answers(const program& p, std::size_t limit)
{
    SCOPED_TRACE(p.name);
    std::string answers;
    for (int i = 0; i < 200; ++i) {
        answers += no_code + "\n";
    }
    scratch_file input(answers);
    scratch_file output("");
    ASSERT_TRUE(input.ok() && output.ok());
    drill_process::options how;
    how.input = input.fd();
    how.output = output.fd();
    how.file_size_limit = limit;
    const std::time_t before = std::time(nullptr);
    drill_process process(p.path, how);
    ASSERT_TRUE(process.started());
    process.close_input();
    EXPECT_EQ(process.errors(), std::string(p.name) + ": write error: " + error_text(EFBIG) + "\n");
    EXPECT_EQ(process.wait_exit(), 1);

    const std::string written = output.contents();
    const std::string rest = input.rest();
    const auto spans = token_spans(answers);
    EXPECT_TRUE(some_second(before, std::time(nullptr),
                            [&](unsigned seed) {
                                const std::string whole = session(p.table, answers, seed);
                                if (whole.size() <= limit || written != whole.substr(0, limit)) {
                                    return false;
                                }
                                const std::vector<std::size_t> ends = question_ends(whole);
                                const auto shown = static_cast<std::size_t>(std::count_if(
                                    ends.begin(), ends.end(), [&](std::size_t end) { return end <= limit; }));
                                return shown > 0 && shown < spans.size() &&
                                       rest == answers.substr(spans[shown - 1].second);
                            }))
        << "written:\n"
        << written << "\nleft to the next reader: " << rest.size() << " bytes";
}

} // namespace

TEST(program_process, a_write_that_fails_after_answers_leaves_the_input_just_past_the_last_read)
{
    for (const program* p : {&malkor, &velkor}) {
        // A few questions' worth, and the limit falling at each kind of place in some run or other.
        for (const std::size_t limit : {700U, 1001U, 1500U}) {
            write_fails_after_answers(*p, limit);
        }
    }
}

TEST(program_process, a_token_of_a_gibibyte_is_judged_in_a_small_address_space)
{
#ifdef QDRILL_SANITIZED
    GTEST_SKIP() << "the sanitizers need an address space of their own";
#endif
    // Kept whole, the token alone would take 1 GiB, and twice that as its string grows.
    constexpr std::size_t chunk = std::size_t{1} << 20;
    constexpr int chunks = 1024;
    drill_process::options how;
    how.address_space_limit = rlim_t{64} << 20;
    const std::time_t before = std::time(nullptr);
    drill_process process(malkor.path, how);
    ASSERT_TRUE(process.started());
    const std::string part(chunk, 'q');
    for (int i = 0; i < chunks; ++i) {
        ASSERT_TRUE(process.send(part)) << "the program stopped reading after " << i << " MiB";
    }
    ASSERT_TRUE(process.send("\nend\n"));
    process.close_input();
    std::string output;
    EXPECT_TRUE(process.read_to_end(output));
    EXPECT_EQ(process.errors(), "");
    EXPECT_EQ(process.wait_exit(), 0);
    // Any token of five letters q is as wrong as this one.
    EXPECT_TRUE(some_second(before, std::time(nullptr), [&](unsigned seed) {
        return output == session(malkor.table, "qqqqq\nend\n", seed);
    })) << output;
}
