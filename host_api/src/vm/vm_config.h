#pragma once

#include "host/memory_policy.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// What the three parts of the VM model are built with.
struct VmConfig {
    bool demo = false;
    std::filesystem::path images_dir;
    std::function<long long()> now = [] { return static_cast<long long>(::time(nullptr)); };
    std::function<MemoryPolicy()> memory_policy;
    // Called after any change to a definition or state (the demo saves
    // its node description from here).
    std::function<void()> on_changed;
    // Called after a VM was deleted (its metric history goes too).
    std::function<void(const std::string&)> on_deleted;
    // Non-libvirt records folded into the fleet list.
    std::function<std::vector<nlohmann::json>()> extras;
};

}
