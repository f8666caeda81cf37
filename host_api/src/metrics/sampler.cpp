#include "metrics/sampler.h"

#include "core/log_line.h"
#include "vm/vm_inventory.h"

namespace vellmoor::host_api {

Sampler::Sampler(VmInventory& inventory, UsageSource& source, MetricsStore& store, UsageBoard& board, int interval_s)
    : m_inventory(inventory)
    , m_source(source)
    , m_store(store)
    , m_board(board)
    , m_interval_s(interval_s)
{
}

void Sampler::tick(long long now)
{
    auto inventory = m_inventory.current();
    if (!inventory)
        return;
    std::vector<Sample> samples;
    std::map<std::string, VmUsage, std::less<>> latest;
    for (auto& r : m_source.read(**inventory, now)) {
        // A sample stands for the time since the VM's previous one, but
        // never for more than two intervals: a gap is a gap.
        long long dt = m_interval_s;
        if (auto it = m_last_t.find(r.name); it != m_last_t.end())
            dt = std::min<long long>(now - it->second, 2LL * m_interval_s);
        m_last_t[r.name] = now;
        bool on = r.state == "running";
        samples.push_back({ r.name, now, on ? r.usage.cpu_pct : std::optional<double>(0), on ? r.usage.mem_pct : 0, r.usage.disk_pct, r.state,
            static_cast<int>(std::max<long long>(dt, 1)) });
        latest[r.name] = r.usage;
    }
    if (auto stored = m_store.insert(samples); !stored)
        log_line("metric samples not stored: ", stored.error().message);
    m_board.publish(std::move(latest));
    if (now - m_last_purge >= 3600) {
        m_store.purge_before(now - kMetricsRetentionS);
        m_last_purge = now;
    }
}

}
