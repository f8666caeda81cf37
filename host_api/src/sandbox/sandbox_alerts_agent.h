#pragma once

#include "alerts/alerts_agent.h"

#include <functional>

namespace vellmoor::host_api {

class SandboxStore;

// The demo's alerts agent: the catalog and phones of the "alerts_agent"
// state. Subscriptions are saved with the rest of the sandbox; the phones
// check in on their own schedule, so `last_seen` moves with the clock.
class SandboxAlertsAgent final : public AlertsAgent {
public:
    SandboxAlertsAgent(SandboxStore&, std::function<long long()> now);
    nlohmann::json catalog() override;
    nlohmann::json devices() override;
    nlohmann::json health() override;
    ApiResult<nlohmann::json> subscribe(const SubscriptionChange&) override;

private:
    nlohmann::json devices_now() const;

    SandboxStore& m_sandbox;
    std::function<long long()> m_now;
};

}
