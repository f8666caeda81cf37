#pragma once

#include "core/api_error.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace vellmoor::host_api {

// Where the containers inside a VM come from. The host cannot see into a
// guest by itself: an agent in the guest has to say what runs there. An
// agent plugs in as an implementation of this interface, handed to the
// routes in `Services::containers`; without one every VM has none.
class ContainerSource {
public:
    virtual ~ContainerSource() = default;
    // {"count": N, "containers": [{"name", "state", "runtime", "image"}]}
    // for a VM that exists; the 404 (or other failure) otherwise.
    virtual ApiResult<nlohmann::json> containers(std::string_view vm) = 0;
};

// The answer for a VM no agent speaks for.
inline nlohmann::json no_containers()
{
    return nlohmann::json { { "count", 0 }, { "containers", nlohmann::json::array() } };
}

}
