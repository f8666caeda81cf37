#pragma once

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace vellmoor::desktop {

// What one GET came to. The status code is not looked at: only the body
// decides.
struct HostApiResponse {
    enum class Outcome {
        RequestFailed,  // no response: cannot connect, time limit, transport error
        BodyUnreadable, // a response began but its body could not be read whole
        Body,
    };
    Outcome outcome = Outcome::RequestFailed;
    std::string body;
};

// A small HTTP client for the host API (libcurl), with a time limit per
// request. Requests end early when their stop token is requested.
class HostApiClient {
public:
    static constexpr std::chrono::milliseconds kRequestLimit { 5000 };

    // Fails only when libcurl cannot give a handle.
    static std::unique_ptr<HostApiClient> create(std::chrono::milliseconds limit = kRequestLimit);
    ~HostApiClient();
    HostApiClient(const HostApiClient&) = delete;
    HostApiClient& operator=(const HostApiClient&) = delete;

    HostApiResponse get(const std::string& url, std::stop_token stop);

private:
    HostApiClient(void* handle, std::chrono::milliseconds limit);

    void* m_handle; // CURL*
    std::chrono::milliseconds m_limit;
};

}
