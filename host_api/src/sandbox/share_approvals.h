#pragma once

#include "core/api_error.h"
#include "mobile/share_request.h"

#include <nlohmann/json.hpp>

#include <string>

namespace vellmoor::host_api {

class SandboxStore;

// The sandbox's stand-in for Wendmark, the operator's approval service: a
// seeded policy decides at once, and every request is kept with its
// decision, so an operator can see what was asked, by whom and when.
struct ShareDecision {
    std::string status; // "approved", "denied", or "pending" while an operator has to look
    std::string detail;
};

// The policy: an SSID outside `shareable_ssids` is denied; a known device
// is approved; anyone else waits for an operator.
ShareDecision decide_share(const ShareRequest&, const nlohmann::json& policy);

// Decides, keeps (the newest 200) and answers {status, detail, id,
// audit_timestamp}.
ApiResult<nlohmann::json> request_share(SandboxStore&, const ShareRequest&, const std::string& client, long long now);

// The kept requests, newest first.
nlohmann::json kept_share_requests(const SandboxStore&);

}
