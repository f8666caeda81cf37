#include "vm/password_hash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace vellmoor::host_api {

std::expected<std::string, std::string> hash_password(std::string_view password)
{
    if (password.find('\0') != std::string_view::npos)
        return std::unexpected("password contains a NUL character");
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // No random bytes given: libxcrypt takes them from the kernel.
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        return std::unexpected("cannot make a password salt");
    auto data = std::make_unique<crypt_data>();
    std::string phrase(password);
    const char* hashed = crypt_r(phrase.c_str(), salt, data.get());
    std::string out = hashed && hashed[0] != '*' ? std::string(hashed) : std::string();
    // The clear text does not outlive this call in our buffers.
    std::memset(phrase.data(), 0, phrase.size());
    std::memset(data.get(), 0, sizeof(crypt_data));
    if (out.empty())
        return std::unexpected("cannot hash the password");
    return out;
}

}
