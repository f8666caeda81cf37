#include "mesh/control_server_http.h"

#include "core/curl_call.h"

namespace vellmoor::host_api {

std::expected<ControlServerReply, std::string> curl_control_server_transport(const ControlServerCall& call)
{
    CurlCall request;
    request.url = call.url;
    request.method = call.method;
    request.body = call.body;
    request.headers.push_back("Accept: application/json");
    if (!call.body.empty())
        request.headers.push_back("Content-Type: application/json");
    if (call.bearer)
        request.headers.push_back("Authorization: Bearer " + std::string(call.bearer->reveal()));
    request.timeout = call.timeout;
    // The log store and the alerts and camera agents are called this way too.
    request.user_agent = "ambrel-onprem-host-api/" HOST_API_VERSION;
    auto reply = curl_call(request);
    // The header list held the key.
    for (auto& header : request.headers)
        wipe(header);
    if (!reply) {
        if (reply.error().kind == CurlFailure::TooLarge)
            return std::unexpected(std::string("the answer is larger than 4 MiB"));
        return std::unexpected(reply.error().text);
    }
    return ControlServerReply { reply->status, std::move(reply->body) };
}

}
