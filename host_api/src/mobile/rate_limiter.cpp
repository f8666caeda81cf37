#include "mobile/rate_limiter.h"

#include <algorithm>
#include <cmath>

namespace vellmoor::host_api {

RateLimiter::RateLimiter(double burst, double period_s, std::size_t max_clients)
    : m_burst(burst)
    , m_period_s(period_s)
    , m_max_clients(max_clients)
{
}

RateLimiter::Verdict RateLimiter::take(std::string_view client, double now_s)
{
    std::lock_guard lock(m_mutex);
    auto it = m_buckets.find(client);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= m_max_clients) {
            // Forget the buckets that have filled up again: they hold nothing
            // a new bucket would not.
            std::erase_if(m_buckets, [&](const auto& entry) {
                return entry.second.tokens + (now_s - entry.second.at) * m_burst / m_period_s >= m_burst;
            });
            // Still full: a flood of addresses; the oldest one goes.
            if (m_buckets.size() >= m_max_clients) {
                auto oldest = std::min_element(m_buckets.begin(), m_buckets.end(),
                    [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
                m_buckets.erase(oldest);
            }
        }
        it = m_buckets.emplace(std::string(client), Bucket { m_burst, now_s }).first;
    }
    Bucket& b = it->second;
    // A clock that went back refills nothing.
    // Multiplied before dividing, so whole seconds give whole tokens.
    b.tokens = std::min(m_burst, b.tokens + std::max(0.0, now_s - b.at) * m_burst / m_period_s);
    b.at = std::max(b.at, now_s);
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return { true, 0 };
    }
    return { false, static_cast<long long>(std::ceil((1 - b.tokens) * m_period_s / m_burst)) };
}

}
