#include "telemetry/series_window.h"

#include <algorithm>
#include <charconv>

namespace vellmoor::host_api {

namespace {

ApiResult<long long> whole_seconds(std::string_view text, const char* field, long long low, long long high)
{
    auto refusal = [&] {
        return api_error(400, std::string(field) + " must be a whole number of seconds from " + std::to_string(low) + " to " + std::to_string(high));
    };
    if (text.empty())
        return api_error(400, std::string(field) + " is required");
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return refusal();
    return value;
}

}

ApiResult<SeriesWindow> read_series_window(std::string_view window_text, std::string_view step_text)
{
    auto window = whole_seconds(window_text, "window_sec", kMinWindowSec, kMaxWindowSec);
    if (!window)
        return std::unexpected(window.error());
    auto step = whole_seconds(step_text, "step_sec", 1, *window);
    if (!step)
        return std::unexpected(step.error());
    long long fitting = (*window + kMaxSeriesPoints - 1) / kMaxSeriesPoints;
    return SeriesWindow { *window, std::max(*step, fitting) };
}

std::vector<long long> bucket_starts(const SeriesWindow& w, long long now)
{
    std::vector<long long> starts;
    if (w.step_sec <= 0 || w.window_sec <= 0)
        return starts;
    const long long newest = now - ((now % w.step_sec) + w.step_sec) % w.step_sec;
    const long long from = now - w.window_sec;
    for (long long t = newest; t > from && static_cast<long long>(starts.size()) < kMaxSeriesPoints; t -= w.step_sec)
        starts.push_back(t);
    std::reverse(starts.begin(), starts.end());
    return starts;
}

}
