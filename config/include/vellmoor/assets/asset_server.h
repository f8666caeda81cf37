#pragma once

#include "vellmoor/assets/asset_table.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vellmoor::assets {

struct ServedAsset {
    std::string key;
    std::string body;
    std::string content_type;
};

enum class ServeError {
    NotFound,
    Corrupt,
};

std::string_view serve_error_text(ServeError);

using DebugLog = std::function<void(std::string_view)>;

// What a path that names no file and no page folder leads to.
enum class UnknownPath {
    // The console's start page, which the shell's asset scheme shows for
    // anything it does not know.
    IndexPage,
    // Nothing: the caller answers "not found".
    NotFound,
};

// Answers a request path (the path component only, without the query) with
// the embedded file it names, following the console's path rules: one
// trailing "/" is dropped, the path is percent-decoded, and a missing key
// falls back to "<p>.html", "<p>/index.html" and finally "/index.html"; a
// path that ended in "/" names a folder, so it tries "<p>/index.html" first.
// "/favicon.ico", which browsers ask for on their own, is the SVG icon when
// the table has no such file. Each fallback is reported through `debug`.
std::expected<ServedAsset, ServeError> serve_asset(const AssetTable&, std::string_view request_path, const DebugLog& debug = {});

// Only the key resolution of serve_asset, without decompressing anything.
std::expected<std::string, ServeError> resolve_asset_key(const AssetTable&, std::string_view request_path, const DebugLog& debug = {});
// The same, with the last fallback chosen by `unknown`.
std::expected<std::string, ServeError> resolve_asset_key(
    const AssetTable&, std::string_view request_path, UnknownPath unknown, const DebugLog& debug = {});

// Percent-decodes as UTF-8; malformed escapes stay literal and invalid
// UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view);

// ".svg" is always SVG; otherwise the leading bytes decide (fonts, images,
// and other binary formats), and text falls back to the extension.
std::string content_type_for(std::string_view key, std::string_view body);

std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed);
// The first `limit` bytes (or fewer, for a shorter file) of a compressed
// file, without decompressing the rest.
std::expected<std::string, std::string> brotli_decompress_prefix(std::span<const std::uint8_t> compressed, std::size_t limit);

// A gzip member (RFC 1952) of `bytes` at zlib's best compression, for
// clients that take gzip but not Brotli.
std::expected<std::string, std::string> gzip_compress(std::string_view bytes);

}
