/*
 * Holds the mesh's validation rules, shell quoting, install command building, DNS settings
 * normalization and RFC 3339 time handling. These functions keep no state of their own: each one
 * maps its input straight to a result. install_command relies on shell_quote and
 * is_usable_installer, and the demo mesh uses rfc3339 and parse_rfc3339 to store times and compare
 * them.
 */
#include "mesh/mesh_rules.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vellmoor::host_api {

namespace {

// ASCII only, so an upper-case or non-ASCII letter in a node name is refused.
bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// These helpers return JSON values with a fixed type (string, bool, array of strings), so the
// console always sees the type it expects.
nlohmann::json string_or(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? *it : nlohmann::json("");
}

nlohmann::json bool_or(const nlohmann::json& o, const char* key)
{
    auto it = o.find(key);
    return it != o.end() && it->is_boolean() ? *it : nlohmann::json(false);
}

nlohmann::json strings_of(const nlohmann::json& o, const char* key)
{
    nlohmann::json out = nlohmann::json::array();
    auto it = o.find(key);
    if (it != o.end() && it->is_array())
        for (auto& v : *it)
            if (v.is_string())
                out.push_back(v);
    return out;
}

}

// For example, "db-1" passes, while "-db", "Db" and a 64-character name are refused.
std::optional<std::string> node_name_problem(std::string_view name)
{
    bool ok = !name.empty() && name.size() <= 63 && name.front() != '-' && name.back() != '-'
        && std::all_of(name.begin(), name.end(), [](char c) { return lower_or_digit(c) || c == '-'; });
    if (ok)
        return std::nullopt;
    return "name must be 1 to 63 lower-case letters, digits or dashes, not starting or ending with a dash";
}

// The 20-character limit bounds the id before it goes into a URL or a lookup.
bool is_node_id(std::string_view id)
{
    return !id.empty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_preauth_key(std::string_view key)
{
    return !key.empty() && key.size() <= 200 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

// A word made only of the listed characters is returned bare. Anything else is wrapped in single
// quotes, and each inner quote becomes '\'', so "it's" becomes 'it'\''s'. An empty string becomes
// ''.
std::string shell_quote(std::string_view text)
{
    bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("-_./:=@%+,").find(c) != std::string_view::npos;
    });
    if (plain)
        return std::string(text);
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool is_usable_installer(const ClientInstaller& installer)
{
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    return installer.url.starts_with("https://") && installer.url.size() > 8
        && installer.sha256.size() == 64 && std::all_of(installer.sha256.begin(), installer.sha256.end(), hex);
}

std::string install_command(std::string_view control_url, std::string_view key, const ClientInstaller& installer)
{
    // The join part is always present, and it comes last in the chained form, so it runs only when
    // every earlier step has succeeded.
    std::string join = "sudo tailscale up --login-server=" + shell_quote(control_url) + " --authkey=" + shell_quote(key);
    if (!is_usable_installer(installer))
        return join;
    // The hash is followed by two spaces so that echo produces the "HASH  FILE" line that
    // sha256sum -c reads. If the check fails, the && chain stops before sudo sh.
    return "f=$(mktemp) && curl -fsSL --proto =https " + shell_quote(installer.url) + " -o \"$f\" && echo "
        + shell_quote(installer.sha256 + "  ") + "\"$f\" | sha256sum -c --quiet - && sudo sh \"$f\" && rm -f \"$f\" && " + join;
}

nlohmann::json read_dns_settings(const nlohmann::json& raw)
{
    // A non-object input is read as an empty object, so the result is still complete, with empty
    // strings, false values and empty arrays.
    const nlohmann::json& o = raw.is_object() ? raw : nlohmann::json::object();
    nlohmann::json derp_raw = o.contains("derp") && o["derp"].is_object() ? o["derp"] : nlohmann::json::object();
    nlohmann::json derp {
        { "self_hosted", bool_or(derp_raw, "self_hosted") },
        { "source", string_or(derp_raw, "source") },
    };
    // regions, url and cost are added only when present and non-empty, so their absence itself
    // tells the console they are not set.
    if (auto regions = strings_of(derp_raw, "regions"); !regions.empty())
        derp["regions"] = regions;
    if (auto url = string_or(derp_raw, "url"); !url.get<std::string>().empty())
        derp["url"] = url;
    if (auto cost = derp_raw.find("cost_estimate_usd_per_month"); cost != derp_raw.end() && cost->is_number())
        derp["cost_estimate_usd_per_month"] = *cost;
    return {
        { "base_domain", string_or(o, "base_domain") },
        { "upstream", strings_of(o, "upstream") },
        { "magic_dns", bool_or(o, "magic_dns") },
        { "override_local_dns", bool_or(o, "override_local_dns") },
        { "derp", derp },
    };
}

// Always formats in UTC: 0 gives "1970-01-01T00:00:00Z".
std::string rfc3339(long long unix_seconds)
{
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

std::optional<long long> parse_rfc3339(std::string_view text)
{
    int y, mo, d, h, mi, sec;
    int used = 0;
    std::string copy(text);
    // %n records how many characters were consumed. Requiring 19, the length of
    // "YYYY-MM-DDTHH:MM:SS", refuses short fields such as a one-digit month.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &used) != 6 || used != 19)
        return std::nullopt;
    std::string_view rest = text.substr(19);
    // Fractional seconds are skipped, not rounded, so the result is whole seconds.
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
            rest.remove_prefix(1);
    }
    long long offset = 0;
    if (rest == "Z" || rest == "z") {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        int oh = 0, om = 0;
        if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &oh, &om) != 2)
            return std::nullopt;
        offset = (rest[0] == '+' ? 1 : -1) * (oh * 3600LL + om * 60LL);
    } else {
        return std::nullopt;
    }
    // Each field is range-checked on its own; a second of 60 is let through.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    return static_cast<long long>(::timegm(&tm)) - offset;
}

std::string url_host(std::string_view url)
{
    auto scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    auto end = rest.find_first_of("/?#");
    return std::string(end == std::string_view::npos ? rest : rest.substr(0, end));
}

}
