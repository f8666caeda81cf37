#include "vm/vm_state.h"

namespace vellmoor::host_api {

std::string_view state_name(VmState state)
{
    switch (state) {
    case VmState::Running: return "running";
    case VmState::Blocked: return "blocked";
    case VmState::Paused: return "paused";
    case VmState::ShuttingDown: return "shutting-down";
    case VmState::ShutOff: return "shut-off";
    case VmState::Crashed: return "crashed";
    case VmState::Suspended: return "suspended";
    case VmState::NoState: break;
    }
    return "no-state";
}

}
