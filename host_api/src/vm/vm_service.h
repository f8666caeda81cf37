#pragma once

#include "vm/vm_config.h"
#include "vm/vm_control.h"
#include "vm/vm_inventory.h"
#include "vm/vm_provisioning.h"

namespace vellmoor::host_api {

class Hypervisor;
class UsageBoard;

// The VM model on top of libvirt, in three parts built on one
// configuration: what the fleet is (inventory), what may be done to a VM
// (control), and making and removing VMs (provisioning). The endpoints
// reach each part through here.
struct VmService {
    using Config = VmConfig;

    VmService(Hypervisor&, const UsageBoard&, const Config&);

    VmInventory inventory;
    VmControl control;
    VmProvisioning provisioning;
};

}
