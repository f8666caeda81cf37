#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// A file disk of the domain that is being deleted.
struct DiskOfDeletedDomain {
    std::string path; // as its definition names it
    // With symbolic links resolved; none when that failed.
    std::optional<std::filesystem::path> resolved;
};

// How a domain uses a file.
enum class DiskUse {
    Direct, // a disk source in its definition
    BackingFile, // in the backing chain below one of its disks
};

// A file that another domain uses.
struct DiskOfOtherDomain {
    std::string domain;
    std::string path; // as its definition or its overlay names it
    DiskUse use = DiskUse::Direct;
    // With symbolic links resolved; none when that failed (a missing file).
    std::optional<std::filesystem::path> resolved;
};

// Everything the choice depends on, gathered by the caller so that the
// rule itself touches neither libvirt nor the file system.
struct DiskRemovalFacts {
    std::vector<DiskOfDeletedDomain> disks;
    // The images directory with symbolic links resolved; empty when it
    // could not be, and then nothing is removed.
    std::filesystem::path images_dir;
    std::vector<DiskOfOtherDomain> other_domains_disks;
};

// The disks a delete removes, resolved, in the definition's order: those
// inside the images directory that no other domain uses, neither as its
// disk nor anywhere in the backing chain below one (a template's disk under
// its clones' overlays). A domain may point at a shared base image, or at a
// file the operator keeps elsewhere, and those stay. Files are compared
// resolved, and as written (normalised) where one could not be resolved.
std::vector<std::filesystem::path> removable_disks(const DiskRemovalFacts&);

}
