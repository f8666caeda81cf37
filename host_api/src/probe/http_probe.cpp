#include "probe/http_probe.h"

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
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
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

struct Body {
    std::string data;
    std::size_t limit = 0;
    bool too_large = false;
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* userdata)
{
    auto* body = static_cast<Body*>(userdata);
    std::size_t n = size * count;
    if (body->data.size() + n > body->limit) {
        body->too_large = true;
        return 0; // stops the transfer
    }
    body->data.append(data, n);
    return n;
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

        std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
        if (!curl)
            return std::unexpected("out of memory");
        CURL* c = curl.get();
        Body body { {}, limits.max_body, false };
        char error[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // Redirects are followed here, one by one, so that each is checked.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // An empty proxy turns off the http_proxy/https_proxy/all_proxy variables.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "ambrel-onprem-host-api probe");

        CURLcode rc = curl_easy_perform(c);
        if (rc == CURLE_OPERATION_TIMEDOUT)
            return std::unexpected(timed_out);
        if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            return std::unexpected("reply larger than " + mib(limits.max_body));
        if (rc != CURLE_OK) {
            if (rc == CURLE_COULDNT_RESOLVE_HOST)
                return std::unexpected("host not found");
            if (rc == CURLE_COULDNT_CONNECT)
                return std::unexpected("connection refused");
            return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
        }
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (status >= 300 && status < 400 && location) {
            if (hop >= limits.max_redirects)
                return std::unexpected("more than " + std::to_string(limits.max_redirects) + " redirects");
            url = location;
            continue;
        }
        if (status < 200 || status >= 300)
            return std::unexpected("HTTP " + std::to_string(status));
        return std::move(body.data);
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
