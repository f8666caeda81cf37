#pragma once

#include "alerts/alerts_agent.h"
#include "mesh/control_server_http.h"

#include <memory>
#include <string>

namespace vellmoor::host_api {

// The alerts agent on the tailnet (`alerts.agent_url` in host-api.json):
// "/catalog", "/devices" and "/health" read, "/subscriptions" written, each
// with a short time limit, its answers cut down to the fields the console
// reads. An agent that does not answer reads as `agent: "unavailable"` with
// empty lists, and as a red dot.
std::unique_ptr<AlertsAgent> make_alerts_agent_client(std::string url, ControlServerTransport = curl_control_server_transport);

}
