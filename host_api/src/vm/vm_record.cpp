#include "vm/vm_record.h"

#include "vm/domain_xml.h"
#include "vm/vm_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vellmoor::host_api {

namespace {

double round1(double v) { return std::round(v * 10.0) / 10.0; }

}

bool is_template(const DomainFacts& facts, const ProductMetadata& meta)
{
    if (meta.is_template)
        return true;
    std::string_view title = facts.title;
    while (!title.empty() && std::isspace(static_cast<unsigned char>(title.front())))
        title.remove_prefix(1);
    constexpr std::string_view kMarker = "[template]";
    if (title.size() < kMarker.size())
        return false;
    return std::equal(kMarker.begin(), kMarker.end(), title.begin(),
        [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::string_view disk_free_level(double free_pct)
{
    if (free_pct < 5)
        return "crit";
    if (free_pct < 15)
        return "warn";
    return "ok";
}

nlohmann::json vm_record_json(const DomainFacts& facts, const ProductMetadata& meta, const std::optional<VmUsage>& usage, std::string_view uri)
{
    using nlohmann::json;
    json record {
        { "name", facts.name },
        { "uuid", facts.uuid },
        { "title", facts.title },
        { "description", facts.description },
        { "state", state_name(facts.state) },
        { "is_template", is_template(facts, meta) },
        { "vcpus", facts.vcpus },
        { "max_mem_mb", facts.max_mem_mb },
        { "ip", facts.ip ? json(*facts.ip) : json(nullptr) },
        { "uri", uri },
        { "autostart", facts.autostart },
        { "restart_on_crash", meta.restart_on_crash },
        { "last_reboot_at", meta.last_reboot_at ? json(*meta.last_reboot_at) : json(nullptr) },
        { "last_crash_restart_at", meta.last_crash_restart_at ? json(*meta.last_crash_restart_at) : json(nullptr) },
    };
    if (!meta.category.empty())
        record["category"] = meta.category;

    // Usage shows once all of it is known: right after a start the CPU
    // share waits for a second reading.
    bool running = facts.state == VmState::Running;
    if (usage && running && usage->cpu_pct) {
        record["metrics"] = { { "cpu_pct", round1(*usage->cpu_pct) }, { "mem_pct", round1(usage->mem_pct) }, { "disk_pct", round1(usage->disk_pct) } };
    } else {
        record["metrics"] = nullptr;
    }
    if (usage && usage->disk_free) {
        const DiskFree& d = *usage->disk_free;
        record["disk_free"] = { { "level", disk_free_level(d.free_pct) }, { "free_pct", round1(d.free_pct) }, { "mount", d.mount }, { "total_gb", round1(d.total_gb) } };
    } else {
        record["disk_free"] = nullptr;
    }

    Ownership ownership = meta.ownership.value_or(Ownership {});
    record["ownership"] = { { "prod_label", ownership.prod_label }, { "staging_label", ownership.staging_label },
        { "merge_rule", ownership.merge_rule }, { "smoke_rule", ownership.smoke_rule } };
    record["security_caps"] = { { "cyber_api_locked", meta.cyber_api_locked }, { "bgp_restricted", meta.bgp_restricted } };

    if (auto url = libosinfo_os_url(facts.libosinfo_metadata)) {
        OsInfo os = os_from_libosinfo_url(*url);
        if (!os.os_id.empty())
            record["os_id"] = os.os_id;
        if (!os.os_version.empty())
            record["os_version"] = os.os_version;
    }
    if (meta.cold_storage) {
        record["cold_storage"] = true;
        ColdStorageMeta c = meta.cold_storage_meta.value_or(ColdStorageMeta {});
        json m = json::object();
        if (!c.reason.empty())
            m["reason"] = c.reason;
        if (!c.archived.empty())
            m["archived"] = c.archived;
        if (c.data_used_gb)
            m["dataUsedGB"] = *c.data_used_gb;
        if (!c.revive_cmd.empty())
            m["reviveCmd"] = c.revive_cmd;
        record["cold_storage_meta"] = std::move(m);
    }
    if (meta.deploys)
        record["deploys"] = { { "id", meta.deploys->id }, { "repo", meta.deploys->repo } };
    return record;
}

}
