#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vellmoor::host_api {

inline constexpr long long kDefaultHostReserveMb = 17408;

struct MemoryPolicy {
    long long total_vm_cap_mb = 0;
    long long host_reserve_mb = kDefaultHostReserveMb;
    std::string enforcement = "block"; // "block", "warn" or "off"
};

// The cap when none was set: the host's memory less the reserve, but never
// below half of the host's memory, so that a reserve sized for a larger
// machine does not block every start on a small one.
long long default_vm_cap_mb(long long host_memory_mb, long long reserve_mb);

// The memory cap, kept in the preferences file ("prefs.json": the operator's
// config folder on a real host, the state folder in the demo). A file that is
// not a JSON object reads as the defaults and is moved aside to
// "prefs.json.bad", never overwritten; a value out of range reads as its
// default.
class MemoryPolicyStore {
public:
    // `host_memory_mb` is the memory of the machine the VMs run on, which
    // the default cap derives from.
    MemoryPolicyStore(std::filesystem::path prefs_file, long long host_memory_mb);

    MemoryPolicy get() const;
    // Applies the fields present in `update` (all checked first; nothing
    // changes on a bad value).
    ApiResult<MemoryPolicy> update(const nlohmann::json& update);

    const std::filesystem::path& file() const { return m_file; }

private:
    // The file's settings, or nothing when it is missing; a damaged one is
    // moved aside first.
    std::optional<nlohmann::json> load_file() const;

    std::filesystem::path m_file;
    mutable std::mutex m_mutex; // guards m_policy and the file
    MemoryPolicy m_policy;
};

}
