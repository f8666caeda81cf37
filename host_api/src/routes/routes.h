#pragma once

#include "core/api_error.h"
#include "core/router.h"
#include "probe/http_probe.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <string>

namespace vellmoor::host_api {

class VmService;
class MetricsStore;
class SandboxStore;
class MemoryPolicyStore;
class BootControl;
class ProcReader;
class HostLoadSampler;
class ContainerSource;
class PowerSource;
class CloudService;
class RateLimiter;
class MeshProvider;
class SecretStore;
class CameraAgent;
struct SecretScope;
class LogStore;
class AlertsAgent;

// Everything the endpoint families answer from. Each family registers its
// routes with the router; a new page's endpoints are one more
// register_*_routes function here and its own file, and the network side
// never changes.
struct Services {
    VmService& vms;
    MetricsStore& metrics;
    SandboxStore& sandbox;
    MemoryPolicyStore& memory_policy;
    BootControl& boot;
    const ProcReader& proc;
    const HostLoadSampler& host_load;
    std::filesystem::path images_dir;
    std::filesystem::path system_root = "/"; // where /sys and /etc are read
    std::function<long long()> now;
    std::function<std::string()> hostname;
    // What the containers inside a VM are; none when no agent is plugged in.
    ContainerSource* containers = nullptr;
    ProbeLimits probe_limits {};
    // The operations pages' sources; the App sets all of them.
    PowerSource* power = nullptr;
    CloudService* clouds = nullptr;
    RateLimiter* share_requests = nullptr; // per client, for the Wi-Fi share requests
    // The mesh's control server or the demo's; its routes are left out
    // without one.
    MeshProvider* mesh = nullptr;
    // The operator's secrets (keyring and 1Password); see secrets/secret_store.h.
    SecretStore* secrets = nullptr;
    // The Security page's camera agent (a real one or the sandbox's); its
    // routes are left out without one.
    CameraAgent* camera_agent = nullptr;
    // The log store behind the Telemetry page and the alerts agent behind
    // the Alerts page; their routes are left out without one.
    LogStore* log_store = nullptr;
    AlertsAgent* alerts = nullptr;
};

void register_vm_routes(Router&, Services&);
void register_creation_routes(Router&, Services&);
void register_metrics_routes(Router&, Services&);
void register_host_routes(Router&, Services&);
void register_health_routes(Router&, Services&);
void register_container_routes(Router&, Services&);
void register_custom_routes(Router&, Services&);
void register_cloud_routes(Router&, Services&);
void register_signals_routes(Router&, Services&);
void register_mobile_routes(Router&, Services&);
void register_mesh_routes(Router&, Services&);
void register_credential_routes(Router&, Services&);
void register_security_routes(Router&, Services&);
void register_telemetry_routes(Router&, Services&);
void register_alerts_routes(Router&, Services&);
void register_all_routes(Router&, Services&);

// Where the cameras' logins are kept in the secret store, by camera id.
SecretScope camera_login_scope();

inline Response reply(const ApiResult<nlohmann::json>& result, int status = 200)
{
    return result ? json_response(status, *result) : to_response(result.error());
}

inline Response reply(const ApiResult<void>& result)
{
    return result ? no_content() : to_response(result.error());
}

}
