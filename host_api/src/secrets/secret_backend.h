#pragma once

#include "secrets/secret.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

template<typename T>
using SecretResult = std::expected<T, std::string>;

// Which kind of secret: each page keeps its own, so that a cloud token never
// shows up in the list of credentials. `label` is what the operator sees in
// the keyring's own tools and the password manager's tags.
struct SecretScope {
    std::string id;
    std::string label;
};

// The credentials of the Settings page.
SecretScope credential_scope();

struct BackendState {
    bool installed = false; // the service or its program exists on this host
    bool ready = false;     // it can store and read now (reachable, signed in)
    std::string account;    // where it stores, when it says
    std::string vault;
};

// One place secrets are kept outside the state folder. Errors are one line
// for the operator and never quote a secret.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;

    virtual BackendState state() = 0;
    virtual SecretResult<std::vector<std::string>> names(const SecretScope&) = 0;
    // Replaces a secret stored under the same name.
    virtual SecretResult<void> store(const SecretScope&, std::string_view name, const Secret&, std::string_view notes) = 0;
    // Nothing when no secret has that name.
    virtual SecretResult<std::optional<Secret>> read(const SecretScope&, std::string_view name) = 0;
    // False when no secret had that name.
    virtual SecretResult<bool> remove(const SecretScope&, std::string_view name) = 0;
};

}
