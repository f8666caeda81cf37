#pragma once

#include "mesh/control_server_http.h"
#include "telemetry/log_store.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// Where the fleet's log store answers (`telemetry` in host-api.json).
struct LogStoreConfig {
    std::string url;                     // "http://10.42.0.20:9428"; empty: none configured
    std::vector<std::string> collectors; // the collectors that should be sending
    double disk_alarm_pct = 10;
};

// The log store on the mesh, over its HTTP query API: "/health" for whether
// it is up, its hits query grouped by `host` over the last five minutes for
// the collectors that send, and grouped by `kind` for the series, put into
// our own buckets so an answer never exceeds kMaxSeriesPoints. Every
// exchange has a short time limit; without a URL the store reads as down.
std::unique_ptr<LogStore> make_log_store_client(LogStoreConfig, std::function<long long()> now,
    ControlServerTransport = curl_control_server_transport);

// The hits answer {"hits": [{"fields": {field: value}, "timestamps": [...],
// "values": [...]}]} summed per value of `field` into the buckets of
// `starts` (each `step` long); timestamps as Unix seconds or UTC text.
nlohmann::json bucket_hits(const nlohmann::json& hits, const std::string& field, const std::vector<long long>& starts, long long step);

}
