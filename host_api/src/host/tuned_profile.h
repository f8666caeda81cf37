#pragma once

#include "host/power_supply.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// The profile named in `tuned-adm active`'s "Current active profile: X"
// line; nothing when there is no such line (tuned stopped, no profile).
std::optional<std::string> parse_tuned_active(std::string_view output);

// Runs `<program> active` with that fixed argument list and a time limit.
// A program that cannot be started means tuned is not installed.
TunedReading read_tuned_profile(const std::string& program, std::chrono::seconds timeout);

}
