#include "vm/vm_service.h"

namespace vellmoor::host_api {

VmService::VmService(Hypervisor& hv, const UsageBoard& usage, const Config& config)
    : inventory(hv, usage, config)
    , control(hv, inventory, config)
    , provisioning(hv, inventory, config)
{
}

}
