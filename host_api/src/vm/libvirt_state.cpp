#include "vm/libvirt_state.h"

#include <libvirt/libvirt.h>

#include <utility>

namespace vellmoor::host_api {

VmState vm_state_from_libvirt(int state, int reason)
{
    if (libvirt_reports_crash(state, reason))
        return VmState::Crashed;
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

VmState vm_state_from_snapshot_state(std::string_view word)
{
    // The words of virDomainSnapshotState; "disk-snapshot" is the state of
    // a disk-only snapshot of a running domain, which holds no run state.
    static constexpr std::pair<std::string_view, VmState> kWords[] = {
        { "running", VmState::Running },
        { "blocked", VmState::Blocked },
        { "paused", VmState::Paused },
        { "shutdown", VmState::ShuttingDown },
        { "shutoff", VmState::ShutOff },
        { "crashed", VmState::Crashed },
        { "pmsuspended", VmState::Suspended },
    };
    for (auto& [w, state] : kWords)
        if (w == word)
            return state;
    return VmState::NoState;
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
