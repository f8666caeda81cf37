#include "inline_scripts.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vellmoor::assets {

namespace {

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Position of `needle` (lower case) in `text` from `from`, ignoring case.
std::size_t find_ignoring_case(std::string_view text, std::string_view needle, std::size_t from)
{
    auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(), needle.begin(), needle.end(),
        [](char a, char b) { return lower(a) == b; });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// Reads the attributes of a start tag from just after its name; answers the
// position after its ">" and whether one of them is "src".
std::pair<std::size_t, bool> read_start_tag(std::string_view html, std::size_t at)
{
    bool has_src = false;
    while (at < html.size()) {
        while (at < html.size() && (is_space(html[at]) || html[at] == '/'))
            ++at;
        if (at >= html.size())
            break;
        if (html[at] == '>')
            return { at + 1, has_src };
        std::string name;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' && html[at] != '/')
            name += lower(html[at++]);
        if (name == "src")
            has_src = true;
        while (at < html.size() && is_space(html[at]))
            ++at;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && is_space(html[at]))
                ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                char quote = html[at];
                auto close = html.find(quote, at + 1);
                at = close == std::string_view::npos ? html.size() : close + 1;
            } else {
                while (at < html.size() && !is_space(html[at]) && html[at] != '>')
                    ++at;
            }
        }
    }
    return { html.size(), has_src };
}

std::string normalise_newlines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}

std::vector<std::string> inline_scripts(std::string_view html)
{
    std::vector<std::string> scripts;
    std::size_t at = 0;
    while (at < html.size()) {
        auto comment = html.find("<!--", at);
        auto tag = find_ignoring_case(html, "<script", at);
        if (tag == std::string_view::npos)
            break;
        if (comment != std::string_view::npos && comment < tag) {
            auto end = html.find("-->", comment + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        std::size_t after_name = tag + 7;
        if (after_name < html.size() && !is_space(html[after_name]) && html[after_name] != '>' && html[after_name] != '/') {
            at = after_name; // "<scripts", "<script-x": another element
            continue;
        }
        auto [content, has_src] = read_start_tag(html, after_name);
        std::size_t end = content;
        while (true) {
            end = find_ignoring_case(html, "</script", end);
            if (end == std::string_view::npos || end + 8 >= html.size())
                break;
            char next = html[end + 8];
            if (is_space(next) || next == '>' || next == '/')
                break;
            end += 8;
        }
        if (end == std::string_view::npos)
            end = html.size();
        if (!has_src)
            scripts.push_back(normalise_newlines(html.substr(content, end - content)));
        at = end;
    }
    return scripts;
}

std::string script_hash_sources(std::string_view html)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    std::string sources;
    std::vector<std::string> seen;
    for (const std::string& script : inline_scripts(html)) {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
        char encoded[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(encoded, sizeof encoded, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
        std::string source = "'sha256-" + std::string(encoded) + "'";
        if (std::find(seen.begin(), seen.end(), source) != seen.end())
            continue;
        seen.push_back(source);
        sources += (sources.empty() ? "" : " ") + source;
    }
    return sources;
}

}
