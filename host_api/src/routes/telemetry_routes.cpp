#include "routes/routes.h"

#include "telemetry/log_store.h"

namespace vellmoor::host_api {

void register_telemetry_routes(Router& r, Services& s)
{
    if (!s.log_store)
        return;
    r.add("GET", "/api/telemetry/health", "Log store and collectors", [&s](const RouteContext&) {
        return json_response(200, s.log_store->health());
    });
    r.add("GET", "/api/telemetry/series", "Log volume by kind over window_sec seconds in steps of step_sec (at most 500 points a series)",
        [&s](const RouteContext& c) {
            auto window = read_series_window(c.query("window_sec"), c.query("step_sec"));
            if (!window)
                return to_response(window.error());
            return reply(s.log_store->series(*window));
        });
}

}
