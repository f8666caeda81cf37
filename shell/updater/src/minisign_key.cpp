/*
 * Reads a minisign public key: two lines, the first an untrusted comment, the second Base64 of 42
 * bytes holding the algorithm tag "Ed", an 8-byte key id and a 32-byte Ed25519 key.
 * from_base64_file accepts the same text wrapped in one more layer of Base64.
 */
#include "vellmoor/updater/minisign_key.h"

#include "minisign_lines.h"
#include "sodium_init.h"

#include <algorithm>
#include <string>

namespace vellmoor::updater {

namespace {

constexpr std::string_view kUntrustedComment = "untrusted comment:";
// The key line: the algorithm "Ed", the key id, the Ed25519 key.
constexpr std::size_t kKeyLineBytes = 2 + 8 + 32;

}

webshell::Result<MinisignKey> MinisignKey::from_file_text(std::string_view text)
{
    auto lines = minisign_lines(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedComment))
        return webshell::fail("The update public key is not a minisign public key");
    auto bytes = decode_base64(lines[1]);
    // A Base64 error, any other length or any other tag all give the same message.
    if (!bytes || bytes->size() != kKeyLineBytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return webshell::fail("The update public key is not a minisign public key");
    MinisignKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.public_key.begin());
    return key;
}

webshell::Result<MinisignKey> MinisignKey::from_base64_file(std::string_view base64)
{
    auto file = decode_base64(base64);
    if (!file)
        return webshell::fail("The update public key is not Base64");
    return from_file_text(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
}

}
