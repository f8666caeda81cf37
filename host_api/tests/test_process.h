#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace vellmoor::host_api::testing {

// A program started by a test, with its standard output on a pipe. Standard
// error goes to a pipe as well, or to a file for a long-lived program whose
// log nobody reads until a test fails (a full pipe would stall it).
class Process {
public:
    explicit Process(std::vector<std::string> argv, const std::filesystem::path& stderr_file = {})
    {
        int out[2];
        int err[2] = { -1, -1 };
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (stderr_file.empty()) {
            EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        }
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        EXPECT_EQ(posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (err[1] >= 0)
            ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Process()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        ::close(m_out);
        if (m_err >= 0)
            ::close(m_err);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The first line on standard output, within a generous deadline.
    std::string first_line()
    {
        std::string line;
        char c;
        while (line.empty() || line.back() != '\n') {
            pollfd pfd { m_out, POLLIN, 0 };
            if (::poll(&pfd, 1, 20000) <= 0 || ::read(m_out, &c, 1) != 1)
                break;
            line += c;
        }
        return line;
    }

    // Everything left on standard output, up to the program's end.
    std::string rest_of_stdout() { return read_all(m_out); }

    std::string all_stderr() { return m_err >= 0 ? read_all(m_err) : std::string(); }

    int wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void signal(int sig) { ::kill(m_pid, sig); }

    // Sends `sig` and waits for the end, killing the program when it is not
    // gone after `grace`; answers the exit code as wait() does.
    int stop(int sig, std::chrono::milliseconds grace)
    {
        ::kill(m_pid, sig);
        auto deadline = std::chrono::steady_clock::now() + grace;
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(m_pid, SIGKILL);
                return wait();
            }
            ::usleep(20000);
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    static std::string read_all(int fd)
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

struct CommandResult {
    int exit_code = -1;
    std::string output; // standard output and error, interleaved
};

// Runs a command to its end (argv[0] looked up in PATH).
inline CommandResult run_command(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), { "sh", "-c", "exec \"$@\" 2>&1", "sh" });
    Process p(std::move(argv));
    CommandResult result;
    result.output = p.rest_of_stdout();
    result.exit_code = p.wait();
    return result;
}

}
