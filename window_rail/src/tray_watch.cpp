/*
 * Reports fatal failures for the application to standard error and to a log file on the user's
 * desktop. install_panic_hook records the application name. It then chains a panic hook in front
 * of whatever hook was set before, and puts on_terminate in front of the previous terminate
 * handler. A panic is reported by the hook when it is raised. on_terminate reports only uncaught
 * exceptions of other kinds, so a panic is not reported twice. Each log file is named with a
 * timestamp taken from the date program, or from the system clock when that program gives nothing
 * usable.
 */
#include "ambrel_window_rail/tray_watch.h"

#include "utf8.h"
#include "webshell/log_sink.h"
#include "webshell/panic.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

extern char** environ;

namespace ambrel_window_rail {

namespace {

std::string g_app_name;
// The handler that was in place before on_terminate; it is called after the report.
std::terminate_handler g_previous_terminate = nullptr;

// Strips ASCII whitespace from both ends, so "abc\r\n" becomes "abc". Non-ASCII spaces are kept.
std::string trim(std::string text)
{
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; };
    while (!text.empty() && space(text.back()))
        text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start]))
        ++start;
    return text.substr(start);
}

// Runs `date +%Y%m%d-%H%M%S` without a shell and returns its output when it
// exits with status 0.
std::optional<std::string> run_date()
{
    int pipe_fds[2];
    // With O_CLOEXEC, neither end survives into the child's exec. The dup2 action gives the child
    // its own inheritable copy as standard output.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    char arg0[] = "date";
    char arg1[] = "+%Y%m%d-%H%M%S";
    char* argv[] = { arg0, arg1, nullptr };
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program. A nonzero result means it never started, and
    // there is no child to wait for.
    int spawned = posix_spawnp(&pid, "date", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end here, so read sees end-of-file once the child exits.
    // Otherwise the loop below would block forever.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[256];
    // Reads until end-of-file and retries reads that a signal interrupted. Any other read error
    // ends the loop with whatever output was collected.
    for (;;) {
        ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(pipe_fds[0]);
    int status = 0;
    // Retries the wait on EINTR. Any other wait error gives up without the output.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    // A nonzero exit or a death by signal discards the output, even when some was read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

void report_uncaught_exception()
{
    // A panic was reported when it was raised; anything else is reported here.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const webshell::Panic&) {
        } catch (const std::exception& error) {
            webshell::report_panic({ std::string("uncaught exception: ") + error.what(), "", webshell::thread_name() });
        } catch (...) {
            webshell::report_panic({ "uncaught exception of unknown type", "", webshell::thread_name() });
        }
    } else {
        webshell::report_panic({ "terminate called without an active exception", "", webshell::thread_name() });
    }
}

// Reports first, then hands over to the previous handler. abort runs when there was no previous
// handler or when it returns.
[[noreturn]] void on_terminate()
{
    report_uncaught_exception();
    if (g_previous_terminate)
        g_previous_terminate();
    std::abort();
}

}

// For example, app "rail" with description "boom" gives "[rail] PANIC: boom", followed by a second
// line pointing at the journal for the backtrace.
std::string failure_message(std::string_view app_name, std::string_view description)
{
    return "[" + std::string(app_name) + "] PANIC: " + std::string(description)
        + "\n(backtrace in journal: journalctl --user -u <unit> -b)";
}

// Uses the date program's output, decoded lossily and trimmed, when it exits cleanly. Otherwise it
// uses whole seconds since the epoch, and a clock set before the epoch gives "unknown-time".
std::string failure_log_stamp()
{
    if (auto output = run_date())
        return trim(decode_utf8_lossy(*output));
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (seconds < 0)
        return "unknown-time";
    return std::to_string(seconds);
}

// Any failure is silent: no HOME, no Desktop directory, or a file that cannot be opened all just
// skip the log. The path takes the form $HOME/Desktop/STARTUP-FAILURE-<stamp>-<app>.log.
void desktop_failure_log(std::string_view app_name, std::string_view message)
{
    const char* home = std::getenv("HOME");
    if (!home)
        return;
    std::string path = std::string(home) + "/Desktop/STARTUP-FAILURE-" + failure_log_stamp() + "-" + std::string(app_name) + ".log";
    // O_APPEND with O_CREAT adds to a file that already exists with the same stamp. The 0666 mode
    // is narrowed by the process umask.
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    std::string entry = std::string(message) + "\n";
    // One write per entry, so that concurrent reports never interleave.
    ssize_t ignored = write(fd, entry.data(), entry.size());
    (void)ignored;
    close(fd);
}

// The previous hook is held in a shared_ptr because the new hook must capture it before
// set_panic_hook returns it. It is filled in right after that call. The hook formats the message,
// logs it to standard error and the desktop file, then calls the previous hook if there is one.
void install_panic_hook(std::string_view app_name)
{
    g_app_name = std::string(app_name);
    auto previous = std::make_shared<webshell::PanicHook>();
    *previous = webshell::set_panic_hook([previous, name = g_app_name](const webshell::PanicInfo& info) {
        std::string message = failure_message(name, webshell::describe_panic(info));
        webshell::log_to_stderr(message);
        desktop_failure_log(name, message);
        if (*previous)
            (*previous)(info);
    });
    g_previous_terminate = std::set_terminate(on_terminate);
}

}
