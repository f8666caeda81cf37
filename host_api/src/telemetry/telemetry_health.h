#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// What the health answer is made of, whichever provider read it.
struct TelemetryReadings {
    bool store_up = false;
    std::optional<double> disk_free_pct;
    double disk_alarm_pct = 10;
    std::vector<std::string> expected;  // the collectors that should send
    std::vector<std::string> streaming; // those that sent lately
};

// The health answer: which expected collectors are silent, whether the disk
// is below its alarm level, and the summary colour (red when the store is
// down or its disk is at the alarm, yellow when a collector is silent).
nlohmann::json telemetry_health(const TelemetryReadings&);

}
