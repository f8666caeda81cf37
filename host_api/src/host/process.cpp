#include "host/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vellmoor::host_api {

ProcessResult run_process(const std::vector<std::string>& argv, std::chrono::seconds timeout)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);

    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        result.output = argv[0] + ": cannot run";
        return result;
    }
    result.started = true;

    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    bool killed = false;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd pfd { pipe_fds[0], POLLIN, 0 };
        int ready = ::poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (result.output.size() < 64 * 1024)
            result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!killed && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    return result;
}

namespace {

// Writing to a program that has already gone raises SIGPIPE, which would end
// the whole service. The signal is held for this thread while the pipe is
// written, and one that arrived meanwhile is taken off again.
class SigpipeHeld {
public:
    SigpipeHeld()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_before);
    }
    ~SigpipeHeld()
    {
        timespec none {};
        while (sigtimedwait(&m_pipe, nullptr, &none) > 0) { }
        pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_before;
};

void close_fd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}

ProgramOutcome run_program(const ProgramRun& run)
{
    ProgramOutcome outcome;
    if (run.argv.empty())
        return outcome;
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return outcome;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return outcome;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
        for (int fd : { in[0], in[1], out[0], out[1] })
            ::close(fd);
        return outcome;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> args;
    for (auto& a : run.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    int to_child = in[1];
    int from_out = out[0];
    int from_err = err[0];
    if (rc != 0) {
        close_fd(to_child);
        close_fd(from_out);
        close_fd(from_err);
        outcome.end = rc == ENOENT ? ProgramEnd::NotInstalled : ProgramEnd::CouldNotRun;
        return outcome;
    }

    SigpipeHeld held;
    // A program may leave a helper behind that holds its output open; the
    // end of the program itself is what ends the run.
    int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (run.input.empty())
        close_fd(to_child);
    // Room for the usual answer up front: fewer reallocations leave fewer
    // stray copies of a secret behind in freed memory.
    outcome.out.reserve(16 * 1024);
    constexpr std::size_t kOutMax = 1024 * 1024;
    constexpr std::size_t kErrMax = 64 * 1024;
    auto deadline = std::chrono::steady_clock::now() + run.timeout;
    bool killed = false;
    char buffer[4096];
    while (from_out >= 0 || from_err >= 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        pollfd fds[4];
        nfds_t n = 0;
        int out_at = -1, err_at = -1, in_at = -1, exit_at = -1;
        if (from_out >= 0) {
            out_at = static_cast<int>(n);
            fds[n++] = { from_out, POLLIN, 0 };
        }
        if (from_err >= 0) {
            err_at = static_cast<int>(n);
            fds[n++] = { from_err, POLLIN, 0 };
        }
        if (to_child >= 0) {
            in_at = static_cast<int>(n);
            fds[n++] = { to_child, POLLOUT, 0 };
        }
        if (exited >= 0) {
            exit_at = static_cast<int>(n);
            fds[n++] = { exited, POLLIN, 0 };
        }
        int ready = ::poll(fds, n, static_cast<int>(left));
        if (ready <= 0)
            continue;
        bool gone = exit_at >= 0 && fds[exit_at].revents;
        if (in_at >= 0 && fds[in_at].revents) {
            ssize_t w = ::write(to_child, run.input.data() + written, run.input.size() - written);
            if (w > 0)
                written += static_cast<std::size_t>(w);
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == run.input.size())
                close_fd(to_child);
        }
        auto drain = [&](int at, int& fd, std::string& into, std::size_t max) {
            if (at < 0 || !fds[at].revents)
                return;
            ssize_t r = ::read(fd, buffer, sizeof buffer);
            if (r < 0 && errno == EINTR)
                return;
            if (r <= 0) {
                close_fd(fd);
                return;
            }
            if (into.size() < max)
                into.append(buffer, std::min(static_cast<std::size_t>(r), max - into.size()));
        };
        drain(out_at, from_out, outcome.out, kOutMax);
        drain(err_at, from_err, outcome.err, kErrMax);
        if (gone) {
            // What it wrote before it ended is in the pipes already.
            for (int* fd : { &from_out, &from_err }) {
                if (*fd < 0)
                    continue;
                ::fcntl(*fd, F_SETFL, O_NONBLOCK);
                std::string& into = fd == &from_out ? outcome.out : outcome.err;
                std::size_t max = fd == &from_out ? kOutMax : kErrMax;
                ssize_t r;
                while ((r = ::read(*fd, buffer, sizeof buffer)) > 0)
                    if (into.size() < max)
                        into.append(buffer, std::min(static_cast<std::size_t>(r), max - into.size()));
            }
            break;
        }
    }
    close_fd(exited);
    close_fd(to_child);
    close_fd(from_out);
    close_fd(from_err);
    ::explicit_bzero(buffer, sizeof buffer);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (killed) {
        outcome.end = ProgramEnd::TimedOut;
    } else if (WIFEXITED(status)) {
        outcome.end = ProgramEnd::Exited;
        outcome.exit_code = WEXITSTATUS(status);
    }
    return outcome;
}

}
