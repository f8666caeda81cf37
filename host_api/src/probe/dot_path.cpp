#include "probe/dot_path.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace vellmoor::host_api {

using nlohmann::json;

json to_json(const ProbeResult& r)
{
    if (r.ok)
        return json { { "ok", true }, { "value", r.value } };
    return json { { "ok", false }, { "error", r.error } };
}

std::string js_number_text(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (v == 0)
        return "0";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    std::string sign = v < 0 ? "-" : "";
    // The shortest digits that read back as v, and where the point goes.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v), std::chars_format::scientific);
    if (ec != std::errc {})
        return json(v).dump();
    std::string sci(buffer, end);
    auto e = sci.find('e');
    std::string digits = sci.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int k = static_cast<int>(digits.size());
    int n = std::atoi(sci.c_str() + e + 1) + 1;
    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        int exponent = n - 1;
        out = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") + "e" + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    return sign + out;
}

namespace {

std::string scalar_text(const json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_number_unsigned())
        return std::to_string(v.get<unsigned long long>());
    if (v.is_number_float())
        return js_number_text(v.get<double>());
    return {}; // null
}

// JavaScript's trim(): the ASCII blanks and line ends (the rest of Unicode's
// spaces are rare enough in a status line to leave alone).
std::string_view trim(std::string_view s)
{
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    auto first = s.find_first_not_of(kBlank);
    if (first == std::string_view::npos)
        return {};
    auto last = s.find_last_not_of(kBlank);
    return s.substr(first, last - first + 1);
}

std::optional<std::size_t> index_of(std::string_view segment)
{
    if (segment.empty() || segment.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::size_t i = 0;
    auto [end, ec] = std::from_chars(segment.data(), segment.data() + segment.size(), i);
    if (ec != std::errc {})
        return std::nullopt; // more digits than any list could have
    return i;
}

}

ProbeResult read_reply_body(std::string_view body, std::string_view path)
{
    json parsed = json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        std::string_view line = trim(body);
        line = line.substr(0, line.find('\n'));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return ProbeResult::success(std::string(line));
    }
    const json* current = &parsed;
    while (true) {
        auto dot = path.find('.');
        std::string_view segment = path.substr(0, dot);
        if (!segment.empty()) {
            if (std::string key(segment); current->is_object() && current->contains(key)) {
                current = &current->at(key);
            } else if (auto i = index_of(segment); current->is_array() && i && *i < current->size()) {
                current = &(*current)[*i];
            } else {
                return ProbeResult::failure("key '" + std::string(segment) + "' not found");
            }
        }
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    if (current->is_object() || current->is_array())
        return ProbeResult::failure("path resolves to an object; point at a scalar");
    return ProbeResult::success(scalar_text(*current));
}

}
