/*
 * Wraps one curl_call as an https-only GET that applies the caller's time and size limits and
 * turns curl failures into short texts.
 */
#include "clouds/https_get.h"

#include "core/curl_call.h"

namespace vellmoor::host_api {

std::expected<HttpsReply, std::string> https_get(const std::string& url, const std::vector<std::string>& headers,
    const HttpsLimits& limits, const std::string& ca_file)
{
    // Checked before curl is set up; curl's protocol list below also allows only https.
    if (!url.starts_with("https://"))
        return std::unexpected("only https is allowed");
    CurlCall call;
    call.url = url;
    call.headers = headers;
    call.protocols = "https";
    call.connect_timeout = limits.connect;
    call.timeout = limits.total;
    call.max_body = limits.max_body;
    call.user_agent = "ambrel-onprem-host-api/" HOST_API_VERSION;
    call.ca_file = ca_file;
    // A provider's API is on the internet; a proxy the host is set up with
    // is the way there.
    call.proxy = ProxyUse::FromEnvironment;
    call.accept_compressed = true;
    auto reply = curl_call(call);
    if (!reply) {
        // With the default limits these texts read "larger than 4096 KiB" and "no answer within
        // 5000 ms".
        if (reply.error().kind == CurlFailure::TooLarge)
            return std::unexpected("the answer is larger than " + std::to_string(limits.max_body / 1024) + " KiB");
        if (reply.error().kind == CurlFailure::TimedOut)
            return std::unexpected("no answer within " + std::to_string(limits.total.count()) + " ms");
        return std::unexpected(reply.error().text);
    }
    return HttpsReply { reply->status, std::move(reply->body) };
}

}
