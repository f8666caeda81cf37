#pragma once

#include "metrics/metrics_store.h"
#include "metrics/usage_source.h"
#include "vm/usage_board.h"

#include <functional>
#include <map>
#include <string>

namespace vellmoor::host_api {

class VmInventory;

// One sampling round: read usage for the fleet, store it, and publish the
// latest values for the VM records. The thread around it lives in the app.
class Sampler {
public:
    Sampler(VmInventory&, UsageSource&, MetricsStore&, UsageBoard&, int interval_s);

    void tick(long long now);

private:
    VmInventory& m_inventory;
    UsageSource& m_source;
    MetricsStore& m_store;
    UsageBoard& m_board;
    int m_interval_s;
    std::map<std::string, long long> m_last_t;
    long long m_last_purge = 0;
};

}
