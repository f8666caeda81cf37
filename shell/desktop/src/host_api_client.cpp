#include "vellmoor/desktop/host_api_client.h"

#include <curl/curl.h>

#include <mutex>

namespace vellmoor::desktop {

namespace {

struct Transfer {
    std::string body;
    std::stop_token stop;
};

size_t append_body(char* data, size_t size, size_t count, void* transfer)
{
    static_cast<Transfer*>(transfer)->body.append(data, size * count);
    return size * count;
}

// libcurl calls this often during a transfer, also while it waits for a
// connection or a reply; a non-zero answer aborts the transfer.
int abort_when_stopped(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(transfer)->stop.stop_requested() ? 1 : 0;
}

}

std::unique_ptr<HostApiClient> HostApiClient::create(std::chrono::milliseconds limit)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* handle = curl_easy_init();
    if (!handle)
        return nullptr;
    return std::unique_ptr<HostApiClient>(new HostApiClient(handle, limit));
}

HostApiClient::HostApiClient(void* handle, std::chrono::milliseconds limit)
    : m_handle(handle)
    , m_limit(limit)
{
}

HostApiClient::~HostApiClient()
{
    curl_easy_cleanup(static_cast<CURL*>(m_handle));
}

HostApiResponse HostApiClient::get(const std::string& url, std::stop_token stop)
{
    CURL* curl = static_cast<CURL*>(m_handle);
    Transfer transfer { {}, stop };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    // The host API is on loopback; a proxy from the environment has no
    // business there.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limit.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_stopped);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK)
        return { HostApiResponse::Outcome::Body, std::move(transfer.body) };
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return { status != 0 ? HostApiResponse::Outcome::BodyUnreadable : HostApiResponse::Outcome::RequestFailed, {} };
}

}
