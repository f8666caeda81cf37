/*
 * Checks the window-calls desktop-shell extension and enables it when needed by running
 * gnome-extensions. The info command runs first, and enable runs only when info ran but does not
 * report the extension as enabled. run_program spawns a program with its standard output on a pipe
 * and waits for it to end. ensure_window_calls_extension maps the two runs to an ExtensionState
 * and logs the outcome of enabling. info_reports_enabled scans the info output line by line,
 * skipping leading Unicode whitespace with a small UTF-8 reader.
 */
#include "ambrel_window_rail/extension.h"

#include "utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ambrel_window_rail {

namespace {

// The code point at the front of well-formed UTF-8 text, and its length.
std::pair<char32_t, std::size_t> front_code_point(std::string_view text)
{
    // The lead byte decides the length: below 0x80 it is one byte, from 0xF0 four, from 0xE0
    // three, and two otherwise. The text must not be empty.
    auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The lead keeps its low 7 - length bits, and each continuation byte adds 6 more. For example,
    // E2 80 83 gives (0x2 << 12) | (0 << 6) | 3 = 0x2003, which counts as whitespace. A truncated
    // sequence stops early but still reports its full length.
    char32_t point = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length && k < text.size(); ++k)
        point = (point << 6) | (static_cast<unsigned char>(text[k]) & 0x3F);
    return { point, length };
}

// The Unicode White_Space property.
bool is_unicode_whitespace(char32_t point)
{
    return (point >= 0x09 && point <= 0x0D) || point == 0x20 || point == 0x85 || point == 0xA0 || point == 0x1680
        || (point >= 0x2000 && point <= 0x200A) || point == 0x2028 || point == 0x2029 || point == 0x202F || point == 0x205F
        || point == 0x3000;
}

std::string_view trim_leading_whitespace(std::string_view text)
{
    while (!text.empty()) {
        auto [point, length] = front_code_point(text);
        if (!is_unicode_whitespace(point))
            break;
        // The min guards against a length that overruns a truncated sequence at the end of the
        // text.
        text.remove_prefix(std::min(length, text.size()));
    }
    return text;
}

}

std::string_view to_string(ExtensionState state)
{
    switch (state) {
    case ExtensionState::Active:
        return "Active";
    case ExtensionState::Recovered:
        return "Recovered";
    case ExtensionState::DisabledUnrecoverable:
        return "DisabledUnrecoverable";
    case ExtensionState::Missing:
        return "Missing";
    case ExtensionState::GnomeExtensionsMissing:
        return "GnomeExtensionsMissing";
    }
    // Reached only for a value outside the enumerators, which maps to "Missing".
    return "Missing";
}

bool info_reports_enabled(std::string_view output)
{
    // Decoding first gives front_code_point the well-formed text it expects.
    std::string text = decode_utf8_lossy(output);
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline is still checked, and a trailing newline leaves rest
        // empty, which ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // "Yes" may appear anywhere on the untrimmed line, so "  Enabled: Yes" passes and
        // "Enabled: No" does not.
        if (trim_leading_whitespace(line).starts_with("Enabled:") && line.find("Yes") != std::string_view::npos)
            return true;
    }
    return false;
}

std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv)
{
    if (argv.empty())
        return std::nullopt;

    int pipe_fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the only exception is the write end that
    // dup2 places on standard output.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end so that read sees end-of-file once the child's
    // copy is closed.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        return std::nullopt;
    }

    ProgramOutput output;
    char buffer[4096];
    for (;;) {
        // Reads until end-of-file and retries on EINTR; any other read error ends the output
        // early.
        ssize_t count = read(pipe_fds[0], buffer, sizeof buffer);
        if (count > 0)
            output.standard_output.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break;
    }
    close(pipe_fds[0]);

    int status = 0;
    pid_t waited;
    do
        waited = waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    // Success needs a normal exit with status 0; a death by signal or a failed waitpid counts as
    // failure, but the output read so far is still returned.
    output.success = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return output;
}

ExtensionState ensure_window_calls_extension()
{
    return ensure_window_calls_extension(run_program, webshell::log_to_stderr);
}

ExtensionState ensure_window_calls_extension(const ProgramRunner& run, const webshell::LogSink& log)
{
    const std::string uuid(kWindowCallsExtensionUuid);
    // A runner that cannot start the tool gives GnomeExtensionsMissing, and an info run that exits
    // unsuccessfully gives Missing.
    auto info = run({ "gnome-extensions", "info", uuid });
    if (!info)
        return ExtensionState::GnomeExtensionsMissing;
    if (!info->success)
        return ExtensionState::Missing;
    if (info_reports_enabled(info->standard_output))
        return ExtensionState::Active;

    // Both an enable that cannot start and one that exits non-zero end as DisabledUnrecoverable.
    auto enable = run({ "gnome-extensions", "enable", uuid });
    if (enable && enable->success) {
        log("[ambrel_window_rail] enabled extension " + uuid);
        return ExtensionState::Recovered;
    }
    log("[ambrel_window_rail] extension " + uuid + " is INITIALIZED but could not be enabled (gnome-extensions enable failed)");
    return ExtensionState::DisabledUnrecoverable;
}

}
