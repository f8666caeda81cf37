#pragma once

#include "webshell/result.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace vellmoor::updater {

// A minisign public key: the Ed25519 key and the 8-byte id that every
// signature made with its secret key carries.
struct MinisignKey {
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 32> public_key {};

    // Reads the key file's text: an untrusted-comment line, then the key
    // line.
    static webshell::Result<MinisignKey> from_file_text(std::string_view text);
    // Reads the build setting: the Base64 of the whole two-line key file.
    static webshell::Result<MinisignKey> from_base64_file(std::string_view base64);
};

}
