#pragma once

#include <string_view>

namespace vellmoor::host_api {

// A domain's run state. The hypervisor turns libvirt's numbers into it
// where it reads a domain (vm/libvirt_state.cpp); nothing after that sees
// libvirt's numbers.
enum class VmState {
    NoState,
    Running,
    Blocked,
    Paused,
    ShuttingDown,
    ShutOff,
    Crashed,
    Suspended,
};

// The console's word for a state: "running", "shut-off", ...
std::string_view state_name(VmState);

}
