#include "vm/vm_control.h"

#include "core/log_line.h"
#include "vm/hypervisor_errors.h"
#include "vm/vm_inventory.h"
#include "vm/vm_validation.h"
#include "vm/xml_doc.h"

#include <algorithm>

namespace vellmoor::host_api {

using nlohmann::json;

VmControl::VmControl(Hypervisor& hv, VmInventory& inventory, VmConfig config)
    : m_hv(hv)
    , m_inventory(inventory)
    , m_config(std::move(config))
    , m_memory_cap(hv, m_config.memory_policy)
    , m_disk_users(hv)
{
}

void VmControl::changed()
{
    if (m_config.on_changed)
        m_config.on_changed();
}

namespace {

ApiResult<void> snapshot_result(const HvResult<void>& r, std::string_view name, std::string_view snapshot)
{
    if (r)
        return {};
    if (r.error().kind == HypervisorError::Kind::NoSnapshot)
        return api_error(404, "no snapshot named " + std::string(snapshot));
    return std::unexpected(to_api_error(r.error(), name));
}

}

ApiResult<json> VmControl::power(std::string_view name, PowerAction action)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    auto entry = m_inventory.read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    if (auto refusal = power_action_refusal(action, entry->facts))
        return api_error(409, *refusal);

    HvResult<void> done;
    switch (action) {
    case PowerAction::Start:
        if (auto cap = m_memory_cap.check(name, entry->facts.max_mem_mb, "starting " + entry->facts.name); !cap)
            return std::unexpected(cap.error());
        if (auto in_use = m_disk_users.check_start(name); !in_use)
            return std::unexpected(in_use.error());
        // A domain that libvirt keeps in the crashed state has to be torn
        // down before it can boot again.
        if (entry->facts.state == VmState::Crashed)
            (void)m_hv.destroy(name);
        done = m_hv.start(name);
        break;
    case PowerAction::Shutdown: done = m_hv.shutdown(name); break;
    case PowerAction::Reboot: done = m_hv.reboot(name); break;
    case PowerAction::Pause: done = m_hv.suspend(name); break;
    case PowerAction::Resume:
        // Holds its memory already; the check matters where a driver
        // wakes a guest by booting it again.
        if (auto cap = m_memory_cap.check(name, entry->facts.max_mem_mb, "resuming " + entry->facts.name); !cap)
            return std::unexpected(cap.error());
        // A guest suspended to RAM wakes up; a paused one gets its vCPUs back.
        done = entry->facts.state == VmState::Suspended ? m_hv.pm_wakeup(name) : m_hv.resume(name);
        break;
    case PowerAction::Destroy: done = m_hv.destroy(name); break;
    }
    if (!done)
        return std::unexpected(to_api_error(done.error(), name));
    if (action == PowerAction::Reboot) {
        long long now = m_config.now();
        if (auto stamped = update_metadata(name, [&](ProductMetadata& m) { m.last_reboot_at = now; }); !stamped)
            log_line(name, ": could not record the reboot time: ", stamped.error().message);
    }
    changed();
    return m_inventory.refresh_one(name, write);
}

ApiResult<void> VmControl::update_metadata(std::string_view name, const std::function<void(ProductMetadata&)>& edit)
{
    auto text = m_hv.product_metadata(name);
    if (!text)
        return std::unexpected(to_api_error(text.error(), name));
    auto meta = parse_product_metadata(*text);
    if (!meta)
        return api_error(500, std::string(name) + ": " + meta.error());
    edit(*meta);
    if (auto set = m_hv.set_product_metadata(name, product_metadata_xml(*meta)); !set)
        return std::unexpected(to_api_error(set.error(), name));
    return {};
}

