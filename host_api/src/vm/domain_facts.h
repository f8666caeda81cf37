#pragma once

#include "vm/vm_state.h"

#include <optional>
#include <string>

namespace vellmoor::host_api {

// What libvirt knows about one domain, read in one pass.
struct DomainFacts {
    std::string name;
    // The libvirt connection (URI as given) that holds the domain.
    std::string connection;
    std::string uuid;
    std::string title;
    std::string description;
    VmState state = VmState::NoState;
    // The guest crashed, whether libvirt kept it in the crashed state or
    // shut it off.
    bool guest_crashed = false;
    bool active = false;
    bool persistent = true;
    bool autostart = false;
    int vcpus = 0;
    long long max_mem_mb = 0;
    std::optional<std::string> ip;
    std::string libosinfo_metadata;
    std::string product_metadata;
};

struct DiskFree {
    double free_pct = 0;
    std::string mount;
    double total_gb = 0;
};

// The latest usage reading of a VM (from the metrics sampler).
struct VmUsage {
    // None until two readings of a running guest give a rate (the first
    // reading after each start).
    std::optional<double> cpu_pct;
    double mem_pct = 0;
    double disk_pct = 0;
    std::optional<DiskFree> disk_free;
};

}
