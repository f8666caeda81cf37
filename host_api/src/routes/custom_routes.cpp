#include "routes/routes.h"

#include "probe/http_probe.h"

#include <memory>

namespace vellmoor::host_api {

void register_custom_routes(Router& r, Services& s)
{
    auto gate = std::make_shared<ProbeGate>(s.probe_limits.max_concurrent);
    r.add("GET", "/api/custom/probe", "A custom tile's value: ?url=<http(s) URL>&path=<dot path>; {ok, value} or {ok: false, error}",
        [gate, limits = s.probe_limits](const RouteContext& c) {
            std::string url = c.query("url");
            if (url.empty())
                return error_response(400, "url is required");
            // Anything about the target is the tile's to show, so it is an
            // answer, not a failed request.
            ProbeResult result;
            if (auto ok = check_probe_url(url); !ok) {
                result = ProbeResult::failure(ok.error());
            } else if (!gate->try_enter()) {
                result = ProbeResult::failure("busy: " + std::to_string(limits.max_concurrent) + " probes already running");
            } else {
                struct Leave {
                    ProbeGate& gate;
                    ~Leave() { gate.leave(); }
                } leave { *gate };
                result = probe_url(url, c.query("path"), limits);
            }
            Response response = json_response(200, to_json(result));
            response.set_header("Cache-Control", "no-store");
            return response;
        },
        // It makes the host fetch whatever URL it is given, on the host's
        // network: a foreign page must not be able to send it even blind.
        RouteEffect::Acts);
}

}
