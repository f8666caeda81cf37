#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace vellmoor::host_api {

enum class ProxyUse { FromEnvironment, None };

// One HTTP exchange with an outside service. Redirects are never followed
// (the caller decides whether to go on, and to where), .netrc is never read,
// and the body is cut off at `max_body`.
struct CurlCall {
    std::string url;
    std::string method = "GET";
    std::string body; // sent when not empty, and always for a POST (Content-Length: 0)
    // Sent as given. libcurl's copy is wiped after the call, since a header
    // may carry a key; the caller wipes its own.
    std::vector<std::string> headers;
    std::string protocols = "http,https";
    std::chrono::milliseconds connect_timeout { 0 }; // 0: libcurl's own
    std::chrono::milliseconds timeout { 5'000 };
    std::size_t max_body = 4 * 1024 * 1024;
    std::string user_agent;
    std::string ca_file; // empty: the system's certificate authorities
    ProxyUse proxy = ProxyUse::None;
    bool accept_compressed = false;
};

struct CurlReply {
    long status = 0;
    std::string body;
    std::string redirect_url; // the Location of a 3xx, resolved against `url`
};

enum class CurlFailure { TooLarge, TimedOut, HostNotFound, Refused, Other };

struct CurlError {
    CurlFailure kind = CurlFailure::Other;
    std::string text; // libcurl's own words, one line
};

std::expected<CurlReply, CurlError> curl_call(const CurlCall&);

}
