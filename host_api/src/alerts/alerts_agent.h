#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vellmoor::host_api {

// A device's complete new list of subscribed alerts.
struct SubscriptionChange {
    std::string device_id;
    std::vector<std::string> alert_ids;
};

// The alerts agent, which keeps the operator's phones, the alert catalog
// and who subscribes to what: the agent on the tailnet, or the demo's
// sandbox.
class AlertsAgent {
public:
    virtual ~AlertsAgent() = default;
    // {"catalog": [{id, category, title, desc, default_ntfy_topic}], "agent"};
    // `agent` is "unavailable" when the agent cannot be reached.
    virtual nlohmann::json catalog() = 0;
    // {"devices": [{device_id, name, platform, subscriptions, last_seen}], "agent"}.
    virtual nlohmann::json devices() = 0;
    // {"dot": "green" | "amber" | "red", "status": short text}.
    virtual nlohmann::json health() = 0;
    // Replaces the device's subscriptions; answers the device as it is now.
    virtual ApiResult<nlohmann::json> subscribe(const SubscriptionChange&) = 0;
};

}
