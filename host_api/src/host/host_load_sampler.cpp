#include "host/host_load_sampler.h"

namespace vellmoor::host_api {

HostLoadSampler::HostLoadSampler(const ProcReader& proc)
    : m_proc(proc)
{
}

void HostLoadSampler::tick()
{
    auto now = m_proc.cpu_times();
    std::lock_guard lock(m_mutex);
    if (now && m_last)
        m_cpu_pct = cpu_busy_pct(*m_last, *now);
    if (now)
        m_last = now;
}

double HostLoadSampler::cpu_pct() const
{
    std::lock_guard lock(m_mutex);
    return m_cpu_pct;
}

}
