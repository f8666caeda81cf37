#include "vellmoor/assets/asset_server.h"

#include <brotli/decode.h>

#include <array>
#include <vector>

namespace vellmoor::assets {

std::string_view serve_error_text(ServeError error)
{
    switch (error) {
    case ServeError::NotFound:
        return "asset not found";
    case ServeError::Corrupt:
        return "embedded asset could not be decompressed";
    }
    return "asset error";
}

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence_length(std::string_view s)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        unsigned char second = byte(1);
        if (lead == 0xE0 && second < 0xA0)
            return 0; // overlong
        if (lead == 0xED && second >= 0xA0)
            return 0; // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        unsigned char second = byte(1);
        if (lead == 0xF0 && second < 0x90)
            return 0;
        if (lead == 0xF4 && second >= 0x90)
            return 0;
        return 4;
    }
    return 0;
}

std::string replace_invalid_utf8(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t n = utf8_sequence_length(bytes);
        if (n == 0) {
            out += kReplacement;
            // Skip the lead byte and any continuation bytes of the broken
            // sequence, so that one defect yields one replacement.
            std::size_t skip = 1;
            while (skip < bytes.size() && skip < 4 && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80)
                ++skip;
            bytes.remove_prefix(skip);
            continue;
        }
        out.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return out;
}

bool ends_with(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_bytes(std::string_view body, std::string_view magic, std::size_t at = 0)
{
    return body.size() >= at + magic.size() && body.substr(at, magic.size()) == magic;
}

// Binary formats recognised from their leading bytes. Text formats are
// deliberately absent: they follow the extension.
std::string_view sniff_binary(std::string_view body)
{
    using namespace std::string_view_literals;
    if (starts_with_bytes(body, "\x89PNG\r\n\x1a\n"sv))
        return "image/png";
    if (starts_with_bytes(body, "\xFF\xD8\xFF"sv))
        return "image/jpeg";
    if (starts_with_bytes(body, "GIF87a"sv) || starts_with_bytes(body, "GIF89a"sv))
        return "image/gif";
    if (starts_with_bytes(body, "RIFF"sv) && starts_with_bytes(body, "WEBP"sv, 8))
        return "image/webp";
    if (starts_with_bytes(body, "RIFF"sv) && starts_with_bytes(body, "WAVE"sv, 8))
        return "audio/x-wav";
    if (starts_with_bytes(body, "\x00\x00\x01\x00"sv))
        return "image/x-icon";
    if (starts_with_bytes(body, "BM"sv) && body.size() > 14)
        return "image/bmp";
    if (starts_with_bytes(body, "ftypavif"sv, 4))
        return "image/avif";
    if (starts_with_bytes(body, "ftyp"sv, 4))
        return "video/mp4";
    if (starts_with_bytes(body, "\x00\x01\x00\x00\x00"sv))
        return "font/ttf";
    if (starts_with_bytes(body, "OTTO"sv))
        return "font/otf";
    if (starts_with_bytes(body, "wOFF"sv))
        return "font/woff";
    if (starts_with_bytes(body, "wOF2"sv))
        return "font/woff2";
    if (starts_with_bytes(body, "\x00" "asm"sv))
        return "application/wasm";
    if (starts_with_bytes(body, "%PDF-"sv))
        return "application/pdf";
    if (starts_with_bytes(body, "OggS"sv))
        return "audio/ogg";
    if (starts_with_bytes(body, "ID3"sv))
        return "audio/mpeg";
    if (starts_with_bytes(body, "PK\x03\x04"sv))
        return "application/zip";
    if (starts_with_bytes(body, "\x1F\x8B"sv))
        return "application/gzip";
    return {};
}

}

std::string percent_decode_lossy(std::string_view input)
{
    std::string bytes;
    bytes.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size()) {
            int hi = hex_value(input[i + 1]);
            int lo = hex_value(input[i + 2]);
            if (hi >= 0 && lo >= 0) {
                bytes.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        bytes.push_back(input[i]);
    }
    return replace_invalid_utf8(bytes);
}

std::string content_type_for(std::string_view key, std::string_view body)
{
    if (ends_with(key, ".svg"))
        return "image/svg+xml";
    if (auto sniffed = sniff_binary(body); !sniffed.empty())
        return std::string(sniffed);
    if (ends_with(key, ".css"))
        return "text/css";
    if (ends_with(key, ".html"))
        return "text/html";
    if (ends_with(key, ".js"))
        return "text/javascript";
    if (ends_with(key, ".json"))
        return "application/json";
    if (ends_with(key, ".txt"))
        return "text/plain";
    return "text/html";
}

std::expected<std::string, std::string> brotli_decompress(std::span<const std::uint8_t> compressed)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::unexpected("out of memory");
    std::string out;
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::array<std::uint8_t, 64 * 1024> chunk {};
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    }
    std::string error;
    if (result == BROTLI_DECODER_RESULT_ERROR)
        error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
    else if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0)
        error = "truncated or trailing data";
    BrotliDecoderDestroyInstance(state);
    if (!error.empty())
        return std::unexpected(error);
    return out;
}

std::expected<std::string, std::string> brotli_decompress_prefix(std::span<const std::uint8_t> compressed, std::size_t limit)
{
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state)
        return std::unexpected("out of memory");
    std::string out(limit, '\0');
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_out = limit;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data());
    BrotliDecoderResult result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    std::string error;
    if (result == BROTLI_DECODER_RESULT_ERROR)
        error = BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
    else if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
        error = "truncated data";
    BrotliDecoderDestroyInstance(state);
    if (!error.empty())
        return std::unexpected(error);
    out.resize(limit - available_out);
    return out;
}

std::expected<std::string, ServeError> resolve_asset_key(const AssetTable& table, std::string_view request_path, const DebugLog& debug)
{
    return resolve_asset_key(table, request_path, UnknownPath::IndexPage, debug);
}

std::expected<std::string, ServeError> resolve_asset_key(
    const AssetTable& table, std::string_view request_path, UnknownPath unknown, const DebugLog& debug)
{
    std::string_view raw = request_path;
    if (ends_with(raw, "/"))
        raw.remove_suffix(1);
    std::string path = percent_decode_lossy(raw);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    std::string key = "/" + path;
    if (table.contains(key))
        return key;

    std::vector<std::string> candidates { "/" + path + ".html", "/" + path + "/index.html" };
    // Browsers ask for this on their own, for pages that name no icon.
    if (key == "/favicon.ico")
        candidates.insert(candidates.begin(), "/favicon.svg");
    if (unknown == UnknownPath::IndexPage)
        candidates.push_back("/index.html");
    std::string missing = key;
    for (const auto& candidate : candidates) {
        if (debug)
            debug("asset " + missing + " not found; trying " + candidate);
        if (table.contains(candidate))
            return candidate;
        missing = candidate;
    }
    return std::unexpected(ServeError::NotFound);
}

std::expected<ServedAsset, ServeError> serve_asset(const AssetTable& table, std::string_view request_path, const DebugLog& debug)
{
    auto key = resolve_asset_key(table, request_path, debug);
    if (!key)
        return std::unexpected(key.error());
    auto found = table.find(*key);
    if (!found)
        return std::unexpected(ServeError::NotFound);
    auto body = brotli_decompress(found->compressed);
    if (!body)
        return std::unexpected(ServeError::Corrupt);
    ServedAsset asset;
    asset.content_type = content_type_for(*key, *body);
    asset.key = std::move(*key);
    asset.body = std::move(*body);
    return asset;
}

}
