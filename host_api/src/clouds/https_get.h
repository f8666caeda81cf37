#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// How long and how much a call to a provider's API may take. A provider
// that is slow or sends too much is unreachable for this round; the next
// refresh asks again.
struct HttpsLimits {
    std::chrono::milliseconds connect { 3000 };
    std::chrono::milliseconds total { 5000 };
    std::size_t max_body = 4 * 1024 * 1024;
};

struct HttpsReply {
    long status = 0;
    std::string body;
};

// One GET over https only: no other scheme, no redirects, no cookies, the
// system's certificate authorities (or `ca_file`, which tests use for their
// own). `headers` are sent as given; the caller keeps secrets out of `url`,
// because error texts may name it.
std::expected<HttpsReply, std::string> https_get(const std::string& url, const std::vector<std::string>& headers,
    const HttpsLimits&, const std::string& ca_file = {});

}
