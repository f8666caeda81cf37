#include "vm/vm_state.h"

#include <libvirt/libvirt.h>

namespace vellmoor::host_api {

std::string_view state_name(int libvirt_state)
{
    switch (libvirt_state) {
    case VIR_DOMAIN_RUNNING: return "running";
    case VIR_DOMAIN_BLOCKED: return "blocked";
    case VIR_DOMAIN_PAUSED: return "paused";
    case VIR_DOMAIN_SHUTDOWN: return "shutting-down";
    case VIR_DOMAIN_SHUTOFF: return "shut-off";
    case VIR_DOMAIN_CRASHED: return "crashed";
    case VIR_DOMAIN_PMSUSPENDED: return "suspended";
    case VIR_DOMAIN_NOSTATE:
    default: return "no-state";
    }
}

bool state_is_active(std::string_view state)
{
    return state == "running" || state == "blocked" || state == "paused" || state == "shutting-down" || state == "suspended";
}

}
