/*
 * Keeps the cloud accounts as JSON under one store key, their tokens and SSH key paths in the
 * secret store, and a cache of each account's instances keyed by label. add_account and
 * remove_account change the store and the secrets under m_write_mutex, and remove kept secrets
 * again when a later step of an add fails. refresh_account asks the account's provider client
 * without holding m_cache_mutex and takes that lock only to store the result, so the answers never
 * wait on a provider. Each answer reads the accounts first, then locks the cache and joins each
 * account to its cached entry by label.
 */
#include "clouds/cloud_service.h"

#include "clouds/cloud_rules.h"
#include "core/log_line.h"
#include "sandbox/sandbox_store.h"
#include "secrets/secret_store.h"

#include <algorithm>

namespace vellmoor::host_api {

namespace {

// Every account lives in one array under this key, which accounts() and both store updates read or
// write.
constexpr const char* kStoreKey = "clouds";

// Removing what was never stored is no failure.
ApiResult<void> forget_secret(SecretStore& secrets, const SecretScope& scope, const std::string& label)
{
    auto removed = secrets.remove(scope, label);
    if (!removed && removed.error().status == 404)
        return {};
    return removed;
}

// A key that is present but has another type also gives the fallback, so {"droplets": "3"} reads
// as 0.
template<typename T>
T field_or(const nlohmann::json& j, const char* key, T fallback)
{
    auto it = j.find(key);
    if (it == j.end())
        return fallback;
    if constexpr (std::is_same_v<T, bool>)
        return it->is_boolean() ? it->get<bool>() : fallback;
    else if constexpr (std::is_same_v<T, long long>)
        return it->is_number_integer() ? it->get<long long>() : fallback;
    else
        return it->is_string() ? it->get<std::string>() : fallback;
}

// A missing ssh_user becomes "root", flags false and counts 0; provider and label default to
// empty, which accounts() then skips.
CloudAccount account_from(const nlohmann::json& j)
{
    CloudAccount a;
    a.provider = field_or<std::string>(j, "provider", "");
    a.label = field_or<std::string>(j, "label", "");
    a.ssh_user = field_or<std::string>(j, "ssh_user", "root");
    a.ssh_key_present = field_or(j, "ssh_key_present", false);
    a.managed = field_or(j, "managed", false);
    a.droplets = field_or(j, "droplets", 0LL);
    a.added_at = field_or(j, "added_at", 0LL);
    return a;
}

// Writes the same seven keys account_from reads; no secret is among them.
nlohmann::json account_json(const CloudAccount& a)
{
    return {
        { "provider", a.provider },
        { "label", a.label },
        { "ssh_user", a.ssh_user },
        { "ssh_key_present", a.ssh_key_present },
        { "managed", a.managed },
        { "droplets", a.droplets },
        { "added_at", a.added_at },
    };
}

// A record without "state", or with any other value, is not running.
bool is_running(const CloudInstance& i)
{
    auto state = i.record.find("state");
    return state != i.record.end() && *state == "running";
}

}

// A function-local static is built once, on first call, so every caller gets the same scope
// object.
const SecretScope& cloud_token_scope()
{
    static const SecretScope scope { "cloud-token", "vellmoor-cloud-token" };
    return scope;
}

const SecretScope& cloud_ssh_key_scope()
{
    static const SecretScope scope { "cloud-ssh-key", "vellmoor-cloud-ssh-key" };
    return scope;
}

CloudService::CloudService(SandboxStore& store, SecretStore& secrets, Clients clients, std::function<long long()> now)
    : m_store(store)
    , m_secrets(secrets)
    , m_clients(std::move(clients))
    , m_now(std::move(now))
{
}

// The stop also ends the refresher's wait at once instead of after a full period; m_refresher, the
// last member, is destroyed first and joins the thread.
CloudService::~CloudService()
{
    m_refresher.request_stop();
}

// A state that is not an object with an "accounts" array gives an empty list; entries that are not
// objects or lack a label or provider are skipped rather than failing the list.
std::vector<CloudAccount> CloudService::accounts() const
{
    std::vector<CloudAccount> out;
    auto state = m_store.get(kStoreKey);
    if (!state.is_object() || !state.contains("accounts") || !state["accounts"].is_array())
        return out;
    for (auto& j : state["accounts"]) {
        if (!j.is_object())
            continue;
        CloudAccount a = account_from(j);
        if (!a.label.empty() && !a.provider.empty())
            out.push_back(std::move(a));
    }
    return out;
}

// The transparent comparator lets a string_view look up the map directly; nullptr means no client
// was given for that provider.
CloudProviderClient* CloudService::client_for(std::string_view provider) const
{
    auto it = m_clients.find(provider);
    return it == m_clients.end() ? nullptr : it->second;
}

// providers lists each provider once, in the order first seen: two DigitalOcean accounts give
// ["digitalocean"]. An account with no cache entry yet shows 0 instances and 0 running.
nlohmann::json CloudService::accounts_answer() const
{
    auto list = accounts();
    nlohmann::json providers = nlohmann::json::array();
    nlohmann::json out = nlohmann::json::array();
    std::lock_guard lock(m_cache_mutex);
    for (const CloudAccount& a : list) {
        if (std::find(providers.begin(), providers.end(), a.provider) == providers.end())
            providers.push_back(a.provider);
        long long instances = 0;
        long long running = 0;
        if (auto it = m_cache.find(a.label); it != m_cache.end()) {
            instances = static_cast<long long>(it->second.instances.size());
            running = std::count_if(it->second.instances.begin(), it->second.instances.end(), is_running);
        }
        out.push_back({
            { "provider", a.provider },
            { "label", a.label },
            { "instances", instances },
            { "running", running },
            { "ssh_user", a.ssh_user },
            { "ssh_key_present", a.ssh_key_present },
            { "managed", a.managed },
        });
    }
    return { { "providers", providers }, { "accounts", out } };
}

// Gives one asset per cached instance; an account with no cache entry adds nothing. public_ip is
// set only when the record's ip is a string, region only when it is a non-empty string.
nlohmann::json CloudService::cyber_answer() const
{
    auto list = accounts();
    nlohmann::json assets = nlohmann::json::array();
    std::lock_guard lock(m_cache_mutex);
    for (const CloudAccount& a : list) {
        auto it = m_cache.find(a.label);
        if (it == m_cache.end())
            continue;
        for (const CloudInstance& i : it->second.instances) {
            nlohmann::json asset {
                { "provider", a.provider },
                { "name", i.record.value("name", "") },
                { "account", a.label },
                { "resource_logs", resource_log_state(i, a.ssh_key_present) },
                { "tailnet", i.tailnet },
                { "managed", a.ssh_key_present },
            };
            if (auto ip = i.record.find("ip"); ip != i.record.end() && ip->is_string())
                asset["public_ip"] = *ip;
            if (auto region = i.record.find("region"); region != i.record.end() && region->is_string() && !region->get<std::string>().empty())
                asset["region"] = *region;
            assets.push_back(std::move(asset));
        }
    }
    return { { "assets", assets } };
}

// status is "none" with no accounts, "amber" when any cached account's last refresh failed, else
// "green". A failed refresh caches no instances, so it adds 0 to the counts; an account with no
// cache entry yet does not turn the status amber.
nlohmann::json CloudService::health_answer() const
{
    auto list = accounts();
    long long instances = 0;
    long long running = 0;
    nlohmann::json unreachable = nlohmann::json::array();
    std::lock_guard lock(m_cache_mutex);
    for (const CloudAccount& a : list) {
        auto it = m_cache.find(a.label);
        if (it == m_cache.end())
            continue;
        instances += static_cast<long long>(it->second.instances.size());
        running += std::count_if(it->second.instances.begin(), it->second.instances.end(), is_running);
        if (it->second.error)
            unreachable.push_back(a.label);
    }
    return {
        { "available", !list.empty() },
        { "status", list.empty() ? "none" : (unreachable.empty() ? "green" : "amber") },
        { "accounts", list.size() },
        { "instances", instances },
        { "running", running },
        { "unreachable", unreachable },
    };
}

// A token the provider rejects is an ordinary answer with ok false; only an unreachable provider
// becomes the 502 error.
ApiResult<nlohmann::json> CloudService::validate(const std::string& token)
{
    CloudProviderClient* client = client_for("digitalocean");
    if (!client)
        return api_error(503, "no DigitalOcean client is configured");
    auto check = client->check_token(token);
    if (!check) {
        if (check.error().kind == TokenProblemKind::Unreachable)
            return api_error(502, check.error().message);
        return nlohmann::json { { "ok", false }, { "error", check.error().message } };
    }
    nlohmann::json answer { { "ok", true }, { "droplets", check->droplets } };
    if (check->email)
        answer["email"] = *check->email;
    return answer;
}

// Local checks run first; the duplicate check and the provider's token check run under
// m_write_mutex; then the secrets are kept and only then is the store entry written. Every failure
// after a secret is kept removes the account's secrets again.
ApiResult<nlohmann::json> CloudService::add_account(const NewCloudAccount& request)
{
    if (auto problem = label_problem(request.label))
        return api_error(400, *problem);
    if (auto problem = token_problem(request.token))
        return api_error(400, *problem);
    std::string ssh_user = request.ssh_user.value_or("root");
    if (auto problem = ssh_user_problem(ssh_user))
        return api_error(400, *problem);
    if (request.ssh_key)
        if (auto problem = ssh_key_path_problem(*request.ssh_key))
            return api_error(400, *problem);
    CloudProviderClient* client = client_for("digitalocean");
    if (!client)
        return api_error(503, "no DigitalOcean client is configured");

    // Held through the token check and the first refresh, so adds of "Prod" and "prod" cannot both
    // pass the duplicate check.
    std::lock_guard write(m_write_mutex);
    for (const CloudAccount& a : accounts())
        if (same_label(a.label, request.label))
            return api_error(409, "a cloud account labelled \"" + a.label + "\" already exists");

    // A rejected token is a 400 here, unlike validate, which answers ok false.
    auto check = client->check_token(request.token);
    if (!check) {
        if (check.error().kind == TokenProblemKind::Unreachable)
            return api_error(502, check.error().message);
        return api_error(400, "token rejected: " + check.error().message);
    }

    CloudAccount account;
    account.provider = "digitalocean";
    account.label = request.label;
    account.ssh_user = ssh_user;
    // The account records only whether a key path was given; the path itself goes to the secret
    // store below.
    account.ssh_key_present = request.ssh_key.has_value();
    account.managed = true;
    account.droplets = check->droplets;
    account.added_at = m_now();

    // Errors of this cleanup are ignored so that the original failure is the one returned.
    auto forget = [&] {
        (void)forget_secret(m_secrets, cloud_token_scope(), account.label);
        (void)forget_secret(m_secrets, cloud_ssh_key_scope(), account.label);
    };
    if (auto kept = m_secrets.add(cloud_token_scope(), account.label, Secret(request.token), "DigitalOcean API token of the cloud account " + account.label); !kept)
        return std::unexpected(kept.error());
    if (request.ssh_key) {
        if (auto kept = m_secrets.add(cloud_ssh_key_scope(), account.label, Secret(*request.ssh_key), "SSH key path of the cloud account " + account.label); !kept) {
            forget();
            return std::unexpected(kept.error());
        }
    }
    // A missing or malformed state object or array is recreated before the append, so the first
    // add works on an empty store.
    auto saved = m_store.update(kStoreKey, [&](nlohmann::json& state) {
        if (!state.is_object())
            state = nlohmann::json::object();
        if (!state.contains("accounts") || !state["accounts"].is_array())
            state["accounts"] = nlohmann::json::array();
        state["accounts"].push_back(account_json(account));
    });
    if (!saved) {
        forget();
        return std::unexpected(saved.error());
    }
    log_line("cloud account \"", account.label, "\" added (", account.provider, ")");
    // Runs while m_write_mutex is held, so the answer comes only after the provider was asked; a
    // failed refresh leaves the account added with its error cached.
    refresh_account(account);
    return nlohmann::json { { "label", account.label }, { "droplets", account.droplets } };
}

// Unlike add's duplicate check, the label must match exactly here. Secrets go first, then the
// store entry, then the cache entry.
ApiResult<void> CloudService::remove_account(const std::string& label)
{
    std::lock_guard write(m_write_mutex);
    std::optional<CloudAccount> found;
    for (const CloudAccount& a : accounts())
        if (a.label == label)
            found = a;
    if (!found)
        return api_error(404, "no cloud account labelled \"" + label + "\"");
    if (!found->managed)
        return api_error(409, "\"" + label + "\" is configured on the host, not added here, so it cannot be removed from the console");
    if (auto removed = forget_secret(m_secrets, cloud_token_scope(), label); !removed)
        return removed;
    if (auto removed = forget_secret(m_secrets, cloud_ssh_key_scope(), label); !removed)
        return removed;
    auto saved = m_store.update(kStoreKey, [&](nlohmann::json& state) {
        if (!state.is_object() || !state.contains("accounts") || !state["accounts"].is_array())
            return;
        auto& list = state["accounts"];
        // Erases every entry with this exact label, not only the first.
        for (auto it = list.begin(); it != list.end();) {
            if (it->is_object() && field_or<std::string>(*it, "label", "") == label)
                it = list.erase(it);
            else
                ++it;
        }
    });
    if (!saved)
        return std::unexpected(saved.error());
    {
        std::lock_guard lock(m_cache_mutex);
        m_cache.erase(label);
    }
    log_line("cloud account \"", label, "\" removed");
    return {};
}

// A missing client or a failed call is cached as the error with no instances, which health_answer
// then lists as unreachable.
void CloudService::refresh_account(const CloudAccount& account)
{
    Cached fresh;
    if (CloudProviderClient* client = client_for(account.provider)) {
        // A token that cannot be read is a missing one: the provider's
        // client says so in the account's error.
        auto token = m_secrets.read(cloud_token_scope(), account.label);
        auto found = client->instances(account, token ? &*token : nullptr);
        if (found)
            fresh.instances = std::move(*found);
        else
            fresh.error = found.error();
    } else {
        fresh.error = "no client for " + account.provider;
    }
    // The account may have gone while its provider answered.
    bool still_there = false;
    // Without this check a refresh that overlaps remove_account would bring back a cache entry for
    // an account that no longer exists.
    for (const CloudAccount& a : accounts())
        still_there = still_there || a.label == account.label;
    std::lock_guard lock(m_cache_mutex);
    if (still_there)
        m_cache.insert_or_assign(account.label, std::move(fresh));
}

void CloudService::refresh()
{
    for (const CloudAccount& a : accounts())
        refresh_account(a);
}

// Calling this again assigns a new jthread, which stops and joins the previous one first.
void CloudService::start_refreshing(std::chrono::seconds period)
{
    m_refresher = std::jthread([this, period](std::stop_token stop) {
        while (!stop.stop_requested()) {
            refresh();
            std::unique_lock lock(m_wake_mutex);
            // The predicate is never true, so the wait ends only when period has passed or a stop
            // is requested.
            m_wake.wait_for(lock, stop, period, [] { return false; });
        }
    });
}

// The records are copies, grouped by label in map order; an account whose last refresh failed adds
// none.
std::vector<nlohmann::json> CloudService::instance_records() const
{
    std::vector<nlohmann::json> out;
    std::lock_guard lock(m_cache_mutex);
    for (auto& [label, cached] : m_cache)
        for (auto& i : cached.instances)
            out.push_back(i.record);
    return out;
}

}
