#include "sandbox/sandbox_cloud_provider.h"

#include "clouds/cloud_rules.h"
#include "core/http.h"

#include <cstdint>

namespace vellmoor::host_api {

namespace {

constexpr std::string_view kTokenPrefix = "dop_v1_";

std::uint32_t fnv1a(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string slug(std::string_view label)
{
    std::string out = to_lower(label);
    for (char& c : out)
        if (c == ' ' || c == '.' || c == '_')
            c = '-';
    return out;
}

CloudInstance generated(const CloudAccount& account, long long n, long long now)
{
    static constexpr const char* kRegions[] = { "fra1", "ams3", "nyc3" };
    const char* region = kRegions[n % 3];
    const std::uint32_t h = fnv1a(account.label);
    nlohmann::json r = cloud_record_defaults();
    std::string name = slug(account.label) + "-" + region + "-" + std::to_string(n + 1);
    r["name"] = name;
    r["uuid"] = "sandbox-" + slug(account.label) + "-" + std::to_string(n + 1);
    r["title"] = name;
    r["description"] = "Droplet of " + account.label + ".";
    // Every third droplet is switched off, so a new account shows both.
    r["state"] = n % 3 == 2 ? "shut-off" : "running";
    r["vcpus"] = 1;
    r["max_mem_mb"] = 1024;
    r["ip"] = n % 3 == 2 ? nlohmann::json(nullptr) : nlohmann::json("203.0.113." + std::to_string(10 + (h + n) % 200));
    r["uri"] = "digitalocean://" + account.label;
    r["os_id"] = "ubuntu";
    r["os_version"] = "24.04";
    r["provider"] = "digitalocean";
    r["provider_account"] = account.label;
    r["region"] = region;
    r["cloud_size"] = "s-1vcpu-1gb";
    r["cloud_url"] = "https://cloud.digitalocean.com/droplets";
    bool settled = now - account.added_at >= 60;
    return CloudInstance { std::move(r), settled ? "streaming" : "pending", n == 0 };
}

}

SandboxCloudProvider::SandboxCloudProvider(const SandboxStore& sandbox, std::function<long long()> now)
    : m_sandbox(sandbox)
    , m_now(std::move(now))
{
}

std::expected<TokenCheck, TokenProblem> SandboxCloudProvider::check_token(const std::string& token)
{
    if (auto problem = token_problem(token))
        return std::unexpected(TokenProblem { TokenProblemKind::Rejected, *problem });
    if (!token.starts_with(kTokenPrefix) || token.size() < kTokenPrefix.size() + 16)
        return std::unexpected(TokenProblem { TokenProblemKind::Rejected, "unauthorized" });
    return TokenCheck { 1 + static_cast<long long>(fnv1a(token) % 3), "operator@fennaworks.net" };
}

std::expected<std::vector<CloudInstance>, std::string> SandboxCloudProvider::instances(const CloudAccount& account, const Secret*)
{
    std::vector<CloudInstance> out;
    auto seeded = m_sandbox.get("cloud_instances");
    if (seeded.is_object() && seeded.contains(account.label) && seeded[account.label].is_array()) {
        for (auto& x : seeded[account.label]) {
            if (!x.is_object())
                continue;
            CloudInstance instance;
            instance.record = cloud_record_defaults();
            for (auto& [key, value] : x.items())
                if (key != "resource_logs" && key != "tailnet")
                    instance.record[key] = value;
            if (auto logs = x.find("resource_logs"); logs != x.end() && logs->is_string())
                instance.resource_logs = logs->get<std::string>();
            instance.tailnet = x.contains("tailnet") && x["tailnet"].is_boolean() && x["tailnet"].get<bool>();
            out.push_back(std::move(instance));
        }
        return out;
    }
    const long long now = m_now();
    for (long long n = 0; n < account.droplets && n < 10; ++n)
        out.push_back(generated(account, n, now));
    return out;
}

}
