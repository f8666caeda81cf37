#pragma once

#include "vellmoor/desktop/api_probe.h"
#include "webshell/app.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace vellmoor::desktop {

// The page a start asks for: "--page <value>" or "--page=<value>",
// whichever comes first in the list (the program path included). A
// trailing "--page" with nothing after it does not count.
std::optional<std::string> parse_page_arg(std::span<const std::string> args);

// A later start handed its arguments to this instance: open its page, or
// else show the fleet when the host API answers, or just bring the window
// forward. Runs on the main thread.
void on_second_launch(const webshell::AppHandle& app, std::span<const std::string> args, const ApiProbe& probe);

// The first start's own page opens once the splash page has had a moment
// to settle, from a thread of the application's spawner.
inline constexpr std::chrono::milliseconds kColdStartDelay { 1200 };
void start_cold_start_navigation(webshell::AppHandle app, std::string page, ApiProbe probe);

}
