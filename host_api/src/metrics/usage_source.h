#pragma once

#include "vm/domain_facts.h"

#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

struct Inventory;

// One VM's usage at one instant.
struct UsageReading {
    std::string name;
    std::string state;
    VmUsage usage;
};

// Where usage comes from: libvirt's statistics on a real host, a
// synthesiser in the demo (the test driver reports none).
class UsageSource {
public:
    virtual ~UsageSource() = default;
    virtual std::vector<UsageReading> read(const Inventory&, long long now) = 0;
};

}
