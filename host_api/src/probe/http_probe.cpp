#include "probe/http_probe.h"

#include "core/curl_call.h"
#include "core/http.h"
#include "probe/dot_path.h"

#include <curl/curl.h>

#include <memory>

namespace vellmoor::host_api {

namespace {

using Clock = std::chrono::steady_clock;

void init_curl_once()
{
    // Not thread-safe in every libcurl, so done once, before the first handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
std::string url_part(CURLU* u, CURLUPart part)
{
    char* text = nullptr;
    if (curl_url_get(u, part, &text, 0) != CURLUE_OK || !text)
        return {};
    std::string out(text);
    curl_free(text);
    return out;
}

std::string mib(std::size_t bytes)
{
    return bytes % (1024 * 1024) == 0 ? std::to_string(bytes / (1024 * 1024)) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string seconds(std::chrono::milliseconds ms)
{
    return ms.count() % 1000 == 0 ? std::to_string(ms.count() / 1000) + " s" : std::to_string(ms.count()) + " ms";
}

}

std::expected<void, std::string> check_probe_url(std::string_view url)
{
    init_curl_once();
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u)
        return std::unexpected("out of memory");
    // The scheme first: "javascript:x" is no URL curl reads, but its answer is about the scheme.
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::unexpected("not a valid URL");
    std::string scheme = to_lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return std::unexpected("only http and https URLs can be probed");
    std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::unexpected("not a valid URL");
    if (!url_part(u.get(), CURLUPART_USER).empty() || !url_part(u.get(), CURLUPART_PASSWORD).empty())
        return std::unexpected("a probe sends no credentials; take them out of the URL");
    if (url_part(u.get(), CURLUPART_HOST).empty())
        return std::unexpected("not a valid URL");
    return {};
}

std::expected<std::string, std::string> fetch_for_probe(std::string_view first_url, const ProbeLimits& limits)
{
    init_curl_once();
    const auto deadline = Clock::now() + limits.timeout;
    const std::string timed_out = "timed out after " + seconds(limits.timeout);
    std::string url(first_url);
    for (int hop = 0;; ++hop) {
        if (auto ok = check_probe_url(url); !ok)
            return std::unexpected(hop == 0 ? ok.error() : "redirected to a URL that cannot be probed: " + ok.error());
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::unexpected(timed_out);

        CurlCall call;
        call.url = url;
        call.timeout = left;
        call.max_body = limits.max_body;
        call.user_agent = "ambrel-onprem-host-api probe";
        auto reply = curl_call(call);
        if (!reply) {
            switch (reply.error().kind) {
            case CurlFailure::TimedOut:
                return std::unexpected(timed_out);
            case CurlFailure::TooLarge:
                return std::unexpected("reply larger than " + mib(limits.max_body));
            case CurlFailure::HostNotFound:
                return std::unexpected("host not found");
            case CurlFailure::Refused:
                return std::unexpected("connection refused");
            case CurlFailure::Other:
                break;
            }
            return std::unexpected(reply.error().text);
        }
        long status = reply->status;
        // Redirects are followed here, one by one, so that each is checked.
        if (status >= 300 && status < 400 && !reply->redirect_url.empty()) {
            if (hop >= limits.max_redirects)
                return std::unexpected("more than " + std::to_string(limits.max_redirects) + " redirects");
            url = reply->redirect_url;
            continue;
        }
        if (status < 200 || status >= 300)
            return std::unexpected("HTTP " + std::to_string(status));
        return std::move(reply->body);
    }
}

ProbeResult probe_url(std::string_view url, std::string_view path, const ProbeLimits& limits)
{
    auto body = fetch_for_probe(url, limits);
    if (!body)
        return ProbeResult::failure(body.error());
    return read_reply_body(*body, path);
}

}
