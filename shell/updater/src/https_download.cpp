/*
 * Downloads one https resource into memory with libcurl, bounded by a byte budget and cancellable
 * through a stop token. https_get sets up a single easy handle whose write and progress callbacks
 * share one Transfer record: append_body fills and bounds the body, and abort_when_stopped polls
 * the token. After the transfer, size, protocol, curl and HTTP status failures become readable
 * messages, with size_text formatting the limit.
 */
#include "vellmoor/updater/https_download.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vellmoor::updater {

namespace {

// Both callbacks reach this record through their opaque pointer; too_large records that
// append_body, not the server, ended the transfer.
struct Transfer {
    std::string body;
    std::uint64_t max_bytes = 0;
    bool too_large = false;
    std::stop_token stop;
};

size_t append_body(char* data, size_t size, size_t count, void* opaque)
{
    auto* transfer = static_cast<Transfer*>(opaque);
    // Rejects a chunk that would push the body past max_bytes. Returning a count other than size *
    // count makes curl stop with a write error, which https_get reports through too_large instead.
    if (transfer->body.size() + size * count > transfer->max_bytes) {
        transfer->too_large = true;
        return 0; // aborts the transfer
    }
    transfer->body.append(data, size * count);
    return size * count;
}

int abort_when_stopped(void* opaque, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer, which then surfaces as a failed download.
    return static_cast<Transfer*>(opaque)->stop.stop_requested() ? 1 : 0;
}

// Uses the largest unit that divides exactly: 268435456 gives "256 MiB", 65536 gives "64 KiB",
// 1000 gives "1000 bytes".
std::string size_text(std::uint64_t bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}

webshell::Result<std::string> https_get(const std::string& url, std::uint64_t max_bytes, const HttpsSettings& settings, std::stop_token stop)
{
    static std::once_flag initialised;
    // curl_global_init is not thread-safe, so it runs once per process, on whichever thread
    // downloads first.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle)
        return webshell::fail("The update download could not be started");
    CURL* curl = handle.get();

    Transfer transfer { {}, max_bytes, false, stop };
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Both the first request and every redirect are limited to https; a plain http address yields
    // CURLE_UNSUPPORTED_PROTOCOL.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.ca_file.empty()) {
        // Only this authority: the system's store is left out entirely.
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.ca_file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // The count is passed as seconds, the unit CURLOPT_CONNECTTIMEOUT takes.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_limit.count()));
    // A feed that stops sending is given up after a minute of silence.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    // Lets curl refuse early when the server announces a larger size; append_body still enforces
    // the limit when no size is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    // No signals are used for timeouts, as required when curl runs off the main thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting must be on, or the stop callback is never called.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_stopped);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    CURLcode result = curl_easy_perform(curl);
    // too_large is checked first because the aborted write would otherwise show only as a generic
    // write error.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return webshell::fail(url + " is larger than " + size_text(max_bytes));
    if (result == CURLE_UNSUPPORTED_PROTOCOL)
        return webshell::fail(url + " is not an https address, or redirects to one that is not");
    if (result != CURLE_OK)
        return webshell::fail("Could not download " + url + ": " + (error[0] ? std::string(error) : std::string(curl_easy_strerror(result))));
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Redirects were followed, so this is the final response; any status other than 200, including
    // 204, counts as failure.
    if (status != 200)
        return webshell::fail("Could not download " + url + ": the server answered " + std::to_string(status));
    return std::move(transfer.body);
}

}
