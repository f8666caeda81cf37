#pragma once

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellmoor::host_api {

// One HTTP request as the handlers see it: already read and size-checked by
// the network side, with only the headers that any handler looks at.
struct Request {
    std::string method;
    std::string target; // path and query, as sent
    std::string host;
    std::string origin; // empty when the header is absent
    bool has_origin = false;
    std::string content_type;
    std::string access_control_request_method;
    // Which page sent it, as the browser sees it ("same-origin", "none",
    // "cross-site", ...); absent from clients that are not browsers.
    std::optional<std::string> sec_fetch_site;
    std::string accept_encoding;
    std::string if_none_match;
    std::string range; // "bytes=0-99", for the media reads
    std::string body;
    bool websocket_upgrade = false;
    // The client's address, for limits per client; empty in handler tests.
    std::string peer;

    std::string_view path() const;
    std::string_view query() const;
};

struct Response {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    void set_header(std::string name, std::string value);
    // Adds to a list-valued header ("Vary: Accept-Encoding, Origin").
    void add_to_header(std::string name, std::string_view value);
    const std::string* header(std::string_view name) const;
};

Response json_response(int status, const nlohmann::json& body);
// The console shows a failed call's body text as it stands, so errors are
// plain sentences, not JSON.
Response error_response(int status, std::string message);
Response no_content();

// Splits "a=1&b=x%20y" into decoded pairs; "+" reads as a blank.
std::vector<std::pair<std::string, std::string>> parse_query(std::string_view query);
std::string query_value(std::string_view query, std::string_view key);

std::string html_escape(std::string_view);
bool iequals(std::string_view a, std::string_view b);
std::string to_lower(std::string_view);
// Without the blanks and tabs a header value may have around its parts.
std::string_view trim_blanks(std::string_view);

}
