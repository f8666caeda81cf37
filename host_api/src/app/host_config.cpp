/*
 * Reads the operator's host-api.json into a HostConfig, section by section: mesh, security,
 * onepassword, telemetry and alerts. Each value is checked on its own; one that fails is logged
 * with the file's name and left at the struct's default while the rest still load. A missing file
 * yields the defaults without a log line; text that is not a JSON object is logged once and also
 * yields the defaults.
 */
#include "app/host_config.h"

#include "app/file_util.h"
#include "core/log_line.h"
#include "mesh/mesh_rules.h"

namespace vellmoor::host_api {

namespace {

// Returns "" both for a missing key and for a non-string value, so callers treat absent and
// wrong-typed alike.
std::string text_of(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An account or vault name is passed to the tool as one argument; a leading
// "-" would read as an option.
bool plain_argument(const std::string& s)
{
    // Besides a leading "-", a newline or more than 200 characters refuses the value: "-x" and ""
    // fail, "Vellmoor" passes.
    return !s.empty() && s.front() != '-' && s.size() <= 200 && s.find('\n') == std::string::npos;
}

// A service's address: http or https, with a host and without a user or
// password in it.
bool usable_service_url(const std::string& url)
{
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos)
        return false;
    std::string scheme = url.substr(0, scheme_end);
    std::string authority = url.substr(scheme_end + 3, url.find('/', scheme_end + 3) - scheme_end - 3);
    return (scheme == "http" || scheme == "https") && !authority.empty() && authority.find('@') == std::string::npos;
}

}

HostConfig read_host_config(const std::filesystem::path& file)
{
    HostConfig config;
    auto text = read_file(file);
    if (!text)
        return config;
    // With exceptions off, malformed JSON comes back as a discarded value, which is not an object
    // and so takes the log branch below.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_object()) {
        log_line(file.string(), " is not a JSON object; no mesh and the default 1Password vault");
        return config;
    }
    // Returns a copy of the named section, or an empty object when it is missing or not an object,
    // so every later lookup in it simply finds nothing.
    auto section = [&](const char* key) {
        auto it = j.find(key);
        return it != j.end() && it->is_object() ? *it : nlohmann::json::object();
    };

    auto mesh = section("mesh");
    std::string url = text_of(mesh, "url");
    auto scheme_end = url.find("://");
    std::string scheme = scheme_end == std::string::npos ? std::string() : url.substr(0, scheme_end);
    std::string authority = scheme_end == std::string::npos ? std::string() : url.substr(scheme_end + 3, url.find('/', scheme_end + 3) - scheme_end - 3);
    // An empty or absent url is not a mistake and quietly leaves the mesh unset.
    if (url.empty()) {
    } else if ((scheme != "http" && scheme != "https") || authority.empty()) {
        log_line(file.string(), ": mesh.url must be an http or https URL; the mesh is left out");
    } else if (authority.find('@') != std::string::npos) {
        // The admin key is the only credential the control server gets.
        log_line(file.string(), ": mesh.url must not hold a user or password; the mesh is left out");
    } else {
        config.mesh.url = url;
    }
    // endpoint is copied as given; an empty admin_key_ref passes through as empty.
    config.mesh.endpoint = text_of(mesh, "endpoint");
    std::string ref = text_of(mesh, "admin_key_ref");
    if (!ref.empty() && !ref.starts_with("op://"))
        log_line(file.string(), ": mesh.admin_key_ref must be a 1Password secret reference (op://...); it is left out");
    else
        config.mesh.admin_key_ref = ref;
    if (auto dns = mesh.find("dns"); dns != mesh.end() && dns->is_object())
        config.mesh.dns = *dns;
    if (auto installer = mesh.find("client_installer"); installer != mesh.end() && installer->is_object()) {
        ClientInstaller pinned { text_of(*installer, "url"), text_of(*installer, "sha256") };
        // A client_installer that is_usable_installer rejects is logged and dropped, leaving the
        // installer at its default.
        if (is_usable_installer(pinned))
            config.mesh.installer = pinned;
        else
            log_line(file.string(), ": mesh.client_installer needs an https url and the installer's sha256 (64 hex digits); the install command only joins");
    }

    std::string agent = text_of(section("security"), "agent_url");
    auto agent_scheme_end = agent.find("://");
    std::string agent_authority = agent_scheme_end == std::string::npos ? std::string() : agent.substr(agent_scheme_end + 3, agent.find('/', agent_scheme_end + 3) - agent_scheme_end - 3);
    // The same rules as mesh.url, with the scheme tested by prefix: an empty value is silent,
    // while a missing host or a user part logs and keeps the default.
    if (agent.empty()) {
    } else if ((!agent.starts_with("http://") && !agent.starts_with("https://")) || agent_authority.empty()) {
        log_line(file.string(), ": security.agent_url must be an http or https URL; the sandbox answers for the cameras");
    } else if (agent_authority.find('@') != std::string::npos) {
        log_line(file.string(), ": security.agent_url must not hold a user or password; the sandbox answers for the cameras");
    } else {
        config.security.agent_url = agent;
    }

    auto op = section("onepassword");
    // Each pair names a key and the field it fills; an empty or absent value keeps the field's
    // default.
    for (auto [key, into] : { std::pair { "account", &config.password_manager.account }, std::pair { "vault", &config.password_manager.vault } }) {
        std::string value = text_of(op, key);
        if (value.empty())
            continue;
        if (plain_argument(value))
            *into = value;
        else
            log_line(file.string(), ": onepassword.", key, " must not start with \"-\"; using the default");
    }

    auto telemetry = section("telemetry");
    if (std::string store_url = text_of(telemetry, "log_store_url"); !store_url.empty()) {
        if (usable_service_url(store_url))
            config.log_store.url = store_url;
        else
            log_line(file.string(), ": telemetry.log_store_url must be an http or https URL without a user or password; the log store is left out");
    }
    // Non-string entries in collectors are skipped one by one; the rest of the list is kept.
    if (auto collectors = telemetry.find("collectors"); collectors != telemetry.end() && collectors->is_array())
        for (auto& name : *collectors)
            if (name.is_string())
                config.log_store.collectors.push_back(name.get<std::string>());
    // Any JSON number is taken, without a range check.
    if (auto pct = telemetry.find("disk_alarm_pct"); pct != telemetry.end() && pct->is_number())
        config.log_store.disk_alarm_pct = pct->get<double>();

    if (std::string agent_url = text_of(section("alerts"), "agent_url"); !agent_url.empty()) {
        if (usable_service_url(agent_url))
            config.alerts_agent_url = agent_url;
        else
            log_line(file.string(), ": alerts.agent_url must be an http or https URL without a user or password; the alerts agent is left out");
    }
    return config;
}

}
