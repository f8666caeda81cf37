#pragma once

#include "secrets/secret_backend.h"

#include <memory>

namespace vellmoor::host_api {

// The operator's keyring through the Secret Service API on the session bus
// (GNOME Keyring, browsable in Seahorse). Items are labelled
// "<scope label>: <name>" and found by their scope and name attributes.
std::unique_ptr<SecretBackend> make_keyring_backend();

}
