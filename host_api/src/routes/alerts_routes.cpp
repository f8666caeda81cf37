#include "routes/routes.h"

#include "alerts/alert_records.h"
#include "alerts/alerts_agent.h"
#include "core/json_body.h"

namespace vellmoor::host_api {

void register_alerts_routes(Router& r, Services& s)
{
    if (!s.alerts)
        return;
    r.add("GET", "/api/alerts/health", "Alerts agent health", [&s](const RouteContext&) { return json_response(200, s.alerts->health()); });
    r.add("GET", "/api/alerts/catalog", "The alerts a phone can subscribe to", [&s](const RouteContext&) {
        return json_response(200, s.alerts->catalog());
    });
    r.add("GET", "/api/alerts/devices", "The operator's phones and their subscriptions", [&s](const RouteContext&) {
        return json_response(200, s.alerts->devices());
    });
    r.add("POST", "/api/alerts/subscribe", "Replaces a phone's subscriptions (device_id, alert_ids)", [&s](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        nlohmann::json catalog = s.alerts->catalog();
        if (catalog.value("agent", "") == "unavailable")
            return error_response(502, "the alerts agent is not reachable");
        auto change = read_subscription_change(*body, catalog["catalog"]);
        if (!change)
            return to_response(change.error());
        return reply(s.alerts->subscribe(*change));
    });
}

}
