#pragma once

#include "metrics/usage_source.h"
#include "vm/hypervisor.h"

#include <map>

namespace vellmoor::host_api {

// Usage from libvirt's bulk statistics. CPU needs two readings of a
// running guest, so the first sample of a VM after each start has none.
class LibvirtUsage final : public UsageSource {
public:
    explicit LibvirtUsage(Hypervisor&);
    std::vector<UsageReading> read(const Inventory&, long long now) override;
    // One round from statistics already read; read() is this on libvirt's.
    std::vector<UsageReading> readings(const std::vector<DomainStats>&, long long now);

private:
    Hypervisor& m_hv;
    std::map<std::string, std::pair<long long, unsigned long long>> m_last_cpu; // name -> (time, cpu ns)
};

// The usage of one VM from two readings; exposed for tests.
VmUsage usage_from_stats(const DomainStats& now, std::optional<std::pair<long long, unsigned long long>> before, long long t);

}
