#include "routes/routes.h"

#include "core/json_body.h"
#include "host/boot_on_host.h"
#include "host/host_load_sampler.h"
#include "host/memory_policy.h"
#include "host/power_source.h"
#include "host/proc_readers.h"
#include "vm/vm_service.h"
#include "vm/vm_state.h"

#include <cmath>
#include <map>
#include <set>

namespace vellmoor::host_api {

namespace {

double round1(double v) { return std::round(v * 10) / 10; }
double round2(double v) { return std::round(v * 100) / 100; }

struct Allocation {
    int running = 0;
    int vcpus = 0;
    long long active_mb = 0;
    long long persisted_mb = 0;
};

Allocation allocation(const Inventory& inv)
{
    Allocation a;
    for (auto& e : inv.domains) {
        a.persisted_mb += e.facts.max_mem_mb;
        if (e.facts.state == VmState::Running)
            ++a.running;
        if (e.facts.active) {
            a.vcpus += e.facts.vcpus;
            a.active_mb += e.facts.max_mem_mb;
        }
    }
    return a;
}

nlohmann::json memory_policy_json(const MemoryPolicy& p, const Allocation& a)
{
    return {
        { "total_vm_cap_mb", p.total_vm_cap_mb },
        { "host_reserve_mb", p.host_reserve_mb },
        { "enforcement", p.enforcement },
        { "persisted_mb", a.persisted_mb },
        { "running_mb", a.active_mb },
        { "over_cap", a.persisted_mb > p.total_vm_cap_mb },
    };
}

nlohmann::json boot_json(const BootState& b)
{
    return { { "enabled", b.enabled() }, { "linger", b.linger }, { "unit_enabled", b.unit_enabled } };
}

}

void register_host_routes(Router& r, Services& s)
{
    r.add("GET", "/api/host", "Host CPU, memory, VM allocation and image directory space", [&s](const RouteContext&) {
        auto inv = s.vms.inventory.current();
        if (!inv)
            return to_response(inv.error());
        Allocation a = allocation(**inv);
        int cores = s.proc.cores();
        double load1 = s.proc.load1().value_or(0);
        MemInfo mem = s.proc.memory().value_or(MemInfo {});
        nlohmann::json disk = nullptr;
        if (auto space = disk_space(s.images_dir))
            disk = { { "free_gb", round1(space->free_gb) }, { "total_gb", round1(space->total_gb) }, { "path", s.images_dir.string() } };
        return json_response(200, {
            { "cpu", { { "cores", cores }, { "load1", round2(load1) }, { "load_ratio", std::min(1.0, round2(load1 / std::max(cores, 1))) } } },
            { "memory", { { "total_mb", mem.total_mb }, { "used_mb", mem.total_mb - mem.available_mb }, { "available_mb", mem.available_mb } } },
            { "vms", { { "running", a.running }, { "vcpus_allocated", a.vcpus }, { "ram_allocated_mb", a.active_mb } } },
            { "disk", disk },
        });
    });

    r.add("GET", "/api/host/load", "Host load for the header indicator", [&s](const RouteContext&) {
        auto inv = s.vms.inventory.current();
        if (!inv)
            return to_response(inv.error());
        Allocation a = allocation(**inv);
        MemInfo mem = s.proc.memory().value_or(MemInfo {});
        double mem_pct = mem.total_mb > 0 ? 100.0 * static_cast<double>(mem.total_mb - mem.available_mb) / static_cast<double>(mem.total_mb) : 0;
        // The same name twice (a domain and a folded record, or two
        // domains sharing a UUID) confuses every page that links by name.
        std::map<std::string, int> names;
        std::map<std::string, int> uuids;
        for (auto& e : (*inv)->domains) {
            ++names[e.facts.name];
            if (!e.facts.uuid.empty())
                ++uuids[e.facts.uuid];
        }
        for (auto& x : (*inv)->extras)
            ++names[x.value("name", "")];
        std::set<std::string> duplicates;
        for (auto& [name, n] : names)
            if (n > 1)
                duplicates.insert(name);
        for (auto& e : (*inv)->domains)
            if (uuids[e.facts.uuid] > 1)
                duplicates.insert(e.facts.name);
        return json_response(200, {
            { "cpu_pct", round1(s.host_load.cpu_pct()) },
            { "mem_pct", round1(mem_pct) },
            { "load_avg_1m", round2(s.proc.load1().value_or(0)) },
            { "cores", s.proc.cores() },
            { "running_vms", a.running },
            { "duplicate_vms", duplicates },
        });
    });

    r.add("GET", "/api/hostname", "The host's name", [&s](const RouteContext&) { return json_response(200, { { "hostname", s.hostname() } }); });

    r.add("GET", "/api/host/memory-policy", "The cap on all VMs' memory and the current allocations", [&s](const RouteContext&) {
        auto inv = s.vms.inventory.current();
        if (!inv)
            return to_response(inv.error());
        return json_response(200, memory_policy_json(s.memory_policy.get(), allocation(**inv)));
    });
    r.add("POST", "/api/host/memory-policy", "Set total_vm_cap_mb, host_reserve_mb and enforcement (block, warn, off)", [&s](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto updated = s.memory_policy.update(*body);
        if (!updated)
            return to_response(updated.error());
        auto inv = s.vms.inventory.current();
        if (!inv)
            return to_response(inv.error());
        return json_response(200, memory_policy_json(*updated, allocation(**inv)));
    });

    r.add("GET", "/api/host/boot-on-host", "Whether the API starts when the host boots (user unit and lingering)", [&s](const RouteContext&) {
        return json_response(200, boot_json(s.boot.state()));
    });
    r.add("POST", "/api/host/boot-on-host", "Enable or disable start on host boot: {\"enabled\": bool}", [&s](const RouteContext& c) {
        auto body = json_object_body(c.request);
        if (!body)
            return body.error();
        auto enabled = bool_field(*body, "enabled");
        if (!enabled)
            return enabled.error();
        if (!*enabled)
            return error_response(400, "enabled is required");
        if (auto done = s.boot.set(**enabled); !done)
            return to_response(done.error());
        return json_response(200, boot_json(s.boot.state()));
    });

    r.add("GET", "/api/power/health", "Mains and battery state, tuned's profile and the power policy", [&s](const RouteContext&) {
        if (!s.power)
            return error_response(503, "no power source is configured");
        return json_response(200, s.power->health());
    });
}

}
