#include "sandbox/share_approvals.h"

#include "sandbox/sandbox_store.h"
#include "sandbox/utc_time.h"

#include <cstdio>

namespace vellmoor::host_api {

namespace {

constexpr const char* kKey = "wifi_share";
constexpr std::size_t kKept = 200;

bool listed(const nlohmann::json& policy, const char* list, const std::string& value)
{
    auto it = policy.find(list);
    if (it == policy.end() || !it->is_array())
        return false;
    for (auto& x : *it)
        if (x.is_string() && x.get<std::string>() == value)
            return true;
    return false;
}

}

ShareDecision decide_share(const ShareRequest& r, const nlohmann::json& policy)
{
    if (!listed(policy, "shareable_ssids", r.ssid))
        return { "denied", "\"" + r.ssid + "\" is not one of the fleet's shareable networks." };
    if (!listed(policy, "known_devices", r.device_name))
        return { "pending", "Waiting for an operator: " + r.device_name + " is not a known device." };
    return { "approved", "Approved in Wendmark for " + r.device_name + " on " + r.ssid + "." };
}

ApiResult<nlohmann::json> request_share(SandboxStore& store, const ShareRequest& r, const std::string& client, long long now)
{
    nlohmann::json answer;
    auto saved = store.update(kKey, [&](nlohmann::json& state) {
        if (!state.is_object())
            state = nlohmann::json::object();
        nlohmann::json policy = state.contains("policy") ? state["policy"] : nlohmann::json::object();
        ShareDecision decision = decide_share(r, policy);
        long long next = state.contains("next_id") && state["next_id"].is_number_integer() ? state["next_id"].get<long long>() : 1;
        char id[32];
        std::snprintf(id, sizeof id, "wsr-%06lld", next);
        state["next_id"] = next + 1;
        answer = {
            { "status", decision.status },
            { "detail", decision.detail },
            { "id", id },
            { "audit_timestamp", utc_text(now) },
        };
        nlohmann::json kept = answer;
        kept["client"] = client;
        kept["request"] = share_request_json(r);
        if (!state.contains("requests") || !state["requests"].is_array())
            state["requests"] = nlohmann::json::array();
        auto& requests = state["requests"];
        requests.push_back(std::move(kept));
        if (requests.size() > kKept)
            requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(requests.size() - kKept));
    });
    if (!saved)
        return std::unexpected(saved.error());
    return answer;
}

nlohmann::json kept_share_requests(const SandboxStore& store)
{
    nlohmann::json out = nlohmann::json::array();
    auto state = store.get(kKey);
    if (state.is_object() && state.contains("requests") && state["requests"].is_array())
        for (auto it = state["requests"].rbegin(); it != state["requests"].rend(); ++it)
            out.push_back(*it);
    return { { "requests", out } };
}

}
