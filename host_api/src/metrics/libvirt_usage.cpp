#include "metrics/libvirt_usage.h"

#include "vm/vm_state.h"

#include <algorithm>

namespace vellmoor::host_api {

LibvirtUsage::LibvirtUsage(Hypervisor& hv)
    : m_hv(hv)
{
}

VmUsage usage_from_stats(const DomainStats& s, std::optional<std::pair<long long, unsigned long long>> before, long long t)
{
    VmUsage u;
    if (before && t > before->first && s.cpu_time_ns >= before->second && s.vcpus > 0) {
        double wall_ns = static_cast<double>(t - before->first) * 1e9;
        u.cpu_pct = std::min(100.0, 100.0 * static_cast<double>(s.cpu_time_ns - before->second) / (wall_ns * s.vcpus));
    }
    if (s.balloon_available_kib > 0 && s.balloon_unused_kib <= s.balloon_available_kib)
        u.mem_pct = 100.0 * static_cast<double>(s.balloon_available_kib - s.balloon_unused_kib) / static_cast<double>(s.balloon_available_kib);
    if (s.disk_capacity > 0) {
        u.disk_pct = 100.0 * static_cast<double>(s.disk_allocation) / static_cast<double>(s.disk_capacity);
        if (u.disk_pct > 100)
            u.disk_pct = 100;
    }
    return u;
}

std::vector<UsageReading> LibvirtUsage::read(const Inventory&, long long now)
{
    auto stats = m_hv.stats();
    if (!stats)
        return {};
    return readings(*stats, now);
}

std::vector<UsageReading> LibvirtUsage::readings(const std::vector<DomainStats>& stats, long long now)
{
    std::vector<UsageReading> out;
    std::map<std::string, std::pair<long long, unsigned long long>> next;
    for (auto& s : stats) {
        std::optional<std::pair<long long, unsigned long long>> before;
        if (auto it = m_last_cpu.find(s.name); it != m_last_cpu.end())
            before = it->second;
        out.push_back({ s.name, std::string(state_name(s.state)), usage_from_stats(s, before, now) });
        // Only a reading of a guest that runs (and keeps running) starts a
        // rate: a stopped guest's counter starts again from zero.
        if (s.state == VmState::Running || s.state == VmState::Blocked || s.state == VmState::Paused)
            next[s.name] = { now, s.cpu_time_ns };
    }
    m_last_cpu = std::move(next);
    return out;
}

}
