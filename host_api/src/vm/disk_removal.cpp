#include "vm/disk_removal.h"

#include <set>

namespace vellmoor::host_api {

std::vector<std::filesystem::path> removable_disks(const DiskRemovalFacts& facts)
{
    std::set<std::string> used_elsewhere;
    for (auto& other : facts.other_domains_disks)
        if (other.use == DiskUse::Direct)
            used_elsewhere.insert(other.path);

    std::vector<std::filesystem::path> removable;
    for (auto& disk : facts.disks) {
        if (!disk.resolved || used_elsewhere.contains(disk.path))
            continue;
        auto inside = disk.resolved->lexically_relative(facts.images_dir);
        if (!inside.empty() && *inside.begin() != ".." && inside.is_relative())
            removable.push_back(*disk.resolved);
    }
    return removable;
}

}
