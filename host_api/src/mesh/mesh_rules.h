#pragma once

#include "mesh/mesh_provider.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// Why a peer's new name is refused, or nothing: the mesh names a device by a
// DNS label (1 to 63 lower-case letters, digits or dashes, no dash at
// either end).
std::optional<std::string> node_name_problem(std::string_view);
// A node id is the control server's number: digits only.
bool is_node_id(std::string_view);
// A pre-auth key as the control server writes them.
bool is_preauth_key(std::string_view);

// The one-line command that installs the mesh client on a new device and
// joins it with `key`; every value is quoted for the shell it is pasted in.
// The installer is fetched over HTTPS only into a private file and run only
// when its SHA-256 is the pinned one; nothing downloaded goes straight into
// a shell. Without a usable installer the command only joins.
std::string install_command(std::string_view control_url, std::string_view key, const ClientInstaller&);
// An installer the command may use: an https URL and 64 hex digits.
bool is_usable_installer(const ClientInstaller&);
// `text` as one word for a POSIX shell.
std::string shell_quote(std::string_view text);

// The DNS and relay settings with only the fields the console reads, each of
// its type; missing ones read as empty.
nlohmann::json read_dns_settings(const nlohmann::json&);

// "2026-01-02T03:04:05Z".
std::string rfc3339(long long unix_seconds);

// Seconds since the epoch of an RFC 3339 time ("...Z", "...+02:00",
// fractions allowed); nothing when it is not one.
std::optional<long long> parse_rfc3339(std::string_view);

// The host part of a URL, for messages ("cannot reach mesh.example:8080").
std::string url_host(std::string_view url);

}
