#include "routes/routes.h"

#include "containers/container_source.h"
#include "vm/vm_service.h"

namespace vellmoor::host_api {

namespace {

// A VM of the cached fleet, or one defined since the last refresh.
ApiResult<void> known_vm(VmInventory& inventory, std::string_view name)
{
    if (auto inv = inventory.current(); inv && ((*inv)->find(name) || (*inv)->find_extra(name)))
        return {};
    if (auto fresh = inventory.get(name); !fresh)
        return std::unexpected(fresh.error());
    return {};
}

}

void register_container_routes(Router& r, Services& s)
{
    r.add("GET", "/api/vms/{name}/containers", "Containers inside a VM, as its container agent reports them (none without an agent)",
        [&s](const RouteContext& c) {
            const std::string& name = c.param("name");
            if (s.containers)
                return reply(s.containers->containers(name));
            if (auto known = known_vm(s.vms.inventory, name); !known)
                return to_response(known.error());
            return json_response(200, no_containers());
        });
}

}
