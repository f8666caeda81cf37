#include "routes/routes.h"

#include "metrics/metrics_store.h"
#include "vm/vm_record.h"
#include "vm/vm_service.h"

namespace vellmoor::host_api {

namespace {

ApiResult<void> known_vm(VmInventory& inventory, std::string_view name)
{
    auto inv = inventory.current();
    if (!inv)
        return std::unexpected(inv.error());
    if ((*inv)->find(name) || (*inv)->find_extra(name))
        return {};
    // A VM defined since the last refresh is still known to libvirt.
    if (auto fresh = inventory.get(name); fresh)
        return {};
    return api_error(404, "no VM named " + std::string(name));
}

}

void register_metrics_routes(Router& r, Services& s)
{
    r.add("GET", "/api/vms/{name}/metrics", "Usage history: ?range=1h|6h|24h|7d|30d|90d, at most 500 points", [&s](const RouteContext& c) {
        const std::string& name = c.param("name");
        std::string range = c.query("range");
        if (range.empty())
            range = "7d";
        auto seconds = metrics_range_seconds(range);
        if (!seconds)
            return error_response(400, "range must be one of 1h, 6h, 24h, 7d, 30d, 90d");
        if (auto known = known_vm(s.vms.inventory, name); !known)
            return to_response(known.error());
        long long now = s.now();
        nlohmann::json answer = s.metrics.range(name, now - *seconds, now);
        answer["range"] = range;
        return json_response(200, answer);
    });
    r.add("GET", "/api/vms/{name}/fit", "Right-sizing verdict from the running samples' p50 and p95", [&s](const RouteContext& c) {
        const std::string& name = c.param("name");
        if (auto known = known_vm(s.vms.inventory, name); !known)
            return to_response(known.error());
        return json_response(200, s.metrics.fit(name, s.now()));
    });
    // Not "/api/vms/fit": every name under "/api/vms/" may be a VM's.
    r.add("GET", "/api/fit", "Right-sizing verdicts of every VM that is not a template, by name (the fit answer of each)", [&s](const RouteContext&) {
        auto inv = s.vms.inventory.current();
        if (!inv)
            return to_response(inv.error());
        long long now = s.now();
        nlohmann::json answer = nlohmann::json::object();
        for (auto& e : (*inv)->domains)
            if (!is_template(e.facts, e.meta))
                answer[e.facts.name] = s.metrics.fit(e.facts.name, now);
        for (auto& extra : (*inv)->extras)
            if (auto name = extra.value("name", ""); !name.empty() && !extra.value("is_template", false))
                answer[name] = s.metrics.fit(name, now);
        return json_response(200, answer);
    });
}

}
