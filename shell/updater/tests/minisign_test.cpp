/*
 * Checks minisign key parsing and signature verification against signatures made by the minisign
 * tool itself. A suite-wide fixture makes two key pairs and signs one package once, in both the
 * prehashed and the legacy form. Each test then reads those shared strings, feeding them in
 * unchanged or doctoring one line with the helpers below. Every refusal is judged by its exact
 * text, so a case refused by the wrong check still fails.
 */
#include "fixtures.h"
#include "vellmoor/updater/minisign_key.h"
#include "vellmoor/updater/minisign_signature.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <functional>

using namespace vellmoor::updater;
using namespace vellmoor::updater::test_support;
using Form = MinisignSignature::Form;

namespace {

// Views the string's bytes without copying; the span is valid only while `text` lives, which holds
// here because each call uses it within the same expression.
std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

std::string base64(const std::vector<std::uint8_t>& bytes)
{
    // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, so the
    // buffer is one longer than the text; the resize below drops that NUL.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::vector<std::uint8_t> unbase64(const std::string& text)
{
    // Decoded bytes are always fewer than the characters, so the text's length is enough room;
    // `length` then tells how many were written.
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(length);
    return bytes;
}

// The signature file's lines, to doctor one of them.
std::vector<std::string> lines_of(const std::string& signature)
{
    // Splits on '\n' without keeping it and without an empty last piece: "a\nb\n" gives {"a",
    // "b"}, and text without a final newline still keeps its last line.
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < signature.size()) {
        auto end = signature.find('\n', at);
        lines.push_back(signature.substr(at, end - at));
        // When no newline is left, the substring already ran to the end, so jumping there ends the
        // loop.
        at = end == std::string::npos ? signature.size() : end + 1;
    }
    return lines;
}

std::string join(const std::vector<std::string>& lines)
{
    // Ends every line, the last one too, so join(lines_of(s)) gives back exactly s for a signature
    // ending in a newline.
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

// The signatures of one package, made once for the whole suite: by the
// trusted key in both forms, and by another key.
class MinisignFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Static, so the minisign tool runs once for the whole suite rather than once per test;
        // the package is over 100000 bytes, so a flip at 5000 and a cut at 4096 both land inside
        // it.
        s_folder = new ScratchFolder();
        s_trusted = new KeyPair(KeyPair::make(s_folder->path(), "trusted"));
        s_other = new KeyPair(KeyPair::make(s_folder->path(), "other"));
        s_package = "a package\n" + std::string(100000, 'x');
        write_file(*s_folder / "package.tar.gz", s_package);
        s_prehashed = s_trusted->sign(*s_folder / "package.tar.gz", Form::Prehashed, "timestamp:1 file:package.tar.gz");
        s_legacy = s_trusted->sign(*s_folder / "package.tar.gz", Form::Legacy, "timestamp:1 file:package.tar.gz");
        s_by_other = s_other->sign(*s_folder / "package.tar.gz", Form::Prehashed);
    }

    static void TearDownTestSuite()
    {
        // Deletes in reverse order of creation; the folder goes last, after the key pairs that
        // name files inside it.
        delete s_other;
        delete s_trusted;
        delete s_folder;
    }

    // Dereferences without checking; TheKeyIsReadFromTheBuildSettingsForm asserts that this very
    // setting parses.
    static MinisignKey trusted_key() { return *MinisignKey::from_base64_file(s_trusted->public_base64); }

    static inline ScratchFolder* s_folder = nullptr;
    static inline KeyPair* s_trusted = nullptr;
    static inline KeyPair* s_other = nullptr;
    static inline std::string s_package;
    static inline std::string s_prehashed;
    static inline std::string s_legacy;
    static inline std::string s_by_other;
};

TEST_F(MinisignFixture, TheKeyIsReadFromTheBuildSettingsForm)
{
    EXPECT_EQ(s_trusted->public_base64.size(), 152u);
    auto key = MinisignKey::from_base64_file(s_trusted->public_base64);
    ASSERT_TRUE(key) << key.error().text;
    // The base64 setting and the public key file's own text must give the same key id and the same
    // key.
    auto from_text = MinisignKey::from_file_text(read_file(s_trusted->public_file));
    ASSERT_TRUE(from_text);
    EXPECT_EQ(key->key_id, from_text->key_id);
    EXPECT_EQ(key->public_key, from_text->public_key);

    const std::string refused[] = {
        "",
        "not base64!",
        base64({ 'x' }),
        // Only the key line, without its comment line.
        [] {
            // Drops everything up to the first newline, the comment line, and keeps the key line;
            // the setting must hold the whole file, so this one is refused.
            std::string file = read_file(s_trusted->public_file);
            std::string line = file.substr(file.find('\n') + 1);
            return base64({ line.begin(), line.end() });
        }(),
    };
    for (const auto& setting : refused)
        EXPECT_FALSE(MinisignKey::from_base64_file(setting)) << setting;
}

