#pragma once

#include "alerts/alerts_agent.h"
#include "core/api_error.h"

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

// The fields the Alerts page reads, taken from whatever an agent answers:
// entries without an id are dropped, every other field is kept only when
// it has the expected type.
nlohmann::json alert_definition(const nlohmann::json&);
nlohmann::json alert_device(const nlohmann::json&);
nlohmann::json alert_list(const nlohmann::json& entries, nlohmann::json (*read)(const nlohmann::json&));

// The body of "/api/alerts/subscribe": `device_id` (text) and `alert_ids`
// (a list of texts, each one an id of `catalog`). Duplicates are dropped and
// the ids put in catalog order. Anything else is a 400 naming the field.
ApiResult<SubscriptionChange> read_subscription_change(const nlohmann::json& body, const nlohmann::json& catalog);

// "N devices subscribed": green when some phone subscribes to something,
// amber otherwise.
nlohmann::json alerts_health(const nlohmann::json& devices);

}
