#pragma once

#include "vm/vm_state.h"

namespace vellmoor::host_api {

// libvirt's numbers for a domain's run state and its reason, translated in
// this one place. The hypervisor reads states through it; the demo writes
// the test driver's run states through it.

// A virDomainState as our state; numbers libvirt may add later read as
// NoState.
VmState vm_state_from_libvirt(int state);

// Whether libvirt's state and reason say the guest crashed. With
// on_crash=destroy, the usual setting, a crashed guest is simply off, and
// only the reason tells.
bool libvirt_reports_crash(int state, int reason);

// The virDomainState of our state.
int libvirt_state_number(VmState);

}
