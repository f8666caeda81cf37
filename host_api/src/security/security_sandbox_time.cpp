#include "security/security_sandbox_time.h"

#include <algorithm>

namespace vellmoor::host_api {

namespace {

constexpr long long kEventsMadeUpAtOnce = 16;
constexpr std::size_t kEventsKept = 150;

long long integer(const nlohmann::json& j, const char* key, long long fallback)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

}

void advance_security_health(nlohmann::json& health, long long now, bool armed)
{
    if (!health.is_object() || !health["locations"].is_array())
        return;
    const long long stale = integer(health, "stale_threshold_s", 600);
    bool any_stale = false;
    bool any_ageing = false;
    for (auto& loc : health["locations"]) {
        if (!loc.is_object())
            continue;
        loc["armed"] = armed;
        if (long long every = integer(loc, "report_every_s", 0); every > 0)
            loc["age_s"] = now % every;
        long long age = integer(loc, "age_s", 0);
        any_stale = any_stale || age > stale || (armed && !loc.value("camera_present", true));
        any_ageing = any_ageing || age > stale / 2;
    }
    health["status"] = armed ? "armed" : "disarmed";
    health["dot"] = any_stale ? "red" : (any_ageing || !armed) ? "amber" : "green";
}

bool advance_security_events(nlohmann::json& state, long long now)
{
    if (!state.is_object())
        return false;
    auto& templates = state["templates"];
    if (!templates.is_array() || templates.empty())
        return false;
    if (!state["events"].is_array())
        state["events"] = nlohmann::json::array();
    const long long every = std::max(10LL, integer(state, "every_s", 120));
    long long last = integer(state, "last_at", 0);
    if (last <= 0 || now - last > kEventsMadeUpAtOnce * every)
        last = now - kEventsMadeUpAtOnce * every;
    long long seq = integer(state, "next_seq", 1);
    bool changed = false;
    auto& events = state["events"];
    while (last + every <= now) {
        last += every;
        const nlohmann::json& pattern = templates[static_cast<std::size_t>((seq - 1) % static_cast<long long>(templates.size()))];
        nlohmann::json event = pattern.is_object() ? pattern : nlohmann::json::object();
        event["id"] = "evt-" + std::to_string(seq);
        event["ts_ms"] = last * 1000;
        events.insert(events.begin(), std::move(event));
        ++seq;
        changed = true;
    }
    if (events.size() > kEventsKept)
        events.erase(events.begin() + static_cast<std::ptrdiff_t>(kEventsKept), events.end());
    if (changed) {
        state["last_at"] = last;
        state["next_seq"] = seq;
    }
    return changed;
}

}
