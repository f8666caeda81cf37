#include "core/request_pipeline.h"

#include "core/docs_page.h"
#include "core/log_line.h"

#include <exception>

namespace vellmoor::host_api {

RequestPipeline::RequestPipeline(AccessPolicy policy, const Router& router, const assets::AssetTable& table)
    : m_policy(std::move(policy))
    , m_router(router)
    , m_static(table)
{
}

Response RequestPipeline::handle(const Request& request) const
{
    std::string_view path = request.path();
    bool api = path == "/api" || path.starts_with("/api/");
    if (auto refusal = m_policy.refuse(request, api ? m_router.effect_of(request) : RouteEffect::Reads))
        return *refusal;
    if (m_policy.is_preflight(request))
        return m_policy.preflight(request);

    Response response = route(request);
    response.set_header("X-Content-Type-Options", "nosniff");
    m_policy.add_cors_headers(request, response);
    return response;
}

Response RequestPipeline::route(const Request& request) const
{
    std::string_view path = request.path();
    if (path == "/api" || path.starts_with("/api/")) {
        Response response;
        try {
            auto routed = m_router.dispatch(request);
            response = routed ? std::move(*routed) : error_response(404, "no endpoint " + std::string(path));
        } catch (const std::exception& e) {
            log_line(request.method, ' ', path, " failed: ", e.what());
            response = error_response(500, std::string("internal error: ") + e.what());
        }
        response.set_header("Cache-Control", "no-store");
        return response;
    }
    if (request.method == "OPTIONS") {
        Response r = no_content();
        r.set_header("Allow", "GET, HEAD, OPTIONS");
        return r;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        Response r = error_response(405, "method " + request.method + " not allowed here");
        r.set_header("Allow", "GET, HEAD");
        return r;
    }
    if (path == "/docs" || path == "/docs/") {
        Response r { 200, "text/html; charset=utf-8", render_docs_page(m_router), {} };
        r.set_header("Cache-Control", "no-cache");
        add_page_headers(r, {});
        return r;
    }
    return m_static.serve(request);
}

std::variant<std::string, Response> RequestPipeline::accept_websocket(const Request& request) const
{
    if (auto refusal = m_policy.refuse(request))
        return *refusal;
    if (auto params = Router::match("/api/vms/{name}/console", request.path()))
        return params->front().second;
    return error_response(404, "no WebSocket endpoint " + std::string(request.path()));
}

}
