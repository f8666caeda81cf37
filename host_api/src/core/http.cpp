#include "core/http.h"

#include "vellmoor/assets/asset_server.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace vellmoor::host_api {

std::string_view Request::path() const
{
    std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string_view Request::query() const
{
    std::string_view t = target;
    auto q = t.find('?');
    return q == std::string_view::npos ? std::string_view {} : t.substr(q + 1);
}

void Response::set_header(std::string name, std::string value)
{
    for (auto& [n, v] : headers) {
        if (iequals(n, name)) {
            v = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

void Response::add_to_header(std::string name, std::string_view value)
{
    for (auto& [n, v] : headers) {
        if (iequals(n, name)) {
            v += ", ";
            v += value;
            return;
        }
    }
    headers.emplace_back(std::move(name), std::string(value));
}

const std::string* Response::header(std::string_view name) const
{
    for (auto& [n, v] : headers)
        if (iequals(n, name))
            return &v;
    return nullptr;
}

Response json_response(int status, const nlohmann::json& body)
{
    return { status, "application/json", body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {} };
}

Response error_response(int status, std::string message)
{
    return { status, "text/plain; charset=utf-8", std::move(message), {} };
}

Response no_content()
{
    return { 204, {}, {}, {} };
}

std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> out;
    auto decode = [](std::string_view s) {
        std::string plus(s);
        std::replace(plus.begin(), plus.end(), '+', ' ');
        return assets::percent_decode_lossy(plus);
    };
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view {} : query.substr(amp + 1);
        if (part.empty())
            continue;
        auto eq = part.find('=');
        if (eq == std::string_view::npos)
            out.emplace_back(decode(part), std::string {});
        else
            out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
    }
    return out;
}

std::string query_value(std::string_view query, std::string_view key)
{
    for (auto& [k, v] : parse_query(query))
        if (k == key)
            return v;
    return {};
}

std::string html_escape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string to_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim_blanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

}
