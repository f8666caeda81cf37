#pragma once

#include "clouds/cloud_provider.h"
#include "clouds/https_get.h"

namespace vellmoor::host_api {

// DigitalOcean's API v2 over https: the account behind a token, and its
// droplets.
class DigitalOceanClient final : public CloudProviderClient {
public:
    struct Endpoint {
        std::string base_url = "https://api.digitalocean.com";
        // Tests trust their own certificate authority; empty means the system's.
        std::string ca_file;
        HttpsLimits limits {};
    };

    // DigitalOcean's own API.
    DigitalOceanClient();
    explicit DigitalOceanClient(Endpoint);

    std::expected<TokenCheck, TokenProblem> check_token(const std::string& token) override;
    std::expected<std::vector<CloudInstance>, std::string> instances(const CloudAccount&, const Secret* token) override;

private:
    std::expected<HttpsReply, std::string> get(const std::string& path, std::string_view token) const;

    Endpoint m_endpoint;
};

}
