#pragma once

#include <string>
#include <string_view>

namespace ambrel_window_rail {

// Installs the process-wide failure hook for the application `app_name`.
// Every unrecoverable error (an explicit panic, or an exception that escapes
// a thread) is then reported on standard error and appended to the failure
// log on the user's Desktop, and handed to the hook installed before.
void install_panic_hook(std::string_view app_name);

// "[<app>] PANIC: <description>\n(backtrace in journal: journalctl --user -u <unit> -b)"
std::string failure_message(std::string_view app_name, std::string_view description);

// Appends `message` and a line break to
// $HOME/Desktop/STARTUP-FAILURE-<stamp>-<app>.log. Best effort: nothing is
// created but the file, and every failure is silent.
void desktop_failure_log(std::string_view app_name, std::string_view message);

// The stamp of the failure log's name: the output of
// `date +%Y%m%d-%H%M%S`, or the seconds since the epoch when that fails, or
// "unknown-time" for a clock before 1970.
std::string failure_log_stamp();

}
