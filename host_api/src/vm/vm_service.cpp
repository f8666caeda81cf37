#include "vm/vm_service.h"

#include "core/log_line.h"
#include "host/process.h"
#include "vm/domain_xml.h"
#include "vm/password_hash.h"
#include "vm/vm_record.h"
#include "vm/vm_state.h"
#include "vm/vm_validation.h"
#include "vm/xml_doc.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <map>
#include <set>

namespace vellmoor::host_api {

using nlohmann::json;

const InventoryEntry* Inventory::find(std::string_view name) const
{
    for (auto& e : domains)
        if (e.facts.name == name)
            return &e;
    return nullptr;
}

const json* Inventory::find_extra(std::string_view name) const
{
    for (auto& e : extras)
        if (e.value("name", "") == name)
            return &e;
    return nullptr;
}

ApiError to_api_error(const HypervisorError& e, std::string_view name)
{
    switch (e.kind) {
    case HypervisorError::Kind::NoDomain:
        return { 404, name.empty() ? e.message : "no VM named " + std::string(name) };
    case HypervisorError::Kind::NoSnapshot: return { 404, e.message };
    case HypervisorError::Kind::WrongState: return { 409, e.message };
    case HypervisorError::Kind::AlreadyExists: return { 409, e.message };
    case HypervisorError::Kind::Unsupported: return { 501, "not supported by this host: " + e.message };
    case HypervisorError::Kind::InvalidArgument: return { 400, e.message };
    case HypervisorError::Kind::Unavailable: return { 503, "libvirt is not reachable: " + e.message };
    case HypervisorError::Kind::Failed: break;
    }
    return { 500, "libvirt: " + e.message };
}

VmService::VmService(Hypervisor& hv, const UsageBoard& usage, Config config)
    : m_hv(hv)
    , m_usage(usage)
    , m_config(std::move(config))
{
    if (!m_config.now)
        m_config.now = [] { return static_cast<long long>(::time(nullptr)); };
}

void VmService::changed()
{
    if (m_config.on_changed)
        m_config.on_changed();
}

InventoryEntry VmService::make_entry(DomainFacts facts) const
{
    InventoryEntry entry;
    auto meta = parse_product_metadata(facts.product_metadata);
    if (meta)
        entry.meta = std::move(*meta);
    else
        log_line(facts.name, ": ", meta.error(), "; showing it without product fields");
    entry.record = vm_record_json(facts, entry.meta, m_usage.get(facts.name), m_hv.canonical_uri());
    entry.facts = std::move(facts);
    return entry;
}

void VmService::publish(std::shared_ptr<Inventory> next)
{
    std::sort(next->domains.begin(), next->domains.end(), [](auto& a, auto& b) { return a.facts.name < b.facts.name; });
    json list = json::array();
    for (auto& e : next->domains)
        list.push_back(e.record);
    for (auto& extra : next->extras) {
        // Folded records have usage too; it is shown like a VM's.
        std::string name = extra.value("name", "");
        if (auto usage = m_usage.get(name); usage && extra.value("state", "") == "running")
            extra["metrics"] = { { "cpu_pct", std::round(usage->cpu_pct * 10) / 10 }, { "mem_pct", std::round(usage->mem_pct * 10) / 10 }, { "disk_pct", std::round(usage->disk_pct * 10) / 10 } };
        list.push_back(extra);
    }
    next->list_json = list.dump(-1, ' ', false, json::error_handler_t::replace);
    std::lock_guard lock(m_inventory_mutex);
    m_inventory = std::move(next);
}

void VmService::restart_after_crash(InventoryEntry& entry)
{
    const std::string name = entry.facts.name;
    long long now = m_config.now();
    // A guest that crashes again right after its restart is left alone:
    // restarting it in a loop helps nobody.
    if (auto it = m_crash_restarts.find(name); it != m_crash_restarts.end() && now - it->second < 300) {
        if (m_crash_loop_reported.insert(name).second)
            log_line(name, " crashed again within 5 minutes of its restart; leaving it stopped");
        return;
    }
    if (entry.facts.active)
        (void)m_hv.destroy(name);
    auto started = m_hv.start(name);
    m_crash_restarts[name] = now;
    if (!started) {
        log_line("could not restart ", name, " after a guest crash: ", started.error().message);
        return;
    }
    m_crash_loop_reported.erase(name);
    ProductMetadata meta = entry.meta;
    meta.last_crash_restart_at = now;
    (void)m_hv.set_product_metadata(name, product_metadata_xml(meta));
    log_line("restarted ", name, " after a guest crash");
    if (auto reread = m_hv.domain(name))
        entry = make_entry(std::move(*reread));
    changed();
}

ApiResult<void> VmService::refresh()
{
    // The full read runs without the write lock: on a real host it can take
    // seconds (guest agents), and writes and single reads must not wait.
    std::uint64_t generation = m_generation.load();
    auto facts = m_hv.list_domains();
    if (!facts)
        return std::unexpected(to_api_error(facts.error()));

    std::lock_guard write(m_write_mutex);
    std::map<std::string, InventoryEntry> entries;
    for (auto& f : *facts) {
        std::string name = f.name;
        entries.emplace(std::move(name), make_entry(std::move(f)));
    }
    // Domains written while the list was read are read again, so that the
    // list never undoes a change that was already answered.
    for (auto& [name, touched] : m_touched) {
        if (touched <= generation)
            continue;
        entries.erase(name);
        if (auto fresh = read_entry(name))
            entries.emplace(name, std::move(*fresh));
    }
    auto next = std::make_shared<Inventory>();
    next->read_at = m_config.now();
    for (auto& [name, entry] : entries) {
        if (entry.facts.guest_crashed && entry.meta.restart_on_crash)
            restart_after_crash(entry);
        next->domains.push_back(std::move(entry));
    }
    if (m_config.extras)
        next->extras = m_config.extras();
    publish(std::move(next));
    std::erase_if(m_touched, [&](auto& t) { return t.second <= generation; });
    return {};
}

ApiResult<std::shared_ptr<const Inventory>> VmService::inventory()
{
    {
        std::lock_guard lock(m_inventory_mutex);
        if (m_inventory)
            return m_inventory;
    }
    if (auto r = refresh(); !r)
        return std::unexpected(r.error());
    std::lock_guard lock(m_inventory_mutex);
    return m_inventory;
}

ApiResult<std::string> VmService::list_json()
{
    auto inv = inventory();
    if (!inv)
        return std::unexpected(inv.error());
    return (*inv)->list_json;
}

ApiResult<InventoryEntry> VmService::read_entry(std::string_view name)
{
    auto facts = m_hv.domain(name);
    if (!facts)
        return std::unexpected(to_api_error(facts.error(), name));
    return make_entry(std::move(*facts));
}

ApiResult<json> VmService::refresh_one(std::string_view name)
{
    m_touched[std::string(name)] = ++m_generation;
    auto entry = read_entry(name);
    std::shared_ptr<const Inventory> current;
    {
        std::lock_guard lock(m_inventory_mutex);
        current = m_inventory;
    }
    if (current) {
        auto next = std::make_shared<Inventory>(*current);
        std::erase_if(next->domains, [&](auto& e) { return e.facts.name == name; });
        if (entry)
            next->domains.push_back(*entry);
        publish(std::move(next));
    }
    if (!entry)
        return std::unexpected(entry.error());
    return entry->record;
}

ApiResult<json> VmService::get(std::string_view name)
{
    auto inv = inventory();
    if (inv) {
        if (const json* extra = (*inv)->find_extra(name))
            return *extra;
    }
    std::lock_guard write(m_write_mutex);
    return refresh_one(name);
}

ApiResult<void> VmService::ensure_local(std::string_view name)
{
    auto inv = inventory();
    if (inv) {
        if (const json* extra = (*inv)->find_extra(name)) {
            std::string kind = extra->contains("provider") ? "a public cloud instance; manage it in the provider's console" : "a container, not a libvirt domain";
            return api_error(409, std::string(name) + " is " + kind);
        }
    }
    return {};
}

ApiResult<void> VmService::check_memory_cap(const InventoryEntry& starting)
{
    if (!m_config.memory_policy)
        return {};
    MemoryPolicy policy = m_config.memory_policy();
    if (policy.enforcement == "off")
        return {};
    auto facts = m_hv.list_domains();
    if (!facts)
        return std::unexpected(to_api_error(facts.error()));
    long long committed = 0;
    for (auto& f : *facts)
        if (f.active && f.name != starting.facts.name)
            committed += f.max_mem_mb;
    long long after = committed + starting.facts.max_mem_mb;
    if (after <= policy.total_vm_cap_mb)
        return {};
    std::string message = "starting " + starting.facts.name + " would commit " + std::to_string(after) + " MiB of VM memory, above the cap of "
        + std::to_string(policy.total_vm_cap_mb) + " MiB (memory policy)";
    if (policy.enforcement == "block")
        return api_error(409, message);
    log_line("warning: ", message);
    return {};
}

ApiResult<json> VmService::power(std::string_view name, PowerAction action)
{
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    auto entry = read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    if (auto refusal = power_action_refusal(action, entry->facts))
        return api_error(409, *refusal);

    HvResult<void> done;
    switch (action) {
    case PowerAction::Start:
        if (auto cap = check_memory_cap(*entry); !cap)
            return std::unexpected(cap.error());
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
    return refresh_one(name);
}

ApiResult<void> VmService::update_metadata(std::string_view name, const std::function<void(ProductMetadata&)>& edit)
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

namespace {

// A domain's title is one line; its description is free text.
ApiResult<void> check_notes(std::string_view title, std::string_view description)
{
    if (title.size() > 200 || has_control_characters(title))
        return api_error(400, "title must be one line of at most 200 characters");
    if (description.size() > 4000 || has_control_characters(description, "\n\r\t"))
        return api_error(400, "description must be text of at most 4000 characters");
    return {};
}

}

ApiResult<json> VmService::set_meta(std::string_view name, const std::optional<std::string>& title, const std::optional<std::string>& description)
{
    if (!title && !description)
        return api_error(400, "send title, description or both");
    if (auto text = check_notes(title.value_or(""), description.value_or("")); !text)
        return std::unexpected(text.error());
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    if (title) {
        if (auto r = m_hv.set_title(name, *title); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    if (description) {
        if (auto r = m_hv.set_description(name, *description); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    changed();
    return refresh_one(name);
}

ApiResult<json> VmService::set_policy(std::string_view name, std::optional<bool> autostart, std::optional<bool> restart_on_crash)
{
    if (!autostart && !restart_on_crash)
        return api_error(400, "send autostart or restart_on_crash as true or false");
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    if (autostart) {
        if (auto r = m_hv.set_autostart(name, *autostart); !r)
            return std::unexpected(to_api_error(r.error(), name));
    }
    if (restart_on_crash) {
        if (auto r = update_metadata(name, [&](ProductMetadata& m) { m.restart_on_crash = *restart_on_crash; }); !r)
            return std::unexpected(r.error());
    }
    changed();
    return refresh_one(name);
}

ApiResult<void> VmService::ack_crash_restart(std::string_view name)
{
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    if (auto r = update_metadata(name, [](ProductMetadata& m) { m.last_crash_restart_at.reset(); }); !r)
        return std::unexpected(r.error());
    changed();
    if (auto r = refresh_one(name); !r)
        return std::unexpected(r.error());
    return {};
}

ApiResult<DiskRemovalFacts> VmService::disk_removal_facts(std::string_view name)
{
    auto def = m_hv.definition(name, true);
    if (!def)
        return std::unexpected(to_api_error(def.error(), name));
    DiskRemovalFacts facts;
    // Only the disk sources of the other definitions are read so far, not
    // their backing chains.
    if (auto all = m_hv.list_domains()) {
        for (auto& other : *all) {
            if (other.name == name)
                continue;
            if (auto other_def = m_hv.definition(other.name, true))
                for (auto& d : disk_file_sources(*other_def))
                    facts.other_domains_disks.push_back({ other.name, d.path, DiskUse::Direct });
        }
    }
    std::error_code ec;
    facts.images_dir = std::filesystem::weakly_canonical(m_config.images_dir, ec);
    for (auto& disk : disk_file_sources(*def)) {
        auto resolved = std::filesystem::weakly_canonical(disk.path, ec);
        facts.disks.push_back({ disk.path, ec ? std::nullopt : std::optional(resolved) });
    }
    return facts;
}

ApiResult<void> VmService::remove(std::string_view name, std::string_view confirm)
{
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    auto entry = read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    if (confirm != name)
        return api_error(400, "confirm must be the VM's name, \"" + std::string(name) + "\"");
    if (entry->facts.active)
        return api_error(409, std::string(name) + " is " + std::string(state_name(entry->facts.state)) + "; force-stop it first");

    // The demo's disks are names without files.
    std::vector<std::filesystem::path> doomed;
    if (!m_config.demo && !m_config.images_dir.empty()) {
        auto facts = disk_removal_facts(name);
        if (!facts)
            return std::unexpected(facts.error());
        doomed = removable_disks(*facts);
    }
    if (auto r = m_hv.undefine(name); !r)
        return std::unexpected(to_api_error(r.error(), name));
    for (auto& path : doomed) {
        std::error_code ec;
        if (!std::filesystem::remove(path, ec) && ec)
            log_line(name, ": could not remove disk ", path.string(), ": ", ec.message());
    }
    if (m_config.on_deleted)
        m_config.on_deleted(std::string(name));
    changed();
    (void)refresh_one(name);
    return {};
}

ApiResult<json> VmService::snapshots(std::string_view name)
{
    if (auto local = ensure_local(name); !local)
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

ApiResult<json> VmService::create_snapshot(std::string_view name, std::string_view snapshot, std::string_view description, bool live)
{
    if (!is_valid_snapshot_name(snapshot))
        return api_error(400, "snapshot name must be 1 to 64 of letters, digits, '.', '_' and '-'");
    if (description.size() > 1000 || has_control_characters(description, "\n\r\t"))
        return api_error(400, "description must be text of at most 1000 characters");
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    auto entry = read_entry(name);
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
    // Without memory, a running VM's snapshot is taken of its disks alone.
    bool disk_only = !live && entry->facts.active && !m_hv.is_test_driver();
    if (auto r = m_hv.create_snapshot(name, xml::serialize(doc), disk_only); !r)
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

ApiResult<void> VmService::revert_snapshot(std::string_view name, std::string_view snapshot)
{
    return change_snapshot(name, snapshot, [&] { return m_hv.revert_snapshot(name, snapshot); });
}

ApiResult<void> VmService::delete_snapshot(std::string_view name, std::string_view snapshot)
{
    return change_snapshot(name, snapshot, [&] { return m_hv.delete_snapshot(name, snapshot); });
}

ApiResult<void> VmService::change_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>()>& change)
{
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    std::lock_guard write(m_write_mutex);
    if (auto r = change(); !r) {
        if (r.error().kind == HypervisorError::Kind::NoSnapshot)
            return api_error(404, "no snapshot named " + std::string(snapshot));
        return std::unexpected(to_api_error(r.error(), name));
    }
    changed();
    // A revert changes the VM's state too.
    (void)refresh_one(name);
    return {};
}

ApiResult<json> VmService::containers(std::string_view name)
{
    auto inv = inventory();
    if (!inv)
        return std::unexpected(inv.error());
    if ((*inv)->find_extra(name))
        return json { { "count", 0 }, { "containers", json::array() } };
    auto entry = read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    json list = json::array();
    for (auto& c : entry->meta.containers)
        list.push_back({ { "name", c.name }, { "state", c.state }, { "runtime", c.runtime }, { "image", c.image } });
    return json { { "count", list.size() }, { "containers", std::move(list) } };
}

ApiResult<json> VmService::agent_status(std::string_view name)
{
    if (auto local = ensure_local(name); !local)
        return std::unexpected(local.error());
    auto entry = read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    json out { { "current_version", current_agent_version } };
    if (!entry->meta.agent_version || entry->meta.agent_version->empty()) {
        out["status"] = "not_installed";
        out["installed_version"] = nullptr;
    } else {
        out["installed_version"] = *entry->meta.agent_version;
        out["status"] = *entry->meta.agent_version == current_agent_version ? "current" : "out_of_date";
    }
    return out;
}

ApiResult<json> VmService::templates()
{
    auto inv = inventory();
    if (!inv)
        return std::unexpected(inv.error());
    json out = json::array();
    for (auto& e : (*inv)->domains) {
        if (!is_template(e.facts, e.meta))
            continue;
        std::string label = e.facts.title;
        if (auto marker = label.find("[template]"); marker != std::string::npos)
            label.erase(0, marker + 10);
        label.erase(0, label.find_first_not_of(" \t"));
        json t {
            { "id", e.facts.name },
            { "label", label.empty() ? e.facts.name : label },
            { "summary", e.facts.description },
            { "source_vm", e.facts.name },
        };
        if (e.meta.template_info) {
            if (!e.meta.template_info->id.empty())
                t["id"] = e.meta.template_info->id;
            if (!e.meta.template_info->label.empty())
                t["label"] = e.meta.template_info->label;
            if (!e.meta.template_info->summary.empty())
                t["summary"] = e.meta.template_info->summary;
        }
        out.push_back(std::move(t));
    }
    return out;
}

namespace {

ApiResult<void> check_size(long long ram_mb, int vcpus, long long min_ram)
{
    if (ram_mb < min_ram || ram_mb > 1024 * 1024)
        return api_error(400, "ram_mb must be between " + std::to_string(min_ram) + " and 1048576");
    if (vcpus < 1 || vcpus > 128)
        return api_error(400, "vcpus must be between 1 and 128");
    return {};
}

bool name_taken(Hypervisor& hv, const Inventory* inv, std::string_view name)
{
    if (inv && inv->find_extra(name))
        return true;
    auto exists = hv.exists(name);
    return !exists || *exists;
}

}

ApiResult<json> VmService::clone(const CloneRequest& req)
{
    if (!is_valid_vm_name(req.name))
        return api_error(400, "name must be 2 to 64 of letters, digits, '.', '_' and '-'");
    if (!is_valid_login_user(req.username))
        return api_error(400, "username must start with a lower-case letter and hold 2 to 32 of a-z, 0-9, '_' and '-'");
    if (req.password.size() < 8 || req.password.size() > 1024)
        return api_error(400, "password must be 8 to 1024 characters");
    if (req.role.size() > 4000 || has_control_characters(req.role, "\n\r\t"))
        return api_error(400, "role must be text of at most 4000 characters");
    if (auto size = check_size(req.ram_mb, req.vcpus, 512); !size)
        return std::unexpected(size.error());
    auto hash = hash_password(req.password);
    if (!hash)
        return api_error(400, hash.error());

    auto inv = inventory();
    std::lock_guard write(m_write_mutex);
    if (name_taken(m_hv, inv ? inv->get() : nullptr, req.name))
        return api_error(409, "a VM named " + req.name + " already exists");
    auto source = read_entry(req.source);
    if (!source) {
        if (source.error().status == 404)
            return api_error(404, "no template named " + req.source);
        return std::unexpected(source.error());
    }
    if (!is_template(source->facts, source->meta))
        return api_error(400, req.source + " is not a template");
    auto def = m_hv.definition(req.source, true);
    if (!def)
        return std::unexpected(to_api_error(def.error(), req.source));

    ProductMetadata meta;
    meta.category = source->meta.category;
    meta.cloud_init = CloudInitSettings { req.name, req.username, *hash };

    std::vector<std::filesystem::path> created;
    std::optional<ApiError> disk_error;
    CloneSpec spec;
    spec.name = req.name;
    spec.ram_mb = req.ram_mb;
    spec.vcpus = req.vcpus;
    spec.description = req.role;
    spec.product_metadata = product_metadata_xml(meta);
    spec.disk_path = [&](const DiskSource& disk) -> std::string {
        std::string target = disk.target.empty() ? "disk" + std::to_string(created.size()) : disk.target;
        auto path = m_config.images_dir / (req.name + "-" + target + ".qcow2");
        if (m_config.demo)
            return path.string();
        if (disk_error)
            return {};
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) {
            disk_error = ApiError { 409, "disk " + path.string() + " already exists" };
            return {};
        }
        // A thin copy: the clone's writes go to its own overlay, the
        // template's disk stays untouched underneath.
        std::string format = disk.format.empty() ? "qcow2" : disk.format;
        auto made = run_process({ "qemu-img", "create", "-q", "-f", "qcow2", "-F", format, "-b", disk.path, path.string() });
        if (made.exit_code != 0) {
            disk_error = ApiError { 500, "could not create the clone's disk: " + made.output };
            return {};
        }
        created.push_back(path);
        return path.string();
    };
    auto xml_text = clone_domain_xml(*def, spec);
    auto cleanup = [&] {
        for (auto& p : created) {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    };
    if (disk_error) {
        cleanup();
        return std::unexpected(*disk_error);
    }
    if (!xml_text) {
        cleanup();
        return api_error(500, xml_text.error());
    }
    if (auto defined = m_hv.define(*xml_text); !defined) {
        cleanup();
        return std::unexpected(to_api_error(defined.error(), req.name));
    }
    log_line("cloned ", req.source, " as ", req.name);
    changed();
    (void)refresh_one(req.name);
    return json { { "name", req.name } };
}

ApiResult<json> VmService::import_image(const ImportRequest& req)
{
    if (!is_valid_vm_name(req.name))
        return api_error(400, "name must be 2 to 64 of letters, digits, '.', '_' and '-'");
    if (auto problem = image_path_problem(req.image_path); !problem.empty())
        return api_error(400, problem);
    if (auto size = check_size(req.ram_mb, req.vcpus, 256); !size)
        return std::unexpected(size.error());
    auto os_url = libosinfo_url_for(req.osinfo);
    if (!os_url)
        return api_error(400, "unknown osinfo \"" + req.osinfo + "\"; use for example ubuntu24.04, fedora42, debian12 or generic");
    if (auto text = check_notes(req.title, req.description); !text)
        return std::unexpected(text.error());

    struct stat st {};
    if (::stat(req.image_path.c_str(), &st) != 0)
        return api_error(400, "image_path " + req.image_path + " does not exist");
    if (!S_ISREG(st.st_mode))
        return api_error(400, "image_path " + req.image_path + " is not a regular file");
    {
        auto inv = inventory();
        if (name_taken(m_hv, inv ? inv->get() : nullptr, req.name))
            return api_error(409, "a VM named " + req.name + " already exists");
    }

    std::string extension = req.image_path.substr(req.image_path.rfind('.'));
    std::string disk_path = req.image_path;
    std::filesystem::path copied;
    if (!m_config.demo) {
        // The copy runs without holding the write lock: large images take
        // minutes. It goes to a private name first and is linked into place,
        // so two imports of the same name cannot write one file.
        std::error_code ec;
        std::filesystem::create_directories(m_config.images_dir, ec);
        auto dest = m_config.images_dir / (req.name + extension);
        auto part = m_config.images_dir / (req.name + extension + ".part-" + std::to_string(std::random_device {}()));
        if (!std::filesystem::copy_file(req.image_path, part, ec)) {
            std::filesystem::remove(part, ec);
            return api_error(500, "could not copy the image: " + ec.message());
        }
        if (::link(part.c_str(), dest.c_str()) != 0) {
            std::filesystem::remove(part, ec);
            return api_error(409, "disk " + dest.string() + " already exists");
        }
        std::filesystem::remove(part, ec);
        copied = dest;
        disk_path = dest.string();
    }

    ImportSpec spec;
    spec.domain_type = m_hv.is_test_driver() ? "test" : "kvm";
    spec.name = req.name;
    spec.title = req.title;
    spec.description = req.description;
    spec.ram_mb = req.ram_mb;
    spec.vcpus = req.vcpus;
    spec.os_url = *os_url;
    spec.disk_path = disk_path;
    spec.disk_format = extension == ".qcow2" ? "qcow2" : "raw";

    std::lock_guard write(m_write_mutex);
    auto remove_copy = [&] {
        std::error_code ec;
        if (!copied.empty())
            std::filesystem::remove(copied, ec);
    };
    auto exists = m_hv.exists(req.name);
    if (!exists || *exists) {
        remove_copy();
        return api_error(409, "a VM named " + req.name + " already exists");
    }
    if (auto defined = m_hv.define(import_domain_xml(spec)); !defined) {
        remove_copy();
        return std::unexpected(to_api_error(defined.error(), req.name));
    }
    log_line("imported ", req.image_path, " as ", req.name);
    changed();
    (void)refresh_one(req.name);
    return json { { "name", req.name } };
}

}
