#pragma once

#include "core/api_error.h"
#include "secrets/secret_backend.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

struct StoredSecret {
    std::string name;
    bool in_keyring = false;
    bool in_password_manager = false;
};

struct SecretStoreStatus {
    BackendState keyring;
    BackendState password_manager;
};

// What adding a secret did in each place: "stored", "not available" or
// "failed: <why>".
struct AddOutcome {
    std::string name;
    std::string keyring;
    std::string password_manager;
};

// The secrets of the host: kept in the operator's keyring and in the password
// manager, whichever of them is usable, and nowhere else. Answers say by name
// where a secret is, never what it is; only read() hands a value out, to the
// code that needs it (a cloud token for its API, a console password).
//
//   SecretStore& s = *services.secrets;
//   SecretScope tokens { "cloud-token", "vellmoor-cloud-token" };
//   s.add(tokens, "do-main", Secret(std::move(typed)), "");
//   if (auto token = s.read(tokens, "do-main")) use(token->reveal());
//
// Every call is safe from any thread.
class SecretStore {
public:
    // Either backend may be missing (a host without the password manager).
    SecretStore(std::unique_ptr<SecretBackend> keyring, std::unique_ptr<SecretBackend> password_manager);

    SecretStoreStatus status();
    // Sorted by name; a backend that cannot list leaves its column false.
    std::vector<StoredSecret> list(const SecretScope&);
    // Stores in every usable place; 503 when none is usable, 502 when every
    // usable one failed.
    ApiResult<AddOutcome> add(const SecretScope&, std::string_view name, const Secret&, std::string_view notes);
    // The keyring's copy first, else the password manager's; 404 when
    // neither holds it.
    ApiResult<Secret> read(const SecretScope&, std::string_view name);
    // Removes it from both; 404 when neither held it.
    ApiResult<void> remove(const SecretScope&, std::string_view name);

private:
    std::unique_ptr<SecretBackend> m_keyring;
    std::unique_ptr<SecretBackend> m_password_manager;
};

// Why a name is refused, or nothing: 1 to 128 letters, digits, ".", "_" or
// "-", starting with a letter or a digit (a name is passed to programs as
// an argument, where a leading "-" would read as an option).
std::optional<std::string> secret_name_problem(std::string_view name);

inline constexpr std::size_t kSecretMaxBytes = 8192;
inline constexpr std::size_t kSecretNotesMaxBytes = 1024;

}
