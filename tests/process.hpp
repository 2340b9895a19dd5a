#ifndef TESTS_PROCESS_HPP
#define TESTS_PROCESS_HPP

// A built drill program run as a child process on two pipes (POSIX).

#include <csignal>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

class drill_process {
public:
    explicit drill_process(const std::string& path)
    {
        std::signal(SIGPIPE, SIG_IGN); // a child that died must fail the test, not kill it
        int to_child[2];
        int from_child[2];
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], STDIN_FILENO);
            dup2(from_child[1], STDOUT_FILENO);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }

    drill_process(const drill_process&) = delete;
    drill_process& operator=(const drill_process&) = delete;

    ~drill_process()
    {
        close_input();
        if (out_ >= 0) {
            close(out_);
        }
        if (pid_ > 0) {
            wait_exit();
        }
    }

    bool started() const { return pid_ > 0 && in_ >= 0 && out_ >= 0; }

    // Writes all of `text` to the program's standard input.
    bool send(const std::string& text) const
    {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void close_input()
    {
        if (in_ >= 0) {
            close(in_);
            in_ = -1;
        }
    }

    // Reads output into `output` until `done(output)` holds; false if the output ends first.
    bool read_until(std::string& output, const std::function<bool(const std::string&)>& done)
    {
        while (!done(output)) {
            if (read_some(output) <= 0) {
                return false;
            }
        }
        return true;
    }

    // Reads the rest of the output, up to its end.
    bool read_to_end(std::string& output)
    {
        int got = 1;
        while (got > 0) {
            got = read_some(output);
        }
        return got == 0;
    }

    // Waits for the program to end; its exit status, or -1 if it did not exit normally.
    int wait_exit()
    {
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    }

private:
    // Appends what the program wrote next: 1 if it wrote, 0 at the end of its output, -1 on error.
    // The deadline only keeps a hung program from hanging the suite.
    int read_some(std::string& output)
    {
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, 20000) <= 0) {
            return -1;
        }
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
        return n > 0 ? 1 : static_cast<int>(n);
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

#endif
