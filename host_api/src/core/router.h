#pragma once

#include "core/http.h"
#include "core/route_effect.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

struct RouteContext {
    const Request& request;
    std::vector<std::pair<std::string, std::string>> params;

    // The decoded value of a "{name}" segment of the route's pattern.
    const std::string& param(std::string_view name) const;
    std::string query(std::string_view key) const { return query_value(request.query(), key); }
};

using RouteHandler = std::function<Response(const RouteContext&)>;

struct Route {
    std::string method;
    std::string pattern; // "/api/vms/{name}/snapshots/{snapshot}"
    std::string summary; // one line for the "/docs" page
    RouteHandler handler;
    // Write methods always act; a GET says so here.
    RouteEffect effect = RouteEffect::Reads;
};

// The endpoint table. Each family of endpoints registers itself here, so a
// new page's endpoints are a new registration function, not a change to the
// server.
class Router {
public:
    void add(std::string method, std::string pattern, std::string summary, RouteHandler, RouteEffect = RouteEffect::Reads);
    // Also lists WebSocket endpoints on "/docs"; they are served elsewhere.
    void document(std::string method, std::string pattern, std::string summary);

    // Nothing when no route has this path; 405 when the path exists for
    // other methods. HEAD is answered by the GET route.
    std::optional<Response> dispatch(const Request&) const;
    // What the route that would answer this request does; a request no
    // route answers reads.
    RouteEffect effect_of(const Request&) const;
    const std::vector<Route>& routes() const { return m_routes; }

    // Matches one pattern against a path; the parameters are
    // percent-decoded segment by segment, so "%2F" stays inside a name.
    static std::optional<std::vector<std::pair<std::string, std::string>>> match(std::string_view pattern, std::string_view path);

private:
    std::vector<Route> m_routes;
};

}
