#include "mesh/control_server_http.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace vellmoor::host_api {

namespace {

constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

void init_curl_once()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<std::string*>(user);
    std::size_t n = size * count;
    if (body->size() + n > kMaxBody)
        return 0;
    body->append(data, n);
    return n;
}

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}

std::expected<ControlServerReply, std::string> curl_control_server_transport(const ControlServerCall& call)
{
    init_curl_once();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        return std::unexpected(std::string("cannot start an HTTP request"));
    CURL* c = curl.get();
    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](const std::string& h) { headers.reset(curl_slist_append(headers.release(), h.c_str())); };
    add_header("Accept: application/json");
    if (!call.body.empty())
        add_header("Content-Type: application/json");
    if (call.bearer) {
        std::string line = "Authorization: Bearer " + std::string(call.bearer->reveal());
        add_header(line);
        wipe(line);
    }
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    // A POST without a body still says so (Content-Length: 0).
    if (!call.body.empty() || call.method == "POST") {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, call.body.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "ambrel-onprem-host-api mesh");
    CURLcode rc = curl_easy_perform(c);
    // The header list held the key; it goes before anything else can look.
    for (curl_slist* h = headers.get(); h; h = h->next)
        ::explicit_bzero(h->data, std::char_traits<char>::length(h->data));
    if (rc != CURLE_OK)
        return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    return ControlServerReply { status, std::move(body) };
}

}
