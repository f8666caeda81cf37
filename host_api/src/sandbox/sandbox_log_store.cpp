#include "sandbox/sandbox_log_store.h"

#include "sandbox/sandbox_store.h"
#include "sandbox/sandbox_time.h"
#include "telemetry/telemetry_health.h"

#include <cmath>
#include <numbers>

namespace vellmoor::host_api {

namespace {

constexpr long long kDriftEvery = 6 * 3600;

double number(const nlohmann::json& j, const char* key, double fallback)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

std::vector<std::string> names(const nlohmann::json& j, const char* key)
{
    std::vector<std::string> out;
    if (auto it = j.find(key); it != j.end() && it->is_array())
        for (auto& v : *it)
            if (v.is_string())
                out.push_back(v.get<std::string>());
    return out;
}

// A stable pseudo-random fraction in [0, 1) for one kind and bucket.
double noise(std::string_view kind, long long t)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : kind)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    h ^= static_cast<std::uint64_t>(t) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<double>(h % 1'000'000) / 1'000'000.0;
}

}

long long synthetic_count(std::string_view kind, double per_hour, long long start, long long step, long long now)
{
    if (now <= start)
        return 0;
    const double elapsed = static_cast<double>(std::min(step, now - start));
    const double mid = static_cast<double>(start) + elapsed / 2;
    // Busier in the working day (UTC afternoon) than at night.
    const double day = std::sin(2 * std::numbers::pi * (std::fmod(mid, 86400.0) / 86400.0 - 0.35));
    const double shape = 1 + 0.35 * day + 0.3 * (noise(kind, start) - 0.5);
    return std::llround(std::max(0.0, per_hour * elapsed / 3600.0 * shape));
}

bool advance_log_store(nlohmann::json& telemetry, long long now)
{
    if (!telemetry.is_object())
        return false;
    auto at = telemetry.find("drift_at");
    if (at == telemetry.end() || !at->is_number_integer()) {
        telemetry["drift_at"] = now; // the first read only starts the clock
        return true;
    }
    const long long steps = (now - at->get<long long>()) / kDriftEvery;
    if (steps <= 0)
        return false;
    telemetry["drift_at"] = at->get<long long>() + steps * kDriftEvery;
    const double seeded = number(telemetry, "disk_free_seed_pct", 62);
    double free = number(telemetry, "disk_free_pct", seeded) - static_cast<double>(std::min<long long>(steps, 100));
    telemetry["disk_free_pct"] = free < 20 ? seeded : free;
    return true;
}

SandboxLogStore::SandboxLogStore(SandboxStore& sandbox, std::function<long long()> now)
    : m_sandbox(sandbox)
    , m_now(std::move(now))
{
}

nlohmann::json SandboxLogStore::health()
{
    const long long now = m_now();
    nlohmann::json state = advanced(m_sandbox, "telemetry", advance_log_store, now);
    if (!state.is_object())
        state = nlohmann::json::object();
    TelemetryReadings r;
    r.store_up = state.value("store_up", true);
    if (auto pct = state.find("disk_free_pct"); pct != state.end() && pct->is_number())
        r.disk_free_pct = pct->get<double>();
    r.disk_alarm_pct = number(state, "disk_alarm_pct", 10);
    r.expected = names(state, "collectors");
    if (r.expected.empty()) {
        // A demo state saved before the collectors were listed names them
        // by what they were doing.
        r.expected = names(state, "endpoints_streaming");
        for (auto& name : names(state, "endpoints_offline"))
            r.expected.push_back(name);
    }
    // The quiet collector misses its first minutes of every cycle.
    const auto quiet = state.value("quiet", nlohmann::json::object());
    const std::string quiet_name = quiet.is_object() ? quiet.value("name", "") : "";
    const long long every = quiet.is_object() ? quiet.value("every_s", 0LL) : 0;
    const long long lasts = quiet.is_object() ? quiet.value("for_s", 0LL) : 0;
    for (auto& name : r.expected) {
        bool silent = name == quiet_name && every > 0 && ((now % every) + every) % every < lasts;
        if (!silent)
            r.streaming.push_back(name);
    }
    return telemetry_health(r);
}

ApiResult<nlohmann::json> SandboxLogStore::series(const SeriesWindow& window)
{
    const long long now = m_now();
    nlohmann::json state = m_sandbox.get("telemetry");
    if (!state.is_object())
        state = nlohmann::json::object();
    const auto rates = state.value("per_hour", nlohmann::json::object());
    // The store keeps so many days; older buckets are simply absent.
    const long long kept_from = now - static_cast<long long>(number(state, "retention_days", 120)) * 86400;
    nlohmann::json series = nlohmann::json::object();
    const auto starts = bucket_starts(window, now);
    for (const char* kind : kSeriesKinds) {
        nlohmann::json points = nlohmann::json::array();
        const double per_hour = rates.is_object() ? number(rates, kind, 0) : 0;
        for (long long t : starts)
            if (t >= kept_from)
                points.push_back({ t, synthetic_count(kind, per_hour, t, window.step_sec, now) });
        series[kind] = std::move(points);
    }
    return nlohmann::json { { "series", std::move(series) }, { "window_sec", window.window_sec }, { "step_sec", window.step_sec } };
}

}
