#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace vellmoor::host_api {

// The power health answer from the kernel's power_supply class. A host
// without a battery says so ("unknown") instead of inventing readings.
// `root` is "/" normally; tests point it at a fixture tree.
nlohmann::json read_power_health(const std::filesystem::path& root, const std::string& hostname);

}
