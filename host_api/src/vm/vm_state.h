#pragma once

#include <string_view>

namespace vellmoor::host_api {

// The console's words for libvirt's domain states.
std::string_view state_name(int libvirt_state);

// States whose domain still holds host resources (a process exists).
bool state_is_active(std::string_view state);

}
