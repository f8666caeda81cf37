#pragma once

#include "host/memory_policy.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

// What the three parts of the VM model are built with.
struct VmConfig {
    bool demo = false;
    // Where the main connection's new disks go.
    std::filesystem::path images_dir;
    // The images directories of further connections, by URI as given (the
    // user's session keeps its own).
    std::map<std::string, std::filesystem::path, std::less<>> connection_images_dirs;
    std::function<long long()> now = [] { return static_cast<long long>(::time(nullptr)); };
    std::function<MemoryPolicy()> memory_policy;
    // Called after any change to a definition or state (the demo saves
    // its node description from here).
    std::function<void()> on_changed;
    // Called after a VM was deleted (its metric history goes too).
    std::function<void(const std::string&)> on_deleted;
    // Non-libvirt records folded into the fleet list.
    std::function<std::vector<nlohmann::json>()> extras;

    const std::filesystem::path& images_dir_of(std::string_view connection) const
    {
        auto it = connection_images_dirs.find(connection);
        return it == connection_images_dirs.end() ? images_dir : it->second;
    }
};

}
