#include "vm/vm_inventory.h"

#include "core/log_line.h"
#include "vm/hypervisor.h"
#include "vm/hypervisor_errors.h"
#include "vm/usage_board.h"
#include "vm/vm_record.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vellmoor::host_api {

using nlohmann::json;

namespace {

// A guest that crashes again this soon after we restarted it is left
// alone: restarting it in a loop helps nobody.
constexpr long long kCrashLoopWindowS = 5 * 60;

}

VmInventory::VmInventory(Hypervisor& hv, const UsageBoard& usage, VmConfig config)
    : m_hv(hv)
    , m_usage(usage)
    , m_config(std::move(config))
    , m_memory_cap(hv, m_config.memory_policy)
{
}

VmInventory::WriteLock VmInventory::lock_writes()
{
    return WriteLock(m_write_mutex);
}

const InventoryEntry* Inventory::find(std::string_view name) const
{
    auto it = std::lower_bound(domains.begin(), domains.end(), name, [](const InventoryEntry& e, std::string_view n) { return e.facts.name < n; });
    return it != domains.end() && it->facts.name == name ? &*it : nullptr;
}

const json* Inventory::find_extra(std::string_view name) const
{
    for (auto& e : extras)
        if (e.value("name", "") == name)
            return &e;
    return nullptr;
}

InventoryEntry VmInventory::make_entry(DomainFacts facts) const
{
    InventoryEntry entry;
    auto meta = parse_product_metadata(facts.product_metadata);
    if (meta)
        entry.meta = std::move(*meta);
    else
        log_line(facts.name, ": ", meta.error(), "; showing it without product fields");
    entry.record = vm_record_json(facts, entry.meta, m_usage.get(facts.name), m_hv.canonical_uri(facts.connection));
    entry.facts = std::move(facts);
    return entry;
}

void VmInventory::publish(std::shared_ptr<Inventory> next)
{
    std::sort(next->domains.begin(), next->domains.end(), [](auto& a, auto& b) { return a.facts.name < b.facts.name; });
    json list = json::array();
    for (auto& e : next->domains)
        list.push_back(e.record);
    for (auto& extra : next->extras) {
        // Folded records have usage too; it is shown like a VM's.
        std::string name = extra.value("name", "");
        if (auto usage = m_usage.get(name); usage && usage->cpu_pct && extra.value("state", "") == "running")
            extra["metrics"] = { { "cpu_pct", std::round(*usage->cpu_pct * 10) / 10 }, { "mem_pct", std::round(usage->mem_pct * 10) / 10 }, { "disk_pct", std::round(usage->disk_pct * 10) / 10 } };
        list.push_back(extra);
    }
    next->list_json = list.dump(-1, ' ', false, json::error_handler_t::replace);
    std::shared_ptr<const Inventory> previous;
    {
        std::lock_guard lock(m_inventory_mutex);
        previous = std::exchange(m_inventory, next);
    }
    if (!previous)
        return;
    std::vector<std::string> stopped;
    for (auto& before : previous->domains) {
        if (!before.facts.active)
            continue;
        const InventoryEntry* now = next->find(before.facts.name);
        if (!now || !now->facts.active)
            stopped.push_back(before.facts.name);
    }
    std::lock_guard lock(m_listener_mutex);
    for (auto& name : stopped)
        for (auto& [id, listener] : m_stop_listeners)
            listener(name);
}

std::uint64_t VmInventory::add_stop_listener(StopListener listener)
{
    std::lock_guard lock(m_listener_mutex);
    m_stop_listeners.emplace(++m_next_listener, std::move(listener));
    return m_next_listener;
}

void VmInventory::remove_stop_listener(std::uint64_t id)
{
    std::lock_guard lock(m_listener_mutex);
    m_stop_listeners.erase(id);
}

template<typename T>
ApiResult<T> VmInventory::noting_outage(ApiResult<T> result)
{
    long long now = m_config.now();
    std::lock_guard lock(m_inventory_mutex);
    if (result) {
        m_outage.answered(now);
    } else if (result.error().status == 503) {
        std::string why = result.error().message;
        std::replace(why.begin(), why.end(), '\n', ' ');
        m_outage.unreachable(now, std::move(why));
    }
    return result;
}

