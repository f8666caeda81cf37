#pragma once

#include "vellmoor/updater/minisign_key.h"
#include "webshell/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellmoor::updater {

// A signature file as the minisign tool writes it: an untrusted comment, the
// signature line, the trusted comment, and the global signature over the
// signature and the trusted comment.
struct MinisignSignature {
    enum class Form {
        // "ED": Ed25519 over the BLAKE2b-512 hash of the file.
        Prehashed,
        // "Ed": Ed25519 over the file itself.
        Legacy,
    };

    Form form = Form::Prehashed;
    std::array<std::uint8_t, 8> key_id {};
    std::array<std::uint8_t, 64> signature {};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature {};

    static webshell::Result<MinisignSignature> parse(std::string_view text);

    // Whether `data` is what `key` signed, trusted comment included. Every
    // refusal is a display text; none is more telling than it needs to be.
    webshell::Status verify(const MinisignKey& key, std::span<const std::uint8_t> data) const;
};

// Parses `signature_text` and verifies `data` against `key`.
webshell::Status verify_minisign(const MinisignKey& key, std::string_view signature_text, std::span<const std::uint8_t> data);

}
