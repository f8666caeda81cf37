#include "routes/routes.h"

#include "core/json_body.h"
#include "vm/vm_service.h"

namespace vellmoor::host_api {

void register_vm_routes(Router& r, Services& s)
{
    VmInventory& inventory = s.vms.inventory;
    VmControl& control = s.vms.control;
    VmProvisioning& provisioning = s.vms.provisioning;

    r.add("GET", "/api/vms", "All VMs, templates, containers and cloud instances of the host", [&inventory](const RouteContext&) {
        auto list = inventory.list_json();
        if (!list)
            return to_response(list.error());
        return Response { 200, "application/json", std::move(*list), {} };
    });
    r.add("GET", "/api/vms/{name}", "One VM record", [&inventory](const RouteContext& c) { return reply(inventory.get(c.param("name"))); });

    struct Action {
        const char* path;
        const char* summary;
        PowerAction action;
    };
    static constexpr Action kActions[] = {
        { "/api/vms/{name}/start", "Start a shut-off or crashed VM (checked against the memory cap)", PowerAction::Start },
        { "/api/vms/{name}/shutdown", "Ask the guest to shut down (ACPI)", PowerAction::Shutdown },
        { "/api/vms/{name}/reboot", "Reboot a running VM", PowerAction::Reboot },
        { "/api/vms/{name}/pause", "Pause a running VM's vCPUs", PowerAction::Pause },
        { "/api/vms/{name}/resume", "Resume a paused or suspended VM", PowerAction::Resume },
        { "/api/vms/{name}/destroy", "Force-stop a VM", PowerAction::Destroy },
    };
    for (const Action& a : kActions) {
        PowerAction action = a.action;
        r.add("POST", a.path, a.summary, [&control, action](const RouteContext& c) { return reply(control.power(c.param("name"), action)); });
    }

    r.add("PATCH", "/api/vms/{name}/meta", "Set title and/or description", [&control](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto title = string_field(*body, "title");
        if (!title)
            return title.error();
        auto description = string_field(*body, "description");
        if (!description)
            return description.error();
        return reply(control.set_meta(c.param("name"), *title, *description));
    });
    r.add("POST", "/api/vms/{name}/policy", "Set autostart or restart_on_crash", [&control](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto autostart = bool_field(*body, "autostart");
        if (!autostart)
            return autostart.error();
        auto restart = bool_field(*body, "restart_on_crash");
        if (!restart)
            return restart.error();
        return reply(control.set_policy(c.param("name"), *autostart, *restart));
    });
    r.add("POST", "/api/vms/{name}/ack-crash-restart", "Dismiss the crash-restart notice", [&control](const RouteContext& c) {
        return reply(control.ack_crash_restart(c.param("name")));
    });
    r.add("DELETE", "/api/vms/{name}", "Undefine a stopped VM and remove its disks; body {\"confirm\": name}", [&provisioning](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto confirm = string_field(*body, "confirm");
        if (!confirm)
            return confirm.error();
        return reply(provisioning.remove(c.param("name"), confirm->value_or("")));
    });

    r.add("GET", "/api/vms/{name}/snapshots", "Snapshots, oldest first", [&control](const RouteContext& c) { return reply(control.snapshots(c.param("name"))); });
    r.add("POST", "/api/vms/{name}/snapshots", "Take a snapshot: name ([A-Za-z0-9._-]), description, live", [&control](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto name = string_field(*body, "name");
        if (!name)
            return name.error();
        auto description = string_field(*body, "description");
        if (!description)
            return description.error();
        auto live = bool_field(*body, "live");
        if (!live)
            return live.error();
        return reply(control.create_snapshot(c.param("name"), name->value_or(""), description->value_or(""), live->value_or(true)), 201);
    });
    r.add("POST", "/api/vms/{name}/snapshots/{snapshot}/revert", "Revert to a snapshot", [&control](const RouteContext& c) {
        return reply(control.revert_snapshot(c.param("name"), c.param("snapshot")));
    });
    r.add("DELETE", "/api/vms/{name}/snapshots/{snapshot}", "Delete a snapshot", [&control](const RouteContext& c) {
        return reply(control.delete_snapshot(c.param("name"), c.param("snapshot")));
    });

    r.add("GET", "/api/vms/{name}/vellmoor", "Host agent status inside a VM", [&control](const RouteContext& c) { return reply(control.agent_status(c.param("name"))); });
}

}
