/*
 * Checks a cloud account's fields as the console submits them, and turns a DigitalOcean droplet's
 * JSON into a VM record for the fleet list. Each *_problem function returns the operator's
 * sentence for the first rule broken, or nothing when the value passes. droplet_record starts from
 * cloud_record_defaults and overwrites what a droplet provides; resource_log_state grades an
 * instance from that record's state and whether its account has an SSH key.
 */
#include "clouds/cloud_rules.h"

#include "core/http.h"

namespace vellmoor::host_api {

namespace {

bool is_label_word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool has_control_char(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Both helpers return the fallback for a missing key and for a wrongly typed value; int_or takes
// only integers, so 2.5 gives the fallback.
std::string text_or(const nlohmann::json& j, const char* key, std::string fallback)
{
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

long long int_or(const nlohmann::json& j, const char* key, long long fallback)
{
    auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<long long>() : fallback;
}

}

std::optional<std::string> label_problem(std::string_view label)
{
    if (label.empty())
        return "label is required";
    if (label.size() > 64)
        return "label is longer than 64 characters";
    // The label names the account's secrets in the keyring, whose names
    // are passed to programs as arguments: no blank, no leading "-".
    if (!is_label_word_char(label.front()))
        return "label starts with a letter or a digit";
    // "prod-1" and "Web.api" pass; "-prod" and ".x" fail on the first character, "my acct" on the
    // blank.
    for (char c : label)
        if (!is_label_word_char(c) && c != '.' && c != '_' && c != '-')
            return "label may hold letters, digits, '.', '_' and '-' only";
    return std::nullopt;
}

std::optional<std::string> token_problem(std::string_view token)
{
    if (token.empty())
        return "token is required";
    if (token.size() > 512)
        return "the token is longer than 512 characters";
    // It goes into a request header: one word of visible ASCII, nothing
    // that could end the header or start another.
    for (char c : token)
        if (c <= 0x20 || c >= 0x7f)
            return "a token is one word of printable characters";
    return std::nullopt;
}

std::optional<std::string> ssh_user_problem(std::string_view user)
{
    if (user.empty() || user.size() > 32)
        return "ssh_user is a login name of 1 to 32 characters";
    auto ok_first = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
    auto ok_rest = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; };
    // "deploy" and "_ci" pass; "Root", "1user" and "ops.team" do not.
    if (!ok_first(user.front()))
        return "ssh_user is a login name: lower-case letters, digits, '_' and '-'";
    for (char c : user.substr(1))
        if (!ok_rest(c))
            return "ssh_user is a login name: lower-case letters, digits, '_' and '-'";
    return std::nullopt;
}

std::optional<std::string> ssh_key_path_problem(std::string_view path)
{
    if (path.size() > 4096)
        return "ssh_key is longer than 4096 characters";
    // An empty path fails here as well.
    if (!path.starts_with("/") && !path.starts_with("~/"))
        return "ssh_key is the path of a key file, starting with / or ~/";
    if (has_control_char(path))
        return "ssh_key holds a control character";
    return std::nullopt;
}

bool same_label(std::string_view a, std::string_view b)
{
    return iequals(a, b);
}

std::string resource_log_state(const CloudInstance& instance, bool ssh_key_present)
{
    auto state = instance.record.find("state");
    // Anything but running is unreachable whatever the provider reported; a running instance with
    // a key but no provider answer gives "pending".
    if (state == instance.record.end() || *state != "running")
        return "unreachable";
    if (!ssh_key_present)
        return "pending";
    return instance.resource_logs.value_or("pending");
}

nlohmann::json cloud_record_defaults()
{
    return {
        { "description", "" },
        { "is_template", false },
        { "category", "application" },
        { "autostart", false },
        { "restart_on_crash", false },
        { "last_reboot_at", nullptr },
        { "last_crash_restart_at", nullptr },
        { "metrics", nullptr },
        { "disk_free", nullptr },
        { "ownership", { { "prod_label", "none" }, { "staging_label", "none" }, { "merge_rule", "manual merge" }, { "smoke_rule", "none" } } },
        { "security_caps", { { "cyber_api_locked", false }, { "bgp_restricted", false } } },
    };
}

nlohmann::json droplet_record(const nlohmann::json& droplet, const std::string& account_label)
{
    using nlohmann::json;
    json r = cloud_record_defaults();
    std::string id;
    if (auto it = droplet.find("id"); it != droplet.end())
        id = it->is_number_integer() ? std::to_string(it->get<long long>()) : (it->is_string() ? it->get<std::string>() : "");
    r["name"] = text_or(droplet, "name", "droplet-" + id);
    r["uuid"] = "digitalocean-" + id;
    r["title"] = r["name"];
    std::string status = text_or(droplet, "status", "");
    // active maps to running, off and archive to shut-off, and every other status to no-state.
    r["state"] = status == "active" ? "running" : (status == "off" || status == "archive") ? "shut-off" : "no-state";
    r["vcpus"] = int_or(droplet, "vcpus", 0);
    r["max_mem_mb"] = int_or(droplet, "memory", 0);
    json ip = nullptr;
    if (auto nets = droplet.find("networks"); nets != droplet.end() && nets->is_object()) {
        // The first public IPv4 address wins; private entries only, or no networks, leave ip null.
        if (auto v4 = nets->find("v4"); v4 != nets->end() && v4->is_array())
            for (auto& n : *v4)
                if (n.is_object() && text_or(n, "type", "") == "public" && n.contains("ip_address") && n["ip_address"].is_string()) {
                    ip = n["ip_address"];
                    break;
                }
    }
    r["ip"] = ip;
    r["uri"] = "digitalocean://" + account_label;
    if (auto image = droplet.find("image"); image != droplet.end() && image->is_object()) {
        std::string distribution = to_lower(text_or(*image, "distribution", ""));
        if (!distribution.empty())
            r["os_id"] = distribution;
        std::string name = text_or(*image, "name", "");
        // The version is the image name up to its first blank, or the whole name when it has none:
        // "22.04 (LTS) x64" gives "22.04". An empty name sets no os_version.
        if (auto blank = name.find(' '); !name.empty())
            r["os_version"] = name.substr(0, blank);
    }
    r["provider"] = "digitalocean";
    r["provider_account"] = account_label;
    if (auto region = droplet.find("region"); region != droplet.end() && region->is_object())
        r["region"] = text_or(*region, "slug", "");
    r["cloud_size"] = text_or(droplet, "size_slug", "");
    r["cloud_url"] = "https://cloud.digitalocean.com/droplets/" + id;
    return r;
}

}
