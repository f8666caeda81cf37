#pragma once

#include "secrets/password_manager_cli.h"
#include "secrets/secret_backend.h"

#include <memory>

namespace vellmoor::host_api {

// Secrets as Password items in one vault of the operator's 1Password, titled
// by name and tagged with the scope's label.
std::unique_ptr<SecretBackend> make_password_manager_backend(std::shared_ptr<PasswordManagerCli>);

}
