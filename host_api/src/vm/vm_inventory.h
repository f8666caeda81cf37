#pragma once

#include "core/api_error.h"
#include "vm/domain_facts.h"
#include "vm/libvirt_outage.h"
#include "vm/memory_cap.h"
#include "vm/product_metadata.h"
#include "vm/vm_config.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

class Hypervisor;
class UsageBoard;

struct InventoryEntry {
    DomainFacts facts;
    ProductMetadata meta;
    nlohmann::json record;
};

// The fleet as last read, with its list answer already serialised, so that
// the most frequent request costs a copy.
struct Inventory {
    std::vector<InventoryEntry> domains;
    std::vector<nlohmann::json> extras; // cloud instances and containers folded into the fleet
    std::string list_json = "[]";
    long long read_at = 0;

    // Domains are kept sorted by name.
    const InventoryEntry* find(std::string_view name) const;
    const nlohmann::json* find_extra(std::string_view name) const;
};

// What the fleet is: the cached inventory, its refresh, and the restart of
// crashed guests that ask for it (found while refreshing). The writers
// (VmControl, VmProvisioning) take its write lock and reread what they
// changed through it. Reads are answered from the last published
// inventory, without the write lock. Safe to call from several threads.
class VmInventory {
public:
    // Held while writing to a domain and while publishing a read, so that a
    // read never undoes a change that was already answered.
    using WriteLock = std::unique_lock<std::mutex>;

    VmInventory(Hypervisor&, const UsageBoard&, VmConfig);

    // Rereads every domain and restarts crashed ones that ask for it.
    ApiResult<void> refresh();
    // The last inventory (read once if there is none yet). Refused with 503
    // once libvirt has been unreachable for longer than LibvirtOutage's
    // grace.
    ApiResult<std::shared_ptr<const Inventory>> current();

    ApiResult<std::string> list_json();
    // One record as the last inventory has it (or the folded record); a
    // name it does not hold is looked up in libvirt, for a domain defined
    // since.
    ApiResult<nlohmann::json> get(std::string_view name);

    // Told the name of each domain that stopped (it held a process and no
    // longer does, or is gone), as a read or a write publishes it. Called
    // on the publishing thread, which may hold the write lock: a listener
    // only hands the news on.
    using StopListener = std::function<void(const std::string& name)>;
    std::uint64_t add_stop_listener(StopListener);
    void remove_stop_listener(std::uint64_t);

    // Refuses the records folded into the fleet (cloud instances and
    // containers): they are not libvirt's to change.
    ApiResult<void> ensure_local(std::string_view name);

    WriteLock lock_writes();
    // One domain as libvirt has it now.
    ApiResult<InventoryEntry> read_entry(std::string_view name);
    // Rereads one domain into the inventory (or drops it when it is gone),
    // after a write made under the same lock.
    ApiResult<nlohmann::json> refresh_one(std::string_view name, const WriteLock&);

private:
    InventoryEntry make_entry(DomainFacts facts) const;
    void publish(std::shared_ptr<Inventory>);
    void restart_after_crash(InventoryEntry&);
    template<typename T>
    ApiResult<T> noting_outage(ApiResult<T>);

    Hypervisor& m_hv;
    const UsageBoard& m_usage;
    VmConfig m_config;
    MemoryCap m_memory_cap;

    // Serialises writes, metadata rewrites, and the publishing of reads;
    // guards m_touched, m_crash_restarts and m_crash_loop_reported.
    std::mutex m_write_mutex;
    std::atomic<std::uint64_t> m_generation { 0 };
    std::map<std::string, std::uint64_t> m_touched; // name -> generation of its last write
    std::map<std::string, long long> m_crash_restarts; // name -> time of our last restart
    std::set<std::string> m_crash_loop_reported;
    mutable std::mutex m_inventory_mutex; // guards m_inventory and m_outage
    std::shared_ptr<const Inventory> m_inventory;
    LibvirtOutage m_outage;
    std::mutex m_listener_mutex; // guards m_stop_listeners and m_next_listener
    std::map<std::uint64_t, StopListener> m_stop_listeners;
    std::uint64_t m_next_listener = 0;
};

}
