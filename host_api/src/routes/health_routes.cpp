#include "routes/routes.h"

#include "sandbox/sandbox_store.h"
#include "sandbox/sandbox_time.h"
#include "vm/vm_service.h"

namespace vellmoor::host_api {

namespace {

Response sandbox_value(const SandboxStore& sandbox, const char* key)
{
    auto value = sandbox.get(key);
    if (value.is_null())
        return error_response(503, std::string(key) + " has no data");
    return json_response(200, value);
}

}

void register_health_routes(Router& r, Services& s)
{
    // Until real agents answer, these come from the sandbox provider.
    struct Plain {
        const char* path;
        const char* key;
        const char* summary;
    };
    static constexpr Plain kPlain[] = {
        { "/api/dns-check", "dns", "Split-DNS probes" },
        { "/api/cyber/health", "cyber", "Signals scanner health" },
        { "/api/tollhaven-connect-check", "mesh", "Mesh coordination server check" },
        { "/api/derp/health", "derp", "DERP relay regions" },
    };
    for (const Plain& p : kPlain) {
        const char* key = p.key;
        r.add("GET", p.path, p.summary, [&s, key](const RouteContext&) { return sandbox_value(s.sandbox, key); });
    }

    r.add("GET", "/api/models/status", "The models appliance: its VM and its runtime", [&s](const RouteContext&) {
        nlohmann::json status = advanced(s.sandbox, "models", advance_models, s.now());
        if (!status.is_object())
            status = nlohmann::json::object();
        status.erase("drift_at");
        std::string vm = status.value("vm_name", "VELLMOOR-MODELS-001");
        // The VM facts come from libvirt, not from the sandbox.
        auto record = s.vms.inventory.get(vm);
        status["vm_name"] = vm;
        status["real_vm"] = record.has_value();
        if (record) {
            status["state"] = record->value("state", "");
            status["ip"] = (*record)["ip"];
            if (auto ip = record->find("ip"); ip != record->end() && ip->is_string())
                status["runtime_url"] = "http://" + ip->get<std::string>() + ":11434";
            status["uri"] = record->value("uri", "");
            status["ram_mb"] = record->value("max_mem_mb", 0);
            status["vcpus"] = record->value("vcpus", 0);
            if (record->value("state", "") != "running") {
                status["runtime_up"] = false;
                status["status"] = "yellow";
            }
        } else {
            status["state"] = "missing";
            status["runtime_up"] = false;
            status["status"] = "red";
        }
        return json_response(200, status);
    });

    r.add("GET", "/api/sidecar/status", "Mesh sidecar status", [&s](const RouteContext&) {
        nlohmann::json status = s.sandbox.get("sidecar");
        if (!status.is_object())
            return json_response(200, { { "available", false }, { "reason", "no sidecar configured" } });
        // The sandbox stands in for a sidecar that reports continuously.
        if (status.value("available", false))
            status["ts"] = s.now() - 7;
        return json_response(200, status);
    });
}

}
