#pragma once

#include "vm/vm_state.h"

#include <string_view>

namespace vellmoor::host_api {

// libvirt's numbers for a domain's run state and its reason, translated in
// this one place. The hypervisor reads states through it; the demo writes
// the test driver's run states through it.

// A virDomainState and its reason as our state; numbers libvirt may add
// later read as NoState. A guest that crashed is Crashed whether libvirt
// kept it (on_crash=preserve) or shut it off (on_crash=destroy, the usual
// setting, where only the reason tells).
VmState vm_state_from_libvirt(int state, int reason);

// The state word of a snapshot description ("running", "shutoff", ...).
VmState vm_state_from_snapshot_state(std::string_view word);

// Whether libvirt's state and reason say the guest crashed. With
// on_crash=destroy, the usual setting, a crashed guest is simply off, and
// only the reason tells.
bool libvirt_reports_crash(int state, int reason);

// The virDomainState of our state.
int libvirt_state_number(VmState);

}
