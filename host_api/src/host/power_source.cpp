#include "host/power_source.h"

#include "host/tuned_profile.h"

namespace vellmoor::host_api {

HostPowerSource::HostPowerSource(Config config, std::function<long long()> now, std::function<std::string()> hostname)
    : m_config(std::move(config))
    , m_now(std::move(now))
    , m_hostname(std::move(hostname))
{
}

nlohmann::json HostPowerSource::health()
{
    PowerFacts facts;
    facts.reading = read_power_supplies(m_config.root);
    facts.expectation = m_config.expectation;
    facts.hostname = m_hostname();
    const long long now = m_now();
    const bool mains = on_mains(facts.reading);
    std::optional<double> capacity = facts.reading.battery ? facts.reading.battery->capacity_pct : std::nullopt;

    std::lock_guard lock(m_mutex);
    // A session runs from the last change between mains and battery this
    // service saw, or from its start.
    if (!m_session || m_session->on_mains != mains)
        m_session = SessionStart { mains, now, capacity };
    else if (!m_session->capacity_pct)
        m_session->capacity_pct = capacity;
    PowerSession session { mains, now - m_session->since, std::nullopt };
    if (capacity && m_session->capacity_pct)
        session.pct_delta = *capacity - *m_session->capacity_pct;
    facts.session = session;

    if (!m_tuned_at || now - *m_tuned_at >= m_config.tuned_refresh_s || now < *m_tuned_at) {
        m_tuned = read_tuned_profile(m_config.tuned_program, m_config.tuned_timeout);
        m_tuned_at = now;
    }
    facts.tuned = m_tuned;
    return power_health(facts);
}

}