ApiResult<json> VmControl::set_meta(std::string_view name, const std::optional<std::string>& title, const std::optional<std::string>& description)
{
    if (!title && !description)
        return api_error(400, "send title, description or both");
    if (auto problem = notes_problem(title.value_or(""), description.value_or("")); !problem.empty())
        return api_error(400, problem);
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    if (title) {
        if (auto r = m_hv.set_title(name, *title); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    if (description) {
        if (auto r = m_hv.set_description(name, *description); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    changed();
    return m_inventory.refresh_one(name, write);
}

ApiResult<json> VmControl::set_policy(std::string_view name, std::optional<bool> autostart, std::optional<bool> restart_on_crash)
{
    if (!autostart && !restart_on_crash)
        return api_error(400, "send autostart or restart_on_crash as true or false");
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    if (autostart) {
        if (auto r = m_hv.set_autostart(name, *autostart); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    if (restart_on_crash) {
        if (auto r = update_metadata(name, [&](ProductMetadata& m) { m.restart_on_crash = *restart_on_crash; }); !r)
            return std::unexpected(r.error());
    }
    changed();
    return m_inventory.refresh_one(name, write);
}

ApiResult<void> VmControl::ack_crash_restart(std::string_view name)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    if (auto r = update_metadata(name, [](ProductMetadata& m) { m.last_crash_restart_at.reset(); }); !r)
        return std::unexpected(r.error());
    changed();
    if (auto r = m_inventory.refresh_one(name, write); !r)
        return std::unexpected(r.error());
    return {};
}

ApiResult<json> VmControl::snapshots(std::string_view name)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto list = m_hv.snapshots(name);
    if (!list)
        return std::unexpected(to_api_error(list.error(), name));
    std::sort(list->begin(), list->end(), [](auto& a, auto& b) { return a.created != b.created ? a.created < b.created : a.name < b.name; });
    json out = json::array();
    for (auto& s : *list)
        out.push_back({ { "name", s.name }, { "description", s.description }, { "created", s.created }, { "is_current", s.is_current } });
    return out;
}

ApiResult<json> VmControl::create_snapshot(std::string_view name, std::string_view snapshot, std::string_view description, bool live)
{
    if (!is_valid_snapshot_name(snapshot))
        return api_error(400, "snapshot name must be 1 to 64 of letters, digits, '.', '_' and '-'");
    if (auto problem = text_field_problem("description", description, TextShape::MultiLine, 1000); !problem.empty())
        return api_error(400, problem);
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    auto entry = m_inventory.read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    auto existing = m_hv.snapshots(name);
    if (!existing)
        return std::unexpected(to_api_error(existing.error(), name));
    for (auto& s : *existing)
        if (s.name == snapshot)
            return api_error(409, "snapshot " + std::string(snapshot) + " already exists");

    auto doc = xml::new_document("domainsnapshot");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    xml::add_child(root, "name", snapshot);
    if (!description.empty())
        xml::add_child(root, "description", description);
    // libvirt keeps a running guest's snapshot inside its qcow2 disks only
    // together with its memory; one of the disks alone would be external,
    // and libvirt cannot revert (nor, after reverting an older one, delete)
    // those. So it is refused before anything is made.
    if (!live && entry->facts.active && !m_hv.is_test_driver())
        return api_error(409,
            "a snapshot without memory of " + std::string(name) + " cannot be taken while it is " + std::string(state_name(entry->facts.state))
                + ": take a live snapshot (with memory), or shut it down first");
    if (auto r = m_hv.create_snapshot(name, xml::serialize(doc)); !r)
        return std::unexpected(to_api_error(r.error(), name));
    changed();
    auto list = m_hv.snapshots(name);
    if (list) {
        for (auto& s : *list)
            if (s.name == snapshot)
                return json { { "name", s.name }, { "description", s.description }, { "created", s.created }, { "is_current", s.is_current } };
    }
    return json { { "name", snapshot } };
}

ApiResult<void> VmControl::revert_snapshot(std::string_view name, std::string_view snapshot)
{
    return change_snapshot(name, snapshot, [&]() -> ApiResult<void> {
        // A snapshot taken while the guest ran brings it back running: the
        // memory cap applies as to a start.
        auto entry = m_inventory.read_entry(name);
        if (!entry)
            return std::unexpected(entry.error());
        auto list = m_hv.snapshots(name);
        if (!list)
            return std::unexpected(to_api_error(list.error(), name));
        auto it = std::find_if(list->begin(), list->end(), [&](auto& s) { return s.name == snapshot; });
        if (it == list->end())
            return api_error(404, "no snapshot named " + std::string(snapshot));
        bool runs_after = it->state == VmState::Running || it->state == VmState::Blocked || it->state == VmState::Paused;
        if (runs_after) {
            long long memory = it->max_mem_mb > 0 ? it->max_mem_mb : entry->facts.max_mem_mb;
            if (auto cap = m_memory_cap.check(name, memory, "reverting " + entry->facts.name + " to snapshot " + it->name); !cap)
                return std::unexpected(cap.error());
        }
        return snapshot_result(m_hv.revert_snapshot(name, snapshot), name, snapshot);
    });
}

ApiResult<void> VmControl::delete_snapshot(std::string_view name, std::string_view snapshot)
{
    return change_snapshot(name, snapshot, [&] { return snapshot_result(m_hv.delete_snapshot(name, snapshot), name, snapshot); });
}

ApiResult<void> VmControl::change_snapshot(std::string_view name, std::string_view, const std::function<ApiResult<void>()>& change)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    if (auto r = change(); !r)
        return r;
    changed();
    // A revert changes the VM's state too.
    (void)m_inventory.refresh_one(name, write);
    return {};
}

ApiResult<json> VmControl::containers(std::string_view name)
{
    auto inv = m_inventory.current();
    if (!inv)
        return std::unexpected(inv.error());
    if ((*inv)->find_extra(name))
        return json { { "count", 0 }, { "containers", json::array() } };
    auto entry = m_inventory.read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    json list = json::array();
    for (auto& c : entry->meta.containers)
        list.push_back({ { "name", c.name }, { "state", c.state }, { "runtime", c.runtime }, { "image", c.image } });
    return json { { "count", list.size() }, { "containers", std::move(list) } };
}

ApiResult<json> VmControl::agent_status(std::string_view name)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto entry = m_inventory.read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    json out { { "current_version", kCurrentAgentVersion } };
    if (!entry->meta.agent_version || entry->meta.agent_version->empty()) {
        out["status"] = "not_installed";
        out["installed_version"] = nullptr;
    } else {
        out["installed_version"] = *entry->meta.agent_version;
        out["status"] = *entry->meta.agent_version == kCurrentAgentVersion ? "current" : "out_of_date";
    }
    return out;
}

ApiResult<void> VmControl::record_agent_install(std::string_view name)
{
    if (auto local = m_inventory.ensure_local(name); !local)
        return std::unexpected(local.error());
    auto write = m_inventory.lock_writes();
    if (auto r = update_metadata(name, [](ProductMetadata& m) { m.agent_version = std::string(kCurrentAgentVersion); }); !r)
        return std::unexpected(r.error());
    changed();
    if (auto r = m_inventory.refresh_one(name, write); !r)
        return std::unexpected(r.error());
    return {};
}

}
