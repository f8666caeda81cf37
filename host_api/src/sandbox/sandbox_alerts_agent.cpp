#include "sandbox/sandbox_alerts_agent.h"

#include "alerts/alert_records.h"
#include "sandbox/sandbox_store.h"

namespace vellmoor::host_api {

namespace {

constexpr const char* kKey = "alerts_agent";

nlohmann::json list_of(const nlohmann::json& state, const char* key)
{
    auto it = state.is_object() ? state.find(key) : state.end();
    return it != state.end() && it->is_array() ? *it : nlohmann::json::array();
}

}

SandboxAlertsAgent::SandboxAlertsAgent(SandboxStore& sandbox, std::function<long long()> now)
    : m_sandbox(sandbox)
    , m_now(std::move(now))
{
}

nlohmann::json SandboxAlertsAgent::devices_now() const
{
    const long long now = m_now();
    nlohmann::json out = nlohmann::json::array();
    for (auto& d : list_of(m_sandbox.get(kKey), "devices")) {
        nlohmann::json device = alert_device(d);
        if (device.is_null())
            continue;
        // A phone checks in every `checkin_every_s`, `checkin_offset_s` into
        // each period; one that never does has no `last_seen`.
        long long every = d.value("checkin_every_s", 0LL);
        if (every > 0) {
            long long offset = d.value("checkin_offset_s", 0LL);
            long long last = now - ((now - offset) % every + every) % every;
            device["last_seen"] = last;
        }
        out.push_back(std::move(device));
    }
    return out;
}

nlohmann::json SandboxAlertsAgent::catalog()
{
    return { { "catalog", alert_list(list_of(m_sandbox.get(kKey), "catalog"), alert_definition) }, { "agent", "sandbox" } };
}

nlohmann::json SandboxAlertsAgent::devices()
{
    return { { "devices", devices_now() }, { "agent", "sandbox" } };
}

nlohmann::json SandboxAlertsAgent::health()
{
    return alerts_health(devices_now());
}

ApiResult<nlohmann::json> SandboxAlertsAgent::subscribe(const SubscriptionChange& change)
{
    bool found = false;
    auto saved = m_sandbox.update(kKey, [&](nlohmann::json& state) {
        if (!state.is_object())
            return;
        auto devices = state.find("devices");
        if (devices == state.end() || !devices->is_array())
            return;
        for (auto& d : *devices)
            if (d.is_object() && d.value("device_id", "") == change.device_id) {
                d["subscriptions"] = change.alert_ids;
                found = true;
            }
    });
    if (!saved)
        return std::unexpected(saved.error());
    if (!found)
        return api_error(404, "no device \"" + change.device_id + "\" is registered");
    for (auto& d : devices_now())
        if (d.value("device_id", "") == change.device_id)
            return d;
    return api_error(404, "no device \"" + change.device_id + "\" is registered");
}

}
