#pragma once

#include "metrics/usage_source.h"

#include "metrics/metrics_store.h"

#include <string_view>

namespace vellmoor::host_api {

// DEMO SOURCE. Plausible, repeatable usage for the demo fleet: each VM gets
// a profile (busy, idle, nearly full disk, ...) and a daily rhythm, so the
// cards, charts and right-sizing verdicts look like a real host's.
class DemoUsage final : public UsageSource {
public:
    std::vector<UsageReading> read(const Inventory&, long long now) override;

    static VmUsage usage_at(std::string_view vm, long long t);
    // Fills the store with recorded history ending at `now` for every VM
    // that has none yet, so charts are not empty on the first visit.
    static void seed_history(MetricsStore&, const Inventory&, long long now);
};

}
