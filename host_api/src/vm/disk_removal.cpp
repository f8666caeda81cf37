#include "vm/disk_removal.h"

#include <set>

namespace vellmoor::host_api {

std::vector<std::filesystem::path> removable_disks(const DiskRemovalFacts& facts)
{
    std::set<std::filesystem::path> used_elsewhere;
    for (auto& other : facts.other_domains_disks) {
        used_elsewhere.insert(std::filesystem::path(other.path).lexically_normal());
        if (other.resolved)
            used_elsewhere.insert(*other.resolved);
    }

    std::vector<std::filesystem::path> removable;
    if (facts.images_dir.empty())
        return removable;
    for (auto& disk : facts.disks) {
        if (!disk.resolved || used_elsewhere.contains(*disk.resolved) || used_elsewhere.contains(std::filesystem::path(disk.path).lexically_normal()))
            continue;
        auto inside = disk.resolved->lexically_relative(facts.images_dir);
        if (!inside.empty() && *inside.begin() != ".." && inside.is_relative())
            removable.push_back(*disk.resolved);
    }
    return removable;
}

}
