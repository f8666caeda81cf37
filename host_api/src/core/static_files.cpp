#include "core/static_files.h"

#include "core/log_line.h"
#include "vellmoor/assets/asset_server.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace vellmoor::host_api {

namespace {

constexpr std::string_view kNotFoundPage = "/404.html";

// Calls `each` with every comma-separated element of a header value.
template<typename Each>
void for_each_element(std::string_view value, Each each)
{
    while (true) {
        auto comma = value.find(',');
        if (auto element = trim_blanks(value.substr(0, comma)); !element.empty())
            each(element);
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

// A coding's weight in thousandths: "q=0.5" is 500. A missing or malformed
// weight is taken as the default of 1.
int weight_of(std::string_view params)
{
    constexpr int kDefault = 1000;
    while (!params.empty()) {
        auto semicolon = params.find(';');
        auto param = trim_blanks(params.substr(0, semicolon));
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
            auto weight = trim_blanks(param.substr(2));
            if (weight.empty() || (weight[0] != '0' && weight[0] != '1'))
                return kDefault;
            int thousandths = weight[0] == '1' ? 1000 : 0;
            if (weight.size() == 1)
                return thousandths;
            if (weight[1] != '.' || weight.size() > 5)
                return kDefault;
            int scale = 100;
            for (char c : weight.substr(2)) {
                if (c < '0' || c > '9')
                    return kDefault;
                thousandths += (c - '0') * scale;
                scale /= 10;
            }
            return thousandths > 1000 ? kDefault : thousandths;
        }
        if (semicolon == std::string_view::npos)
            break;
        params.remove_prefix(semicolon + 1);
    }
    return kDefault;
}

std::string_view opaque_tag(std::string_view etag)
{
    return etag.starts_with("W/") ? etag.substr(2) : etag;
}

// A validator that only has to change when the bytes do; FNV-1a is plenty
// for that and needs nothing beyond the standard library. The stored bytes
// decide every coding's bytes, so their hash stands for all of them, with
// the coding's name to tell the codings apart.
std::array<std::string, 3> etags_of(std::span<const std::uint8_t> stored)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : stored) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    std::array<std::string, 3> etags;
    for (ContentCoding coding : { ContentCoding::Brotli, ContentCoding::Gzip, ContentCoding::Identity }) {
        const char* name = coding == ContentCoding::Brotli ? "br" : coding == ContentCoding::Gzip ? "gzip" : "identity";
        char text[64];
        std::snprintf(text, sizeof text, "W/\"%016llx-%zx-%s\"", static_cast<unsigned long long>(hash), stored.size(), name);
        etags[static_cast<std::size_t>(coding)] = text;
    }
    return etags;
}

}

ContentCoding choose_coding(std::string_view accept_encoding)
{
    std::optional<int> brotli;
    std::optional<int> gzip;
    int any = 0;
    for_each_element(accept_encoding, [&](std::string_view element) {
        auto semicolon = element.find(';');
        auto coding = trim_blanks(element.substr(0, semicolon));
        int weight = weight_of(semicolon == std::string_view::npos ? std::string_view {} : element.substr(semicolon + 1));
        if (iequals(coding, "br"))
            brotli = weight;
        else if (iequals(coding, "gzip") || iequals(coding, "x-gzip"))
            gzip = weight;
        else if (coding == "*")
            any = weight;
    });
    int brotli_weight = brotli.value_or(any);
    int gzip_weight = gzip.value_or(any);
    if (brotli_weight == 0 && gzip_weight == 0)
        return ContentCoding::Identity;
    return brotli_weight >= gzip_weight ? ContentCoding::Brotli : ContentCoding::Gzip;
}

bool if_none_match_names(std::string_view if_none_match, std::string_view etag)
{
    bool found = false;
    for_each_element(if_none_match, [&](std::string_view element) {
        if (element == "*" || opaque_tag(element) == opaque_tag(etag))
            found = true;
    });
    return found;
}

