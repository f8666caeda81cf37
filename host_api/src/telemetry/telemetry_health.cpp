#include "telemetry/telemetry_health.h"

#include <algorithm>

namespace vellmoor::host_api {

nlohmann::json telemetry_health(const TelemetryReadings& r)
{
    std::vector<std::string> offline;
    for (auto& name : r.expected)
        if (std::find(r.streaming.begin(), r.streaming.end(), name) == r.streaming.end())
            offline.push_back(name);
    const bool alarm = r.disk_free_pct && *r.disk_free_pct < r.disk_alarm_pct;
    const char* status = !r.store_up || alarm ? "red" : offline.empty() ? "green" : "yellow";
    return {
        { "status", status },
        { "victorialogs_up", r.store_up },
        { "disk_alarm", alarm },
        { "disk_free_pct", r.disk_free_pct ? nlohmann::json(*r.disk_free_pct) : nlohmann::json(nullptr) },
        { "endpoints_expected", r.expected.size() },
        { "endpoints_streaming", r.streaming },
        { "endpoints_offline", offline },
    };
}

}
