/*
 * Parses and orders semantic versions. parse peels off build metadata after '+', then pre-release
 * identifiers after the first '-', and requires exactly three numeric core parts. operator<=>
 * compares the core numerically, ranks a release above its pre-releases, then compares pre-release
 * identifiers in turn. Build metadata is checked for form but lives only in the stored text, so it
 * never affects ordering.
 */
#include "vellmoor/updater/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace vellmoor::updater {

namespace {

bool is_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// A numeric part: digits, no leading zero, within 64 bits.
bool parse_number(std::string_view text, std::uint64_t& value)
{
    // Rejects leading zeros such as "01", and anything from_chars cannot fit in 64 bits.
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0'))
        return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts: "1..2" gives ["1", "", "2"], which both callers' checks then reject.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::strong_ordering compare_identifiers(const std::string& a, const std::string& b)
{
    bool a_numeric = is_digits(a);
    bool b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // Numeric identifiers have no leading zeros, so the longer is larger.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // Numeric identifiers sort before alphanumeric ones: "1" < "alpha".
    if (a_numeric != b_numeric)
        return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}

webshell::Result<SemanticVersion> SemanticVersion::parse(std::string_view text)
{
    auto not_semantic = [&] { return webshell::fail("\"" + std::string(text.substr(0, 64)) + "\" is not a semantic version"); };
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        for (auto part : split(rest.substr(plus + 1), '.'))
            if (!is_identifier(part))
                return not_semantic();
        rest = rest.substr(0, plus);
    }
    SemanticVersion version;
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (auto part : split(rest.substr(dash + 1), '.')) {
            std::uint64_t ignored = 0;
            // Numeric pre-release parts follow the core's rule, so "1.0.0-01" is refused.
            if (!is_identifier(part) || (is_digits(part) && !parse_number(part, ignored)))
                return not_semantic();
            version.m_pre_release.emplace_back(part);
        }
        rest = rest.substr(0, dash);
    }
    auto core = split(rest, '.');
    if (core.size() != 3 || !parse_number(core[0], version.m_major) || !parse_number(core[1], version.m_minor) || !parse_number(core[2], version.m_patch))
        return not_semantic();
    // The whole input, build metadata included, is kept as the version's text.
    version.m_text = std::string(text);
    return version;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const
{
    if (auto order = std::tie(m_major, m_minor, m_patch) <=> std::tie(other.m_major, other.m_minor, other.m_patch); order != 0)
        return order;
    // When one side has no pre-release, that side is greater because true compares above false:
    // 1.0.0 > 1.0.0-rc.1.
    if (m_pre_release.empty() || other.m_pre_release.empty())
        return m_pre_release.empty() <=> other.m_pre_release.empty();
    for (std::size_t i = 0; i < std::min(m_pre_release.size(), other.m_pre_release.size()); ++i)
        if (auto order = compare_identifiers(m_pre_release[i], other.m_pre_release[i]); order != 0)
            return order;
    // After a shared prefix, the longer list is larger: 1.0.0-alpha < 1.0.0-alpha.1.
    return m_pre_release.size() <=> other.m_pre_release.size();
}

}
