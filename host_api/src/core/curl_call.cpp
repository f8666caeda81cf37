#include "core/curl_call.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace vellmoor::host_api {

namespace {

void init_curl_once()
{
    // Not thread-safe in every libcurl, so done once, before the first handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const
    {
        for (curl_slist* h = l; h; h = h->next)
            ::explicit_bzero(h->data, std::strlen(h->data));
        curl_slist_free_all(l);
    }
};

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

CurlError failure(CurlFailure kind, CURLcode rc, const char* error)
{
    return { kind, error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)) };
}

}

std::expected<CurlReply, CurlError> curl_call(const CurlCall& call)
{
    init_curl_once();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(CurlError { CurlFailure::Other, "out of memory" });
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& h : call.headers) {
        curl_slist* next = curl_slist_append(headers.get(), h.c_str());
        if (!next)
            return std::unexpected(CurlError { CurlFailure::Other, "out of memory" });
        (void)headers.release();
        headers.reset(next);
    }
    Body body { {}, call.max_body, false };
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, call.protocols.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy turns off the http_proxy/https_proxy/all_proxy variables.
    if (call.proxy == ProxyUse::None)
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (call.connect_timeout.count() > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(call.max_body));
    if (call.method != "GET")
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    if (!call.body.empty() || call.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!call.user_agent.empty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, call.user_agent.c_str());
    if (call.accept_compressed)
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    if (!call.ca_file.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, call.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    CURLcode rc = curl_easy_perform(c);
    headers.reset();
    if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(failure(CurlFailure::TooLarge, rc, error));
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected(failure(CurlFailure::TimedOut, rc, error));
    if (rc == CURLE_COULDNT_RESOLVE_HOST)
        return std::unexpected(failure(CurlFailure::HostNotFound, rc, error));
    if (rc == CURLE_COULDNT_CONNECT)
        return std::unexpected(failure(CurlFailure::Refused, rc, error));
    if (rc != CURLE_OK)
        return std::unexpected(failure(CurlFailure::Other, rc, error));
    CurlReply reply;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    char* location = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        reply.redirect_url = location;
    reply.body = std::move(body.data);
    return reply;
}

}
