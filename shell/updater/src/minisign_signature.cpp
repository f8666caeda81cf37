/*
 * Parses and checks minisign signature files. parse takes four lines and decodes the signature
 * line into algorithm, key id and Ed25519 signature, then the trusted comment and its global
 * signature. verify checks the key id, then the signature over the data (or over its BLAKE2b-512
 * hash for the "ED" form), and finally the global signature over signature and comment.
 * verify_minisign runs both steps.
 */
#include "vellmoor/updater/minisign_signature.h"

#include "minisign_lines.h"
#include "sodium_init.h"

#include <sodium.h>

#include <algorithm>

namespace vellmoor::updater {

namespace {

constexpr std::string_view kUntrustedComment = "untrusted comment:";
constexpr std::string_view kTrustedComment = "trusted comment: ";
// The signature line: the algorithm, the key id, the Ed25519 signature.
constexpr std::size_t kSignatureLineBytes = 2 + 8 + 64;
constexpr std::string_view kNotMinisign = "The update's signature is not a minisign signature";

// Detached Ed25519 check through libsodium; true only when it returns 0.
bool ed25519_verifies(const std::array<std::uint8_t, 64>& signature, std::span<const std::uint8_t> message, const MinisignKey& key)
{
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.public_key.data()) == 0;
}

}

webshell::Result<MinisignSignature> MinisignSignature::parse(std::string_view text)
{
    auto lines = minisign_lines(text);
    // Expected order: untrusted comment, signature, trusted comment, global signature. Trailing
    // blank lines were already dropped by minisign_lines.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedComment) || !lines[2].starts_with(kTrustedComment))
        return webshell::fail(std::string(kNotMinisign));
    auto line = decode_base64(lines[1]);
    auto global = decode_base64(lines[3]);
    // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature.
    if (!line || line->size() != kSignatureLineBytes || !global || global->size() != 64)
        return webshell::fail(std::string(kNotMinisign));

    MinisignSignature parsed;
    if ((*line)[0] == 'E' && (*line)[1] == 'D')
        parsed.form = Form::Prehashed;
    else if ((*line)[0] == 'E' && (*line)[1] == 'd')
        parsed.form = Form::Legacy;
    else
        return webshell::fail("The update's signature uses an algorithm this copy of Vellmoor does not know");
    std::copy_n(line->begin() + 2, 8, parsed.key_id.begin());
    std::copy_n(line->begin() + 10, 64, parsed.signature.begin());
    // The "trusted comment: " prefix is dropped; the global check in verify appends exactly this
    // remaining text.
    parsed.trusted_comment = std::string(lines[2].substr(kTrustedComment.size()));
    std::copy_n(global->begin(), 64, parsed.global_signature.begin());
    return parsed;
}

webshell::Status MinisignSignature::verify(const MinisignKey& key, std::span<const std::uint8_t> data) const
{
    // The libsodium calls below need the library initialised.
    ensure_sodium();
    // A key id mismatch is reported apart from a bad signature, before any hashing.
    if (key_id != key.key_id)
        return webshell::fail("The update is signed with a key this copy of Vellmoor does not trust");

    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash {};
    std::span<const std::uint8_t> signed_bytes = data;
    // "ED" signatures cover the BLAKE2b-512 hash of the data, and "Ed" ones cover the data itself.
    if (form == Form::Prehashed) {
        static_assert(crypto_generichash_BYTES_MAX == 64, "the prehashed form signs a BLAKE2b-512 hash");
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        signed_bytes = hash;
    }
    if (!ed25519_verifies(signature, signed_bytes, key))
        return webshell::fail("The update's signature does not match its package");

    // The trusted comment is only trustworthy once the global signature,
    // over the file's signature and the comment, verifies too.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    if (!ed25519_verifies(global_signature, global_message, key))
        return webshell::fail("The update's signature has a trusted comment that was not signed");
    return {};
}

webshell::Status verify_minisign(const MinisignKey& key, std::string_view signature_text, std::span<const std::uint8_t> data)
{
    auto signature = MinisignSignature::parse(signature_text);
    if (!signature)
        return std::unexpected(signature.error());
    // Parse errors are passed on unchanged.
    return signature->verify(key, data);
}

}
