/*
 * Turns the program's arguments into Options, and supplies the help, version and default-directory
 * texts. parse_command_line walks the arguments once, taking "--flag value" and "--flag=value",
 * and returns at the first bad one with a one-line message; --help and --version end the walk at
 * once. After the walk it checks combinations: --demo against --libvirt-uri, --demo-extra-domains
 * without --demo, and a non-loopback address without --allow-remote.
 */
#include "cli/options.h"

#include <arpa/inet.h>

#include <charconv>

namespace vellmoor::host_api {

namespace {

// The whole text must be a decimal number in [min, max]: from_chars stops at the first non-digit,
// so "60s" leaves characters over and fails, as do "+5", " 5" and values beyond int's range.
std::expected<int, std::string> parse_int(std::string_view flag, std::string_view text, int min, int max)
{
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc {} || end != text.data() + text.size() || value < min || value > max)
        return std::unexpected(std::string(flag) + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ", not \"" + std::string(text) + "\"");
    return value;
}

std::expected<void, std::string> parse_listen(std::string_view text, Options& options)
{
    std::string_view host;
    std::string_view port;
    // IPv6 needs brackets because its address holds colons: "[::1]:8765" splits into "::1" and
    // "8765". Without brackets exactly one colon is allowed, so "::1:8765" is refused.
    if (text.starts_with("[")) {
        auto close = text.find("]:");
        if (close == std::string_view::npos)
            return std::unexpected("--listen wants [address]:port for IPv6, not \"" + std::string(text) + "\"");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon)
            return std::unexpected("--listen wants address:port, not \"" + std::string(text) + "\"");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Port 0 is accepted and leaves the choice of port to the system.
    auto number = parse_int("--listen port", port, 0, 65535);
    if (!number)
        return std::unexpected(number.error());
    // localhost is the only name accepted; every other host must parse as a numeric IPv4 or IPv6
    // address.
    if (host == "localhost")
        host = "127.0.0.1";
    // Sixteen bytes hold either address family; the buffer only serves the test.
    unsigned char buffer[16];
    if (inet_pton(AF_INET, std::string(host).c_str(), buffer) != 1 && inet_pton(AF_INET6, std::string(host).c_str(), buffer) != 1)
        return std::unexpected("--listen wants a numeric address or localhost, not \"" + std::string(host) + "\"");
    options.listen_host = std::string(host);
    options.listen_port = static_cast<std::uint16_t>(*number);
    return {};
}

}

bool is_loopback_address(std::string_view host)
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

std::expected<CommandLine, std::string> parse_command_line(std::span<const std::string_view> args)
{
    CommandLine result;
    Options& o = result.options;
    bool uri_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view flag = arg;
        std::string_view inline_value;
        bool has_inline = false;
        // Only "--" arguments may carry "=value", split at the first "="; "-h" and "-V" are
        // matched as whole words.
        if (arg.starts_with("--")) {
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                flag = arg.substr(0, eq);
                inline_value = arg.substr(eq + 1);
                has_inline = true;
            }
        }
        // Takes the inline value or consumes the next argument, advancing i so the loop does not
        // read it again as a flag; a flag at the very end is an error.
        auto value = [&]() -> std::expected<std::string_view, std::string> {
            if (has_inline)
                return inline_value;
            if (i + 1 >= args.size())
                return std::unexpected(std::string(flag) + " needs a value");
            return args[++i];
        };
        auto no_value = [&]() -> std::expected<void, std::string> {
            if (has_inline)
                return std::unexpected(std::string(flag) + " takes no value");
            return {};
        };

        // Returns at once: later arguments are not read and the combination checks below are
        // skipped, though an error in an earlier argument has already been returned.
        if (flag == "--help" || flag == "-h") {
            result.action = CliAction::Help;
            return result;
        }
        if (flag == "--version" || flag == "-V") {
            result.action = CliAction::Version;
            return result;
        }
        if (flag == "--listen") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (auto ok = parse_listen(*v, o); !ok)
                return std::unexpected(ok.error());
        } else if (flag == "--allow-remote") {
            if (auto ok = no_value(); !ok)
                return std::unexpected(ok.error());
            o.allow_remote = true;
        } else if (flag == "--libvirt-uri") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (v->empty())
                return std::unexpected("--libvirt-uri must not be empty");
            // The first one replaces the default pair; more are added.
            if (!uri_given)
                o.libvirt_uris.clear();
            o.libvirt_uris.emplace_back(*v);
            uri_given = true;
        } else if (flag == "--demo") {
            if (auto ok = no_value(); !ok)
                return std::unexpected(ok.error());
            o.demo = true;
        } else if (flag == "--state-dir") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (v->empty())
                return std::unexpected("--state-dir must not be empty");
            o.state_dir = std::filesystem::path(std::string(*v));
        } else if (flag == "--sample-interval") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            // Accepts 1 to 3600 seconds; --demo-extra-domains below accepts 0 to 5000.
            auto n = parse_int(flag, *v, 1, 3600);
            if (!n)
                return std::unexpected(n.error());
            o.sample_interval_s = *n;
        } else if (flag == "--demo-extra-domains") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            auto n = parse_int(flag, *v, 0, 5000);
            if (!n)
                return std::unexpected(n.error());
            o.demo_extra_domains = *n;
        } else if (flag == "--expected-plugged") {
            auto v = value();
            if (!v)
                return std::unexpected(v.error());
            if (*v == "yes")
                o.power_expectation = PowerExpectation::StaysPlugged;
            else if (*v == "no")
                o.power_expectation = PowerExpectation::MayRunOnBattery;
            else
                return std::unexpected("--expected-plugged wants yes or no, not \"" + std::string(*v) + "\"");
        } else {
            return std::unexpected("unknown argument \"" + std::string(arg) + "\" (see --help)");
        }
    }
    // These checks need the whole line, since the flags may come in any order.
    if (o.demo && uri_given)
        return std::unexpected("--demo runs its own in-process hypervisor; leave out --libvirt-uri");
    if (o.demo_extra_domains > 0 && !o.demo)
        return std::unexpected("--demo-extra-domains only works with --demo");
    // Applies to the default listen_host as well as to one set by --listen.
    if (!o.allow_remote && !is_loopback_address(o.listen_host))
        return std::unexpected("refusing to listen on non-loopback address " + o.listen_host + " without --allow-remote");
    return result;
}

