#pragma once

#include "core/http.h"

#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// Who may talk to this service. It has no logins, so the rules are the
// standard ones for a loopback service: the Host header must name the
// listen address (against DNS rebinding), and only the shell and the
// service's own pages may read answers across origins or change anything.
class AccessPolicy {
public:
    // `hosts` are the accepted Host values ("127.0.0.1:8765",
    // "localhost:8765"); the service's own origins are derived from them.
    explicit AccessPolicy(std::vector<std::string> hosts);
    static AccessPolicy for_port(unsigned port, const std::vector<std::string>& extra_hosts = {});

    bool host_allowed(std::string_view host) const;
    bool origin_allowed(std::string_view origin) const;
    const std::vector<std::string>& hosts() const { return m_hosts; }

    // A refusal when the request must not reach a handler: wrong Host, a
    // write or socket upgrade from a foreign origin, or a write whose body
    // is not JSON.
    std::optional<Response> refuse(const Request&) const;
    bool is_preflight(const Request&) const;
    Response preflight(const Request&) const;
    // Lets an allowed foreign origin (the shell) read the answer.
    void add_cors_headers(const Request&, Response&) const;

private:
    std::vector<std::string> m_hosts;
    std::vector<std::string> m_origins;
};

bool is_write_method(std::string_view method);

}
