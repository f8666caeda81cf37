/*
 * Initialises libsodium once per process, ending the program through panic on failure, and decodes
 * standard Base64 for the minisign parsers.
 */
#include "sodium_init.h"

#include "webshell/panic.h"

#include <sodium.h>

#include <mutex>

namespace vellmoor::updater {

void ensure_sodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            webshell::panic("libsodium could not be initialised");
    });
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text)
{
    ensure_sodium();
    // Three bytes per four characters plus slack: 88 characters get room for 69 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Any text left after the decoded part, such as a trailing space, makes the whole decode fail.
    if (end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

}
