#include "core/static_files.h"

#include "vellmoor/assets/asset_server.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace vellmoor::host_api {

namespace {

constexpr std::string_view kNotFoundPage = "/404.html";

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Calls `each` with every comma-separated element of a header value.
template<typename Each>
void for_each_element(std::string_view value, Each each)
{
    while (true) {
        auto comma = value.find(',');
        if (auto element = trim(value.substr(0, comma)); !element.empty())
            each(element);
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

// "q=0", "q=0.0", "q=0.000" and the like weigh nothing; a malformed weight
// is taken as the default of 1.
bool weighs_nothing(std::string_view params)
{
    while (!params.empty()) {
        auto semicolon = params.find(';');
        auto param = trim(params.substr(0, semicolon));
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
            auto weight = trim(param.substr(2));
            if (weight.empty() || weight[0] != '0')
                return false;
            for (char c : weight.substr(1))
                if (c != '.' && c != '0')
                    return false;
            return true;
        }
        if (semicolon == std::string_view::npos)
            break;
        params.remove_prefix(semicolon + 1);
    }
    return false;
}

std::string_view opaque_tag(std::string_view etag)
{
    return etag.starts_with("W/") ? etag.substr(2) : etag;
}

// A validator that only has to change when the bytes do; FNV-1a is plenty
// for that and needs nothing beyond the standard library.
std::string etag_of(std::span<const std::uint8_t> bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "W/\"%016llx-%zx\"", static_cast<unsigned long long>(hash), bytes.size());
    return text;
}

}

bool accepts_brotli(std::string_view accept_encoding)
{
    std::optional<bool> named;
    bool any = false;
    for_each_element(accept_encoding, [&](std::string_view element) {
        auto semicolon = element.find(';');
        auto coding = trim(element.substr(0, semicolon));
        auto params = semicolon == std::string_view::npos ? std::string_view {} : element.substr(semicolon + 1);
        if (iequals(coding, "br"))
            named = !weighs_nothing(params);
        else if (coding == "*")
            any = !weighs_nothing(params);
    });
    return named.value_or(any);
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
        Facts facts;
        facts.corrupt = !head.has_value();
        facts.content_type = assets::content_type_for(entry.key, head.value_or(std::string()));
        facts.etag = etag_of(bytes);
        m_facts.emplace(entry.key, std::move(facts));
    }
}

Response StaticFiles::serve(const Request& request) const
{
    auto key = assets::resolve_asset_key(m_table, request.path(), assets::UnknownPath::NotFound);
    if (key)
        return answer(*key, request, 200);
    if (m_table.contains(kNotFoundPage))
        return answer(kNotFoundPage, request, 404);
    return error_response(404, "not found: " + std::string(request.path()));
}

Response StaticFiles::answer(std::string_view key, const Request& request, int status) const
{
    auto found = m_table.find(key);
    auto facts = m_facts.find(key);
    if (!found || facts == m_facts.end() || facts->second.corrupt)
        return error_response(500, std::string(assets::serve_error_text(assets::ServeError::Corrupt)));

    Response r;
    r.status = status;
    r.content_type = facts->second.content_type;
    // Whichever way the body goes out, caches must keep the encodings apart.
    r.set_header("Vary", "Accept-Encoding");
    if (status == 200) {
        // Next.js puts content hashes into the names under _next/static, so
        // those never change; everything else is checked again on each use.
        r.set_header("Cache-Control", key.starts_with("/_next/static/") ? "public, max-age=31536000, immutable" : "no-cache");
        r.set_header("ETag", facts->second.etag);
    } else {
        r.set_header("Cache-Control", "no-cache");
    }
    if (r.content_type.starts_with("text/html"))
        add_page_headers(r, found->script_hashes);

    if (status == 200 && if_none_match_names(request.if_none_match, facts->second.etag)) {
        r.status = 304;
        r.content_type.clear();
        return r;
    }
    if (accepts_brotli(request.accept_encoding)) {
        r.set_header("Content-Encoding", "br");
        r.body.assign(reinterpret_cast<const char*>(found->compressed.data()), found->compressed.size());
        return r;
    }
    auto body = decoded(found->key);
    if (!body)
        return error_response(500, std::string(assets::serve_error_text(assets::ServeError::Corrupt)));
    r.body = *body;
    return r;
}

std::shared_ptr<const std::string> StaticFiles::decoded(std::string_view key) const
{
    {
        std::lock_guard lock(m_decoded_mutex);
        if (auto it = m_decoded.find(key); it != m_decoded.end())
            return it->second;
    }
    auto found = m_table.find(key);
    if (!found)
        return nullptr;
    auto body = assets::brotli_decompress(found->compressed);
    if (!body)
        return nullptr;
    auto shared = std::make_shared<const std::string>(std::move(*body));
    std::lock_guard lock(m_decoded_mutex);
    // Keyed by the table's entry, so however a path is spelled, a file is
    // held once.
    return m_decoded.emplace(found->key, std::move(shared)).first->second;
}

std::size_t StaticFiles::decoded_files() const
{
    std::lock_guard lock(m_decoded_mutex);
    return m_decoded.size();
}

}
