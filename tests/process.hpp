#ifndef TESTS_PROCESS_HPP
#define TESTS_PROCESS_HPP

// A built drill program run as a child process (POSIX). Its standard error always comes back on a
// pipe; its standard input and output are pipes unless the test hands it a descriptor of its own.

#include <csignal>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class drill_process {
public:
    static constexpr int pipe_end = -1; // talk to the program through a pipe

    struct options {
        int input = pipe_end;  // a descriptor to read from, or pipe_end
        int output = pipe_end; // a descriptor to write to, or pipe_end
        // As a caller may leave it; by default the program gets SIGPIPE's default action, as
        // from a shell.
        bool ignore_sigpipe = false;
        // Limits on the program: the size of a file it writes (past it, a write fails with
        // EFBIG, as SIGXFSZ is ignored) and its address space.
        rlim_t file_size_limit = RLIM_INFINITY;
        rlim_t address_space_limit = RLIM_INFINITY;
    };

    explicit drill_process(const std::string& path) : drill_process(path, options{}) {}

    drill_process(const std::string& path, const options& how)
    {
        // A program that died must fail the test, not kill it.
        std::signal(SIGPIPE, SIG_IGN);
        int to_child[2] = {-1, -1};
        int from_child[2] = {-1, -1};
        int error_pipe[2] = {-1, -1};
        if ((how.input == pipe_end && pipe2(to_child, O_CLOEXEC) != 0) ||
            (how.output == pipe_end && pipe2(from_child, O_CLOEXEC) != 0) ||
            pipe2(error_pipe, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            std::signal(SIGPIPE, how.ignore_sigpipe ? SIG_IGN : SIG_DFL);
            std::signal(SIGXFSZ, SIG_IGN);
            if (!limit(RLIMIT_FSIZE, how.file_size_limit) || !limit(RLIMIT_AS, how.address_space_limit)) {
                _exit(126);
            }
            place(how.input == pipe_end ? to_child[0] : how.input, STDIN_FILENO);
            place(how.output == pipe_end ? from_child[1] : how.output, STDOUT_FILENO);
            place(error_pipe[1], STDERR_FILENO);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close_fd(to_child[0]);
        close_fd(from_child[1]);
        close_fd(error_pipe[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        err_ = error_pipe[0];
        started_ = pid_ > 0 && err_ >= 0;
    }

    drill_process(const drill_process&) = delete;
    drill_process& operator=(const drill_process&) = delete;

    ~drill_process()
    {
        close_input();
        close_fd(out_);
        close_fd(err_);
        if (pid_ > 0) {
            wait_status();
        }
    }

    bool started() const { return started_; }

    // Writes all of `text` to the program's standard input; false once the program stopped reading.
    bool send(const std::string& text) const
    {
        for (std::size_t done = 0; done < text.size();) {
            pollfd fd{in_, POLLOUT, 0};
            if (poll(&fd, 1, deadline_ms) <= 0) {
                return false;
            }
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void close_input() { close_fd(in_); }

    // Reads output into `output` until `done(output)` holds; false if the output ends first.
    bool read_until(std::string& output, const std::function<bool(const std::string&)>& done) const
    {
        while (!done(output)) {
            if (read_some(out_, output) <= 0) {
                return false;
            }
        }
        return true;
    }

    // Reads the rest of the output, up to its end.
    bool read_to_end(std::string& output) const { return drain(out_, output); }

    // Closes the read end of the output pipe, as a reader that goes away does.
    void close_output() { close_fd(out_); }

    // All the program wrote on standard error, once it has ended.
    std::string errors() const
    {
        std::string text;
        drain(err_, text);
        return text;
    }

    // Waits for the program to end; its wait status, or -1.
    int wait_status()
    {
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        return pid > 0 && waitpid(pid, &status, 0) == pid ? status : -1;
    }

    // Waits for the program to end; its exit status, or -1 if it did not exit normally.
    int wait_exit()
    {
        const int status = wait_status();
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // Only keeps a hung program from hanging the suite.
    static constexpr int deadline_ms = 20000;

    static void close_fd(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }

    // In the child: sets a limit, unless it is RLIM_INFINITY; false if that failed.
    static bool limit(int resource, rlim_t value)
    {
        const rlimit both{value, value};
        return value == RLIM_INFINITY || setrlimit(resource, &both) == 0;
    }

    // In the child: makes `fd` the descriptor `target`.
    static void place(int fd, int target)
    {
        if (fd != target) {
            dup2(fd, target); // the copy does not keep O_CLOEXEC
        }
    }

    // Appends what came next on `fd`: 1 if something came, 0 at its end, -1 on error or timeout.
    static int read_some(int fd, std::string& text)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, deadline_ms) <= 0) {
            return -1;
        }
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return n > 0 ? 1 : static_cast<int>(n);
    }

    static bool drain(int fd, std::string& text)
    {
        int got = 1;
        while (got > 0) {
            got = read_some(fd, text);
        }
        return got == 0;
    }

    pid_t pid_ = -1;
    bool started_ = false;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

#endif
