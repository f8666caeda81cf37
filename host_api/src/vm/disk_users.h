#pragma once

#include "core/api_error.h"
#include "vm/disk_removal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

class Hypervisor;

// A file that a running domain has open, as DiskUsers gathers it.
struct OpenDisk {
    std::string domain;
    std::filesystem::path file; // resolved
    DiskUse use = DiskUse::Direct;
};

// Why starting a domain whose disks are `files` (resolved) would fail
// because running domains hold them, or nothing. QEMU locks every file of
// a running guest's chain, so a template whose clones run cannot boot; the
// answer says so instead of passing on QEMU's locking error.
std::optional<std::string> disk_in_use_refusal(std::string_view starting, const std::vector<std::filesystem::path>& files, const std::vector<OpenDisk>& open);

// Which domain uses which disk file, directly or in the backing chain below
// one of its disks, read from the definitions and from the images
// themselves (read_backing_chain).
class DiskUsers {
public:
    explicit DiskUsers(Hypervisor&);

    // Every file the domains other than `except` use.
    ApiResult<std::vector<DiskOfOtherDomain>> of_others(std::string_view except);
    // The 409 to answer when starting `name` would open a file that a
    // running domain holds.
    ApiResult<void> check_start(std::string_view name);

private:
    Hypervisor& m_hv;
};

}
