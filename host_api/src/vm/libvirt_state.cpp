#include "vm/libvirt_state.h"

#include <libvirt/libvirt.h>

namespace vellmoor::host_api {

VmState vm_state_from_libvirt(int state)
{
    switch (state) {
    case VIR_DOMAIN_RUNNING: return VmState::Running;
    case VIR_DOMAIN_BLOCKED: return VmState::Blocked;
    case VIR_DOMAIN_PAUSED: return VmState::Paused;
    case VIR_DOMAIN_SHUTDOWN: return VmState::ShuttingDown;
    case VIR_DOMAIN_SHUTOFF: return VmState::ShutOff;
    case VIR_DOMAIN_CRASHED: return VmState::Crashed;
    case VIR_DOMAIN_PMSUSPENDED: return VmState::Suspended;
    default: return VmState::NoState;
    }
}

bool libvirt_reports_crash(int state, int reason)
{
    return state == VIR_DOMAIN_CRASHED || (state == VIR_DOMAIN_SHUTOFF && reason == VIR_DOMAIN_SHUTOFF_CRASHED);
}

int libvirt_state_number(VmState state)
{
    switch (state) {
    case VmState::Running: return VIR_DOMAIN_RUNNING;
    case VmState::Blocked: return VIR_DOMAIN_BLOCKED;
    case VmState::Paused: return VIR_DOMAIN_PAUSED;
    case VmState::ShuttingDown: return VIR_DOMAIN_SHUTDOWN;
    case VmState::ShutOff: return VIR_DOMAIN_SHUTOFF;
    case VmState::Crashed: return VIR_DOMAIN_CRASHED;
    case VmState::Suspended: return VIR_DOMAIN_PMSUSPENDED;
    case VmState::NoState: break;
    }
    return VIR_DOMAIN_NOSTATE;
}

}
