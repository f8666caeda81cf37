#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// The appliance services' state until real agents are wired: one JSON value
// per service, seeded from the bundled demo data set and kept in the state
// directory, so that writes from the operations pages stick across
// restarts. A key added to the seed later appears without losing saved ones.
class SandboxStore {
public:
    // An empty `file` keeps everything in memory (tests).
    SandboxStore(std::filesystem::path file, std::string_view seed_json);

    // A copy of the value (null when the key is unknown).
    nlohmann::json get(std::string_view key) const;
    // Changes one value and saves the whole store before answering; on a
    // failed save nothing changes.
    ApiResult<nlohmann::json> update(std::string_view key, const std::function<void(nlohmann::json&)>& edit);

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex; // guards m_state and the file
    nlohmann::json m_state;
};

// The bundled data set.
std::string_view sandbox_seed();

}
