#include "clouds/https_get.h"

#include <curl/curl.h>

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
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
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

}

std::expected<HttpsReply, std::string> https_get(const std::string& url, const std::vector<std::string>& headers,
    const HttpsLimits& limits, const std::string& ca_file)
{
    init_curl_once();
    if (!url.starts_with("https://"))
        return std::unexpected("only https is allowed");
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected("out of memory");
    std::unique_ptr<curl_slist, ListDeleter> list;
    for (const auto& h : headers) {
        curl_slist* next = curl_slist_append(list.get(), h.c_str());
        if (!next)
            return std::unexpected("out of memory");
        (void)list.release();
        list.reset(next);
    }
    Body body;
    body.limit = limits.max_body;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "ambrel-onprem-host-api/" HOST_API_VERSION);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!ca_file.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());

    CURLcode rc = curl_easy_perform(c);
    if (body.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected("the answer is larger than " + std::to_string(limits.max_body / 1024) + " KiB");
    if (rc == CURLE_OPERATION_TIMEDOUT)
        return std::unexpected("no answer within " + std::to_string(limits.total.count()) + " ms");
    if (rc != CURLE_OK)
        return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    HttpsReply reply;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(body.data);
    return reply;
}

}
