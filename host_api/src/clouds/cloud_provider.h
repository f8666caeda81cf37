#pragma once

#include "secrets/secret.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// One public cloud account as the service keeps it; its token and SSH key
// live in the secret store, never here.
struct CloudAccount {
    std::string provider; // "digitalocean" or "aws"
    std::string label;
    std::string ssh_user = "root";
    bool ssh_key_present = false;
    // Added from the console, so the console may remove it; accounts found
    // in the host's own configuration are not.
    bool managed = false;
    // The instances the provider counted when the account was added.
    long long droplets = 0;
    long long added_at = 0;
};

enum class TokenProblemKind {
    Rejected, // the provider said no: a wrong, revoked or underprivileged token
    Unreachable, // no usable answer: the token is neither good nor bad yet
};

struct TokenProblem {
    TokenProblemKind kind = TokenProblemKind::Rejected;
    std::string message;
};

struct TokenCheck {
    long long droplets = 0;
    std::optional<std::string> email;
};

// One instance of an account: its VM record for the fleet list, and what
// the cyber monitoring knows of it.
struct CloudInstance {
    nlohmann::json record;
    // "streaming", "unreachable" or "pending"; nothing when the provider
    // does not know, and the service decides from the record.
    std::optional<std::string> resource_logs;
    bool tailnet = false;
};

// A provider's API, as far as the clouds page needs it.
class CloudProviderClient {
public:
    virtual ~CloudProviderClient() = default;
    virtual std::expected<TokenCheck, TokenProblem> check_token(const std::string& token) = 0;
    // The account's instances (`token` is null when the secret store holds
    // none); the error is a sentence for the operator.
    virtual std::expected<std::vector<CloudInstance>, std::string> instances(const CloudAccount&, const Secret* token) = 0;
};

}
