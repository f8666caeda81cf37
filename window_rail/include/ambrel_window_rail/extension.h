#pragma once

#include "webshell/log_sink.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambrel_window_rail {

// The desktop-shell extension that GNOME needs for the window calls.
inline constexpr std::string_view kWindowCallsExtensionUuid = "window-calls@domandoman.xyz";

// The outcome of the start-up extension check.
enum class ExtensionState {
    Active,                 // installed and already enabled
    Recovered,              // installed but disabled, and enabling it worked
    DisabledUnrecoverable,  // installed but disabled, and enabling it failed
    Missing,                // its information could not be obtained
    GnomeExtensionsMissing, // the gnome-extensions tool could not be started
};

// The bare variant name, for example "GnomeExtensionsMissing".
std::string_view to_string(ExtensionState state);

// A program that ran to its end.
struct ProgramOutput {
    bool success = false; // exited normally with status 0
    std::string standard_output;
};

// Runs argv[0], looked up on the search path, with the remaining elements as
// its arguments; no shell is involved. Standard input and standard error are
// the null device. Answers nothing when the program cannot be started.
using ProgramRunner = std::function<std::optional<ProgramOutput>(const std::vector<std::string>& argv)>;

// The real runner (posix_spawnp). Blocks until the program ends.
std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv);

// Makes sure the window-calls extension is enabled, enabling it when it is
// installed but off. Never fails: every outcome is one of the states. Blocks
// while gnome-extensions runs (twice at most).
ExtensionState ensure_window_calls_extension();
ExtensionState ensure_window_calls_extension(const ProgramRunner& run, const webshell::LogSink& log);

// Whether the output of `gnome-extensions info` says the extension is
// enabled: some line, leading whitespace removed, starts with "Enabled:" and
// contains "Yes". The output is decoded as UTF-8 with invalid sequences
// replaced.
bool info_reports_enabled(std::string_view output);

}