std::string usage_text()
{
    return R"(Usage: ambrel-onprem-host-api [options]

Serves the Vellmoor console and its host API, and manages the host's VMs
through libvirt.

Options:
  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8765; port 0 picks
                          a free port). Non-loopback addresses need
                          --allow-remote.
  --allow-remote          allow a non-loopback --listen address
  --libvirt-uri URI       libvirt connection; repeat for more, the first is
                          the main one (default qemu:///system, and
                          qemu:///session while it is reachable)
  --demo                  run on a built-in demo fleet with an in-process
                          hypervisor; nothing on the host is touched
  --state-dir DIR         metrics, and the demo's state and preferences
                          (default $XDG_STATE_HOME/ambrel-onprem-host-api)
  --sample-interval SEC   seconds between metric samples (default 60)
  --demo-extra-domains N  add N generated domains to the demo fleet (load tests)
  --expected-plugged yes|no
                          whether the host should stay on mains power (default
                          yes): with yes, running on battery is an alert
  --help                  show this text
  --version               show the version

Settings of a real host live in $XDG_CONFIG_HOME/vellmoor (~/.config/vellmoor):
  prefs.json              the memory policy, written by the API
  host-api.json           the mesh control server and 1Password, for example
                          {"mesh": {"url": "https://mesh.example:8080",
                                    "endpoint": "on-prem",
                                    "admin_key_ref": "op://Infra/Mesh/credential",
                                    "dns": {"base_domain": "ts.example"},
                                    "client_installer": {"url": "https://...",
                                                         "sha256": "<64 hex>"}},
                           "onepassword": {"account": "my", "vault": "Vellmoor"}}
)";
}

std::string version_text()
{
    return std::string("ambrel-onprem-host-api ") + HOST_API_VERSION + "\n";
}

// The XDG variable counts only when set, non-empty and absolute; otherwise $HOME/.local/state, and
// with no HOME, /tmp. XDG_STATE_HOME="state" with HOME="/home/u" gives
// "/home/u/.local/state/ambrel-onprem-host-api".
std::filesystem::path default_state_dir(bool demo, const char* xdg_state_home, const char* home)
{
    std::filesystem::path base;
    if (xdg_state_home && *xdg_state_home && std::filesystem::path(xdg_state_home).is_absolute())
        base = xdg_state_home;
    else if (home && *home)
        base = std::filesystem::path(home) / ".local" / "state";
    else
        base = "/tmp";
    return base / (demo ? "ambrel-onprem-host-api-demo" : "ambrel-onprem-host-api");
}

// The same fallbacks as default_state_dir, with $HOME/.config in the middle and one folder for
// demo and real runs alike.
std::filesystem::path default_config_dir(const char* xdg_config_home, const char* home)
{
    std::filesystem::path base;
    if (xdg_config_home && *xdg_config_home && std::filesystem::path(xdg_config_home).is_absolute())
        base = xdg_config_home;
    else if (home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = "/tmp";
    return base / "vellmoor";
}

}
