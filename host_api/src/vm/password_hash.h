#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// A SHA-512 crypt(3) hash ("$6$...") with a fresh random salt: the form
// cloud-init's user-data accepts, so the clear password is never stored.
std::expected<std::string, std::string> hash_password(std::string_view password);

}
