#include "core/access_policy.h"

#include "vellmoor/config/contract.h"

namespace vellmoor::host_api {

bool is_write_method(std::string_view method)
{
    return method == "POST" || method == "PATCH" || method == "DELETE" || method == "PUT";
}

namespace {

bool is_json_content_type(std::string_view type)
{
    auto semicolon = type.find(';');
    std::string_view base = type.substr(0, semicolon);
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    while (!base.empty() && base.front() == ' ')
        base.remove_prefix(1);
    return iequals(base, "application/json");
}

}

AccessPolicy::AccessPolicy(std::vector<std::string> hosts)
    : m_hosts(std::move(hosts))
{
    // The shell's own scheme, whose splash page probes the API.
    m_origins.emplace_back(config::kShellOrigin);
    for (auto& host : m_hosts)
        m_origins.push_back("http://" + to_lower(host));
}

AccessPolicy AccessPolicy::for_port(unsigned port, const std::vector<std::string>& extra_hosts)
{
    std::vector<std::string> hosts { std::string(config::kHostApiAddress) + ":" + std::to_string(port), "localhost:" + std::to_string(port) };
    for (auto& h : extra_hosts)
        hosts.push_back(h);
    return AccessPolicy(std::move(hosts));
}

bool AccessPolicy::host_allowed(std::string_view host) const
{
    for (auto& h : m_hosts)
        if (iequals(h, host))
            return true;
    return false;
}

bool AccessPolicy::origin_allowed(std::string_view origin) const
{
    for (auto& o : m_origins)
        if (iequals(o, origin))
            return true;
    return false;
}

std::optional<Response> AccessPolicy::refuse(const Request& request) const
{
    if (!host_allowed(request.host))
        return error_response(403, "Host header \"" + request.host + "\" is not this service's address");
    bool foreign = request.has_origin && !origin_allowed(request.origin);
    if (request.websocket_upgrade && foreign)
        return error_response(403, "WebSocket from origin " + request.origin + " refused");
    if (is_write_method(request.method)) {
        if (foreign)
            return error_response(403, request.method + " from origin " + request.origin + " refused");
        // Browsers send form posts with a form content type and never with
        // JSON, so requiring JSON closes that door. The console sends no
        // content type on body-less actions, which therefore pass.
        if (!request.content_type.empty() && !is_json_content_type(request.content_type))
            return error_response(415, "request body must be application/json");
        if (request.content_type.empty() && !request.body.empty())
            return error_response(415, "request body must be application/json");
    }
    return std::nullopt;
}

bool AccessPolicy::is_preflight(const Request& request) const
{
    return request.method == "OPTIONS" && request.has_origin && !request.access_control_request_method.empty();
}

Response AccessPolicy::preflight(const Request& request) const
{
    if (!origin_allowed(request.origin))
        return error_response(403, "origin " + request.origin + " is not allowed");
    Response r = no_content();
    r.set_header("Access-Control-Allow-Origin", request.origin);
    r.set_header("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, DELETE");
    r.set_header("Access-Control-Allow-Headers", "Content-Type");
    r.set_header("Access-Control-Max-Age", "600");
    r.set_header("Vary", "Origin");
    return r;
}

void AccessPolicy::add_cors_headers(const Request& request, Response& response) const
{
    if (request.has_origin && origin_allowed(request.origin)) {
        response.set_header("Access-Control-Allow-Origin", request.origin);
        response.add_to_header("Vary", "Origin");
    }
}

}
