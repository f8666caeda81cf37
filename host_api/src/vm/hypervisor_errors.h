#pragma once

#include "core/api_error.h"
#include "vm/hypervisor.h"

#include <string_view>

namespace vellmoor::host_api {

// How the API answers a hypervisor error; `name` is the VM the request
// named, for the "no VM named ..." answer.
ApiError to_api_error(const HypervisorError&, std::string_view name = {});

}
