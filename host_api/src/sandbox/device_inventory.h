#pragma once

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

// "/api/cyber/device-inventory" from the collector's state: the summary
// counts, the devices per namespace (most devices first), the runs and
// observations newest first, and the devices most recently seen first.
nlohmann::json inventory_answer(const nlohmann::json& inventory);

}
