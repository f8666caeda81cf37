#include "routes/routes.h"

#include "core/json_body.h"
#include "mobile/rate_limiter.h"
#include "mobile/share_request.h"
#include "sandbox/share_approvals.h"

namespace vellmoor::host_api {

void register_mobile_routes(Router& r, Services& s)
{
    r.add("POST", "/api/mobile/wifi-share-requests", "A phone asks to share a Wi-Fi connection; answers Wendmark's decision (20 a minute per client)",
        [&s](const RouteContext& c) {
            if (s.share_requests) {
                auto verdict = s.share_requests->take(c.request.peer, static_cast<double>(s.now()));
                if (!verdict.allowed) {
                    Response refused = error_response(429, "too many share requests from this client; try again in " + std::to_string(verdict.retry_after_s) + " s");
                    refused.set_header("Retry-After", std::to_string(verdict.retry_after_s));
                    return refused;
                }
            }
            auto body = json_object_body(c.request);
            if (!body)
                return body.error();
            auto request = read_share_request(*body);
            if (!request)
                return to_response(request.error());
            return reply(request_share(s.sandbox, *request, c.request.peer, s.now()));
        });
    r.add("GET", "/api/mobile/wifi-share-requests", "The share requests phones sent, newest first, with their decisions", [&s](const RouteContext&) {
        return json_response(200, kept_share_requests(s.sandbox));
    });
}

}
