#pragma once

#include "core/api_error.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

// The log volume kinds the Telemetry page draws, in its legend order.
inline constexpr std::array<const char*, 4> kSeriesKinds = { "telemetry", "app_errors", "sys_errors", "network" };

// However long the window and however fine the step asked for, a series
// answers at most this many points: the step is widened to fit.
inline constexpr long long kMaxSeriesPoints = 500;
inline constexpr long long kMinWindowSec = 60;
inline constexpr long long kMaxWindowSec = 366LL * 86400;

// A series request as asked (`window_sec`, `step_sec`), the step already
// widened so that the window holds at most kMaxSeriesPoints buckets.
struct SeriesWindow {
    long long window_sec = 0;
    long long step_sec = 0;
};

// Reads the query's `window_sec` and `step_sec`; a missing, non-numeric or
// out-of-range value is a 400 that names the field.
ApiResult<SeriesWindow> read_series_window(std::string_view window_sec, std::string_view step_sec);

// The start of each bucket of the window that ends at `now`, oldest first:
// aligned to the step, the newest one holding `now`, every one starting
// after `now - window`: window / step of them, never more than
// kMaxSeriesPoints.
std::vector<long long> bucket_starts(const SeriesWindow&, long long now);

}
