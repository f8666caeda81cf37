#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>

namespace vellmoor::host_api {

struct MemoryPolicy {
    long long total_vm_cap_mb = 46080;
    long long host_reserve_mb = 17408;
    std::string enforcement = "block"; // "block", "warn" or "off"
};

// The memory cap, kept in the preferences file of the state directory.
class MemoryPolicyStore {
public:
    explicit MemoryPolicyStore(std::filesystem::path prefs_file);

    MemoryPolicy get() const;
    // Applies the fields present in `update` (all checked first; nothing
    // changes on a bad value).
    ApiResult<MemoryPolicy> update(const nlohmann::json& update);

    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex; // guards m_policy and the file
    MemoryPolicy m_policy;
};

}
