#include "routes/routes.h"

namespace vellmoor::host_api {

void register_all_routes(Router& router, Services& services)
{
    register_vm_routes(router, services);
    register_creation_routes(router, services);
    register_metrics_routes(router, services);
    register_host_routes(router, services);
    register_health_routes(router, services);
    register_container_routes(router, services);
    register_custom_routes(router, services);
    register_cloud_routes(router, services);
    register_signals_routes(router, services);
    register_mobile_routes(router, services);
    register_mesh_routes(router, services);
    register_credential_routes(router, services);
    register_security_routes(router, services);
    register_telemetry_routes(router, services);
    register_alerts_routes(router, services);
    router.document("WS", "/api/vms/{name}/console",
        "Serial console of a running VM: text frames both ways, plus {\"type\":\"resize\",\"cols\":C,\"rows\":R}");
}

}
