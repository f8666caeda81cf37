#include "core/router.h"

#include "core/text_rules.h"
#include "vellmoor/assets/asset_server.h"

#include <stdexcept>

namespace vellmoor::host_api {

namespace {

std::vector<std::string_view> split_path(std::string_view path)
{
    std::vector<std::string_view> out;
    if (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    while (true) {
        auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

}

const std::string& RouteContext::param(std::string_view name) const
{
    for (auto& [k, v] : params)
        if (k == name)
            return v;
    throw std::logic_error("route has no parameter " + std::string(name));
}

void Router::add(std::string method, std::string pattern, std::string summary, RouteHandler handler)
{
    m_routes.push_back({ std::move(method), std::move(pattern), std::move(summary), std::move(handler) });
}

void Router::document(std::string method, std::string pattern, std::string summary)
{
    m_routes.push_back({ std::move(method), std::move(pattern), std::move(summary), {} });
}

std::optional<std::vector<std::pair<std::string, std::string>>> Router::match(std::string_view pattern, std::string_view path)
{
    auto want = split_path(pattern);
    auto have = split_path(path);
    if (want.size() != have.size())
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> params;
    for (std::size_t i = 0; i < want.size(); ++i) {
        std::string_view w = want[i];
        if (w.size() > 2 && w.front() == '{' && w.back() == '}') {
            if (have[i].empty())
                return std::nullopt;
            params.emplace_back(std::string(w.substr(1, w.size() - 2)), assets::percent_decode_lossy(have[i]));
        } else if (w != have[i]) {
            return std::nullopt;
        }
    }
    return params;
}

std::optional<Response> Router::dispatch(const Request& request) const
{
    std::string_view method = request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    std::string allowed;
    for (const Route& route : m_routes) {
        if (!route.handler)
            continue;
        auto params = match(route.pattern, request.path());
        if (!params)
            continue;
        if (route.method == method) {
            // Decoded names end at a NUL when they reach C, so "web1%00x"
            // would act on "web1": a segment that is not plain text is
            // refused before any handler sees it.
            for (auto& [key, value] : *params)
                if (auto problem = text_problem(value, LineBreaks::Refused))
                    return error_response(400, key + " in the path " + *problem);
            return route.handler(RouteContext { request, std::move(*params) });
        }
        if (allowed.find(route.method) == std::string::npos)
            allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    if (allowed.empty())
        return std::nullopt;
    Response r = error_response(405, "method " + request.method + " not allowed here; use " + allowed);
    r.set_header("Allow", allowed);
    return r;
}

}
