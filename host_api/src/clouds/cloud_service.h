#pragma once

#include "clouds/cloud_provider.h"
#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vellmoor::host_api {

class SandboxStore;
class SecretStore;
struct SecretScope;

// Each account's secrets are named by its label, in scopes of their own so
// that they never show among the Settings page's credentials.
const SecretScope& cloud_token_scope();
const SecretScope& cloud_ssh_key_scope();

struct NewCloudAccount {
    std::string label;
    std::string token;
    std::optional<std::string> ssh_user;
    std::optional<std::string> ssh_key; // the path of a key file
};

// The public cloud accounts and their instances. The accounts (without
// their secrets) are kept under one key of a store; tokens and SSH keys go
// to the secret store and never leave it except towards the provider. The
// instances are asked of each account's provider in the background and
// cached, so that no read of the fleet waits on a provider.
class CloudService {
public:
    using Clients = std::map<std::string, CloudProviderClient*, std::less<>>;

    CloudService(SandboxStore& store, SecretStore& secrets, Clients clients, std::function<long long()> now);
    ~CloudService();
    CloudService(const CloudService&) = delete;
    CloudService& operator=(const CloudService&) = delete;

    // "/api/clouds/accounts", "/api/clouds/cyber" and "/api/clouds/health".
    nlohmann::json accounts_answer() const;
    nlohmann::json cyber_answer() const;
    nlohmann::json health_answer() const;

    // Asks DigitalOcean whether a token is good: {ok, droplets, email} or
    // {ok: false, error}; a provider that does not answer is a 502.
    ApiResult<nlohmann::json> validate(const std::string& token);
    // Checks the token first, refuses a label that exists (in any case),
    // keeps the secrets and asks for the new account's instances at once.
    ApiResult<nlohmann::json> add_account(const NewCloudAccount&);
    // Only accounts added here; their secrets go too.
    ApiResult<void> remove_account(const std::string& label);

    // Asks every account's provider for its instances now.
    void refresh();
    // Refreshes now and then every `period`, on a thread of its own.
    void start_refreshing(std::chrono::seconds period);

    // The cloud instances as VM records, for the fleet list.
    std::vector<nlohmann::json> instance_records() const;

private:
    struct Cached {
        std::vector<CloudInstance> instances;
        std::optional<std::string> error;
    };

    std::vector<CloudAccount> accounts() const;
    void refresh_account(const CloudAccount&);
    CloudProviderClient* client_for(std::string_view provider) const;

    SandboxStore& m_store;
    SecretStore& m_secrets;
    Clients m_clients;
    std::function<long long()> m_now;

    std::mutex m_write_mutex; // held for the whole of an add or a removal
    mutable std::mutex m_cache_mutex; // guards m_cache
    std::map<std::string, Cached, std::less<>> m_cache;

    std::mutex m_wake_mutex; // the refresher's wait; it guards nothing else
    std::condition_variable_any m_wake;
    std::jthread m_refresher; // last: stops before the members it uses go
};

}