TEST_F(MinisignFixture, SignaturesAndTheirRefusals)
{
    // Writes the trusted key's id over the other key's id, which follows the two algorithm bytes
    // of the decoded signature line; verification then passes the key-id check and fails only on
    // the signature itself.
    auto with_key_id_of = [](const std::string& signature, const MinisignKey& key) {
        auto lines = lines_of(signature);
        auto line = unbase64(lines[1]);
        std::copy(key.key_id.begin(), key.key_id.end(), line.begin() + 2);
        lines[1] = base64(line);
        return join(lines);
    };
    // Replaces the trusted comment line; the global signature still covers the original comment,
    // so the verifier must notice the change.
    auto with_trusted_comment = [](const std::string& signature, const std::string& comment) {
        auto lines = lines_of(signature);
        lines[2] = "trusted comment: " + comment;
        return join(lines);
    };
    std::string flipped = s_package;
    // Flips the low bit of a single byte well inside the package.
    flipped[5000] ^= 0x01;

    const std::string kMismatch = "The update's signature does not match its package";
    struct Case {
        const char* name;
        std::string signature;
        std::string package;
        std::string refusal; // empty: verifies
    };
    // An empty refusal means the case must verify; the CRLF case inserts '\r' before every '\n'
    // and still has to verify, and "no global signature" drops the last line.
    const Case cases[] = {
        { "prehashed ED form", s_prehashed, s_package, "" },
        { "legacy Ed form", s_legacy, s_package, "" },
        { "CRLF line ends", [] { auto text = join(lines_of(s_prehashed)); std::string crlf; for (char c : text) { if (c == '\n') crlf += '\r'; crlf += c; } return crlf; }(), s_package, "" },
        { "flipped byte, ED", s_prehashed, flipped, kMismatch },
        { "flipped byte, Ed", s_legacy, flipped, kMismatch },
        { "truncated package, ED", s_prehashed, s_package.substr(0, s_package.size() - 1), kMismatch },
        { "truncated package, Ed", s_legacy, s_package.substr(0, 4096), kMismatch },
        { "empty package", s_prehashed, "", kMismatch },
        { "wrong key id", s_by_other, s_package, "The update is signed with a key this copy of Vellmoor does not trust" },
        { "other key, trusted key id", with_key_id_of(s_by_other, trusted_key()), s_package, kMismatch },
        { "forged trusted comment, ED", with_trusted_comment(s_prehashed, "timestamp:1 file:package.tar.gz version:9.9.9"), s_package,
            "The update's signature has a trusted comment that was not signed" },
        { "forged trusted comment, Ed", with_trusted_comment(s_legacy, ""), s_package, "The update's signature has a trusted comment that was not signed" },
        { "missing signature", "", s_package, "The update's signature is not a minisign signature" },
        { "no global signature", [] { auto lines = lines_of(s_prehashed); lines.pop_back(); return join(lines); }(), s_package,
            "The update's signature is not a minisign signature" },
        { "signature line not base64", [] { auto lines = lines_of(s_prehashed); lines[1] = "@@@@"; return join(lines); }(), s_package,
            "The update's signature is not a minisign signature" },
        { "unknown algorithm", [] { auto lines = lines_of(s_prehashed); auto line = unbase64(lines[1]); line[1] = 'X'; lines[1] = base64(line); return join(lines); }(),
            s_package, "The update's signature uses an algorithm this copy of Vellmoor does not know" },
    };
    auto key = trusted_key();
    for (const auto& test : cases) {
        auto verified = verify_minisign(key, test.signature, bytes_of(test.package));
        // A case that verifies when it should not is reported as the text "verified", so it shows
        // as a mismatch instead of reading error() from a success.
        if (test.refusal.empty())
            EXPECT_TRUE(verified) << test.name << ": " << verified.error().text;
        else
            EXPECT_EQ(verified ? std::string("verified") : verified.error().text, test.refusal) << test.name;
    }
}

TEST_F(MinisignFixture, TheParsedSignatureSaysItsForm)
{
    // parse's results are dereferenced directly; the prehashed one also returns the trusted
    // comment given at signing.
    EXPECT_EQ(MinisignSignature::parse(s_prehashed)->form, Form::Prehashed);
    EXPECT_EQ(MinisignSignature::parse(s_legacy)->form, Form::Legacy);
    EXPECT_EQ(MinisignSignature::parse(s_prehashed)->trusted_comment, "timestamp:1 file:package.tar.gz");
}

}
