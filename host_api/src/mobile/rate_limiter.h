#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// A token bucket per client: `burst` requests at once, refilled at `burst`
// per `period_s`. Time comes from the caller, so tests move it by hand.
// Clients that have been quiet long enough to be full again are forgotten,
// so the table never grows past `max_clients`.
class RateLimiter {
public:
    RateLimiter(double burst, double period_s, std::size_t max_clients = 1024);

    struct Verdict {
        bool allowed = false;
        // When refused: whole seconds until the next request would pass.
        long long retry_after_s = 0;
    };
    Verdict take(std::string_view client, double now_s);

private:
    struct Bucket {
        double tokens = 0;
        double at = 0;
    };

    double m_burst;
    double m_period_s;
    std::size_t m_max_clients;
    std::mutex m_mutex; // guards m_buckets
    std::map<std::string, Bucket, std::less<>> m_buckets;
};

}
