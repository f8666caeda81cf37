#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// "2025-01-02T03:04:05Z" for Unix seconds, and back.
std::string utc_text(long long unix_s);
std::optional<long long> parse_utc_text(std::string_view);

}
