#include "host/tuned_profile.h"

#include "host/process.h"

namespace vellmoor::host_api {

std::optional<std::string> parse_tuned_active(std::string_view output)
{
    static constexpr std::string_view kPrefix = "Current active profile:";
    while (!output.empty()) {
        auto end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view {} : output.substr(end + 1);
        if (!line.starts_with(kPrefix))
            continue;
        line.remove_prefix(kPrefix.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
            line.remove_suffix(1);
        // A profile name is a word or a few joined by blanks ("balanced
        // powersave"); anything longer is not what tuned writes here.
        if (line.empty() || line.size() > 128)
            return std::nullopt;
        return std::string(line);
    }
    return std::nullopt;
}

TunedReading read_tuned_profile(const std::string& program, std::chrono::seconds timeout)
{
    ProcessResult result = run_process({ program, "active" }, timeout);
    TunedReading reading;
    reading.installed = result.started;
    if (result.exit_code == 0)
        reading.active_profile = parse_tuned_active(result.output);
    return reading;
}

}