void VmInventory::restart_after_crash(InventoryEntry& entry)
{
    const std::string name = entry.facts.name;
    long long now = m_config.now();
    if (auto it = m_crash_restarts.find(name); it != m_crash_restarts.end() && now - it->second < kCrashLoopWindowS) {
        if (m_crash_loop_reported.insert(name).second)
            log_line(name, " crashed again within 5 minutes of its restart; leaving it stopped");
        return;
    }
    // The same memory check as a start by hand: a crashed guest holds
    // nothing, and starting it again takes its memory back.
    auto verdict = m_memory_cap.judge(name, entry.facts.max_mem_mb, "restarting " + name + " after a guest crash");
    if (verdict && verdict->outcome != MemoryCapVerdict::Outcome::Fits)
        log_line(verdict->outcome == MemoryCapVerdict::Outcome::Block ? "not restarted: " : "warning: ", verdict->message);
    if (!verdict || verdict->outcome == MemoryCapVerdict::Outcome::Block) {
        m_crash_restarts[name] = now;
        m_crash_loop_reported.insert(name);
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
    if (m_config.on_changed)
        m_config.on_changed();
}

ApiResult<void> VmInventory::refresh()
{
    // The full read runs without the write lock: on a real host it can take
    // seconds (guest agents), and writes and single reads must not wait.
    std::uint64_t generation = m_generation.load();
    auto facts = m_hv.list_domains();
    auto listed = noting_outage<void>(facts ? ApiResult<void> {} : std::unexpected(to_api_error(facts.error())));
    if (!listed)
        return listed;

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

ApiResult<std::shared_ptr<const Inventory>> VmInventory::current()
{
    {
        std::lock_guard lock(m_inventory_mutex);
        if (auto refusal = m_outage.refusal(m_config.now()))
            return api_error(503, *refusal);
        if (m_inventory)
            return m_inventory;
    }
    if (auto r = refresh(); !r)
        return std::unexpected(r.error());
    std::lock_guard lock(m_inventory_mutex);
    return m_inventory;
}

ApiResult<std::string> VmInventory::list_json()
{
    auto inv = current();
    if (!inv)
        return std::unexpected(inv.error());
    return (*inv)->list_json;
}

ApiResult<InventoryEntry> VmInventory::read_entry(std::string_view name)
{
    auto facts = m_hv.domain(name);
    if (!facts)
        return noting_outage<InventoryEntry>(std::unexpected(to_api_error(facts.error(), name)));
    return make_entry(std::move(*facts));
}

ApiResult<json> VmInventory::refresh_one(std::string_view name, const WriteLock&)
{
    m_touched[std::string(name)] = ++m_generation;
    auto entry = read_entry(name);
    std::shared_ptr<const Inventory> published;
    {
        std::lock_guard lock(m_inventory_mutex);
        published = m_inventory;
    }
    if (published) {
        auto next = std::make_shared<Inventory>(*published);
        std::erase_if(next->domains, [&](auto& e) { return e.facts.name == name; });
        if (entry)
            next->domains.push_back(*entry);
        publish(std::move(next));
    }
    if (!entry)
        return std::unexpected(entry.error());
    return entry->record;
}

ApiResult<json> VmInventory::get(std::string_view name)
{
    auto inv = current();
    if (!inv)
        return std::unexpected(inv.error());
    if (const json* extra = (*inv)->find_extra(name))
        return *extra;
    if (const InventoryEntry* entry = (*inv)->find(name))
        return entry->record;
    // Not in the last read: a domain defined since, or none at all. Read
    // without publishing it, which is the refresh's or a writer's part.
    auto entry = read_entry(name);
    if (!entry)
        return std::unexpected(entry.error());
    return entry->record;
}

ApiResult<void> VmInventory::ensure_local(std::string_view name)
{
    auto inv = current();
    if (inv) {
        if (const json* extra = (*inv)->find_extra(name)) {
            std::string kind = extra->contains("provider") ? "a public cloud instance; manage it in the provider's console" : "a container, not a libvirt domain";
            return api_error(409, std::string(name) + " is " + kind);
        }
    }
    return {};
}

}
