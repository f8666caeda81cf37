#pragma once

#include "clouds/cloud_provider.h"
#include "sandbox/sandbox_store.h"

#include <functional>

namespace vellmoor::host_api {

// The demo's cloud provider: no network. A token of DigitalOcean's shape
// ("dop_v1_" and at least 16 more characters) is good, anything else is
// refused. The seeded accounts have the seeded instances; an account added
// in the demo gets as many generated droplets as its token check counted,
// whose resource logs start streaming a minute after the account was added.
class SandboxCloudProvider final : public CloudProviderClient {
public:
    SandboxCloudProvider(const SandboxStore&, std::function<long long()> now);

    std::expected<TokenCheck, TokenProblem> check_token(const std::string& token) override;
    std::expected<std::vector<CloudInstance>, std::string> instances(const CloudAccount&, const Secret* token) override;

private:
    const SandboxStore& m_sandbox;
    std::function<long long()> m_now;
};

}
