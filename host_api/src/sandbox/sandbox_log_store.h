#pragma once

#include "telemetry/log_store.h"

#include <functional>

namespace vellmoor::host_api {

class SandboxStore;

// The demo's log store: the collectors and disk of the "telemetry" state,
// and log volume synthesised from the clock, so each bucket keeps its count
// from one read to the next while new buckets arrive. One collector goes
// quiet for a while every few hours, and the disk fills slowly until the
// store's retention frees it again.
class SandboxLogStore final : public LogStore {
public:
    SandboxLogStore(SandboxStore&, std::function<long long()> now);
    nlohmann::json health() override;
    ApiResult<nlohmann::json> series(const SeriesWindow&) override;

private:
    SandboxStore& m_sandbox;
    std::function<long long()> m_now;
};

// One step of the demo disk's drift (see sandbox_time.h): one per cent less
// every six hours, back to where it started once it falls under 20.
bool advance_log_store(nlohmann::json& telemetry, long long now);

// The synthesised count of one kind in the bucket [start, start + step),
// counting only what arrived by `now`.
long long synthetic_count(std::string_view kind, double per_hour, long long start, long long step, long long now);

}