void add_page_headers(Response& response, std::string_view script_hash_sources)
{
    std::string scripts = "script-src 'self'";
    if (!script_hash_sources.empty())
        scripts += " " + std::string(script_hash_sources);
    response.set_header("Content-Security-Policy",
        scripts + "; object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    // For browsers that predate frame-ancestors.
    response.set_header("X-Frame-Options", "DENY");
}

StaticFiles::StaticFiles(const assets::AssetTable& table)
    : m_table(table)
{
    for (const assets::AssetEntry& entry : table.entries()) {
        auto bytes = table.compressed_bytes(entry);
        // The leading bytes are enough to tell binary formats apart.
        auto head = assets::brotli_decompress_prefix(bytes, 64);
        // Facts hold once-flags, so they are made in place.
        Facts& facts = m_facts[entry.key];
        facts.corrupt = !head.has_value();
        facts.content_type = assets::content_type_for(entry.key, head.value_or(std::string()));
        facts.etags = etags_of(bytes);
    }
}

Response StaticFiles::serve(const Request& request) const
{
    auto key = assets::resolve_asset_key(m_table, request.path(), assets::UnknownPath::NotFound);
    if (key)
        return answer(*key, request, *key == kNotFoundPage ? 404 : 200);
    if (m_table.contains(kNotFoundPage))
        return answer(kNotFoundPage, request, 404);
    return error_response(404, "not found: " + std::string(request.path()));
}

Response StaticFiles::answer(std::string_view key, const Request& request, int status) const
{
    auto found = m_table.find(key);
    auto facts_at = m_facts.find(key);
    if (!found || facts_at == m_facts.end() || facts_at->second.corrupt)
        return error_response(500, std::string(assets::serve_error_text(assets::ServeError::Corrupt)));
    const Facts& facts = facts_at->second;

    // Made before anything is answered: should gzip fail, the file goes out
    // as it is, under that coding's validator.
    ContentCoding coding = choose_coding(request.accept_encoding);
    std::shared_ptr<const std::string> body;
    if (coding == ContentCoding::Gzip) {
        body = gzipped(facts, found->key);
        if (!body)
            coding = ContentCoding::Identity;
    }
    if (coding == ContentCoding::Identity) {
        body = decoded(facts, found->key);
        if (!body)
            return error_response(500, std::string(assets::serve_error_text(assets::ServeError::Corrupt)));
    }

    Response r;
    r.status = status;
    r.content_type = facts.content_type;
    // Whichever way the body goes out, caches must keep the encodings apart.
    r.set_header("Vary", "Accept-Encoding");
    const std::string& etag = facts.etag(coding);
    if (status == 200) {
        // Next.js puts content hashes into the names under _next/static, so
        // those never change; everything else is checked again on each use.
        r.set_header("Cache-Control", key.starts_with("/_next/static/") ? "public, max-age=31536000, immutable" : "no-cache");
        r.set_header("ETag", etag);
    } else {
        r.set_header("Cache-Control", "no-cache");
    }
    if (r.content_type.starts_with("text/html"))
        add_page_headers(r, found->script_hashes);

    if (status == 200 && if_none_match_names(request.if_none_match, etag)) {
        r.status = 304;
        r.content_type.clear();
        return r;
    }
    switch (coding) {
    case ContentCoding::Brotli:
        r.set_header("Content-Encoding", "br");
        r.body.assign(reinterpret_cast<const char*>(found->compressed.data()), found->compressed.size());
        break;
    case ContentCoding::Gzip:
        r.set_header("Content-Encoding", "gzip");
        r.body = *body;
        break;
    case ContentCoding::Identity:
        r.body = *body;
        break;
    }
    return r;
}

std::shared_ptr<const std::string> StaticFiles::decoded(const Facts& facts, std::string_view key) const
{
    return facts.decoded.get([&]() -> std::shared_ptr<const std::string> {
        auto found = m_table.find(key);
        if (!found)
            return nullptr;
        auto body = assets::brotli_decompress(found->compressed);
        if (!body)
            return nullptr;
        return std::make_shared<const std::string>(std::move(*body));
    });
}

std::shared_ptr<const std::string> StaticFiles::gzipped(const Facts& facts, std::string_view key) const
{
    return facts.gzipped.get([&]() -> std::shared_ptr<const std::string> {
        auto found = m_table.find(key);
        if (!found)
            return nullptr;
        // The decompressed copy is only a step here: a gzip client never
        // needs it again, so it is not kept unless a plain client asked.
        auto kept = facts.decoded.made() ? decoded(facts, key) : nullptr;
        std::string scratch;
        if (!kept) {
            auto plain = assets::brotli_decompress(found->compressed);
            if (!plain)
                return nullptr;
            scratch = std::move(*plain);
        }
        auto body = assets::gzip_compress(kept ? *kept : scratch);
        if (!body) {
            log_line("cannot gzip ", key, ": ", body.error());
            return nullptr;
        }
        return std::make_shared<const std::string>(std::move(*body));
    });
}

std::size_t StaticFiles::decoded_files() const
{
    std::size_t count = 0;
    for (const auto& [key, facts] : m_facts)
        count += facts.decoded.made() ? 1 : 0;
    return count;
}

std::size_t StaticFiles::gzipped_files() const
{
    std::size_t count = 0;
    for (const auto& [key, facts] : m_facts)
        count += facts.gzipped.made() ? 1 : 0;
    return count;
}

}
