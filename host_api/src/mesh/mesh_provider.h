#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

struct MeshHealth {
    bool available = false; // the control server answers
    std::string url;        // its base URL, empty when none is configured
    std::string endpoint;   // which deployment serves ("on-prem", "aws-failover"); may be empty
};

// Where a new device gets the mesh client's installer, and the SHA-256 it
// must have: the install command runs it only when the download matches.
// Either empty: the command only joins, for a client installed otherwise.
struct ClientInstaller {
    std::string url;    // https only
    std::string sha256; // 64 hex digits
};

struct MeshAuth {
    bool authorized = false; // the admin key is held for this run
    std::string account;     // the 1Password account the key is read from
};

struct UnlockOutcome {
    bool authorized = false;
    std::string reason; // why not, when not
};

struct MeshUser {
    long long id = 0;
    std::string name;
    std::string email;
};

struct MeshNode {
    std::string id; // the control server's id, digits
    std::string name;
    bool online = false;
    std::string user;
    std::string user_email;
    std::string ipv4;
    std::string ipv6;
    std::string created_at; // RFC 3339, empty when unknown
    std::string last_seen;
    std::vector<std::string> tags;
};

struct PreauthKey {
    std::string user;
    long long user_id = 0;
    std::string key;
    bool ephemeral = false;
    bool reusable = false;
    bool used = false;
    std::optional<std::string> expiration; // RFC 3339; none for a key that never expires
};

struct PreauthKeyRequest {
    long long user_id = 0;
    int expiration_hours = 24; // 0: never expires
    bool reusable = false;
    bool ephemeral = false;
};

// Status of the errors that mean "the admin key is not held": the routes
// answer reads with `available: false` and writes with this status.
inline constexpr int kMeshLockedStatus = 403;

// The host's mesh: its control server, or the demo's stand-in. Errors are
// one line for the operator; the control server being down is a 502.
class MeshProvider {
public:
    virtual ~MeshProvider() = default;

    virtual MeshHealth health() = 0;
    virtual ClientInstaller client_installer() = 0;
    virtual MeshAuth auth() = 0;
    // Obtains the admin key for this run of the service.
    virtual UnlockOutcome unlock() = 0;

    virtual ApiResult<std::vector<MeshNode>> nodes() = 0;
    virtual ApiResult<std::vector<MeshUser>> users() = 0;
    // The DNS and relay settings as the console reads them.
    virtual ApiResult<nlohmann::json> dns() = 0;
    // Keys that are neither used nor expired.
    virtual ApiResult<std::vector<PreauthKey>> preauth_keys() = 0;
    virtual ApiResult<PreauthKey> create_preauth_key(const PreauthKeyRequest&) = 0;
    virtual ApiResult<void> expire_preauth_key(long long user_id, const std::string& key) = 0;
    virtual ApiResult<MeshNode> rename_node(const std::string& id, const std::string& name) = 0;
    virtual ApiResult<void> delete_node(const std::string& id) = 0;
};

}
