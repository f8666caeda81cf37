#pragma once

#include "probe/probe_result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// How far a probe may go. The host fetches what an operator's tile names,
// so every fetch is bounded in time, size and hops.
struct ProbeLimits {
    std::chrono::milliseconds timeout { 5000 }; // for the whole fetch, redirects included
    std::size_t max_body = 1024 * 1024;
    int max_redirects = 3;
    // Probes run on the request workers; at most this many at once, so slow
    // targets can never take every worker from the console's other reads.
    int max_concurrent = 2;
};

// Whether a URL may be fetched at all: http or https, a host, and no user
// name or password in it (a probe sends no credentials). The error is the
// text a tile shows.
std::expected<void, std::string> check_probe_url(std::string_view url);

// One GET of `url` on the host's side, following at most `max_redirects`
// redirects, each checked again like the first URL. Sends no cookies and no
// credentials, and ignores the proxy settings of the environment (the
// operator's own services are reached directly). The body of a 2xx reply,
// or the short reason there is none.
std::expected<std::string, std::string> fetch_for_probe(std::string_view url, const ProbeLimits&);

// A tile's value from a URL and a dot path: the fetch, then the console's
// rule for the reply.
ProbeResult probe_url(std::string_view url, std::string_view path, const ProbeLimits&);

// Counts the probes in flight against `ProbeLimits::max_concurrent`.
class ProbeGate {
public:
    explicit ProbeGate(int limit)
        : m_limit(limit)
    {
    }
    bool try_enter()
    {
        int now = m_in_flight.fetch_add(1) + 1;
        if (now <= m_limit)
            return true;
        m_in_flight.fetch_sub(1);
        return false;
    }
    void leave() { m_in_flight.fetch_sub(1); }

private:
    int m_limit;
    std::atomic<int> m_in_flight { 0 };
};

}
