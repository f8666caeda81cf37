#pragma once

#include "core/api_error.h"
#include "telemetry/series_window.h"

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

// The fleet's log store and its collectors, as the Telemetry page sees
// them: the log store service on the mesh, or the demo's sandbox.
class LogStore {
public:
    virtual ~LogStore() = default;
    // "/api/telemetry/health": `victorialogs_up`, `disk_free_pct`,
    // `disk_alarm`, `endpoints_expected`, `endpoints_streaming`,
    // `endpoints_offline` and the summary `status` ("green", "yellow", "red").
    virtual nlohmann::json health() = 0;
    // "/api/telemetry/series": {"series": {kind: [[t, count], ...]}} for the
    // kinds of kSeriesKinds, at most kMaxSeriesPoints points each.
    virtual ApiResult<nlohmann::json> series(const SeriesWindow&) = 0;
};

}
