#pragma once

#include "secrets/secret_backend.h"

#include <memory>
#include <string>

namespace vellmoor::host_api {

class SandboxStore;

// The demo's stand-in for a keyring or password manager: which names it
// holds is kept in the state folder under `key`, the values only in memory
// for this run, so that nothing secret ever reaches a file.
std::unique_ptr<SecretBackend> make_demo_secret_backend(SandboxStore&, std::string key, BackendState);

}
