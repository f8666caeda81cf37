#pragma once

#include "core/api_error.h"
#include "host/memory_policy.h"
#include "vm/disk_removal.h"
#include "vm/hypervisor.h"
#include "vm/power_actions.h"
#include "vm/product_metadata.h"
#include "vm/usage_board.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellmoor::host_api {

// The host agent version that new installs bring; older installs are
// reported as out of date.
inline constexpr std::string_view current_agent_version = "2.3.0";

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

    const InventoryEntry* find(std::string_view name) const;
    const nlohmann::json* find_extra(std::string_view name) const;
};

struct CloneRequest {
    std::string source;
    std::string name;
    std::string username;
    std::string password;
    long long ram_mb = 0;
    int vcpus = 0;
    std::string role;
};

struct ImportRequest {
    std::string name;
    std::string image_path;
    long long ram_mb = 0;
    int vcpus = 0;
    std::string osinfo;
    std::string title;
    std::string description;
};

// The rules of the VM model on top of libvirt: which action fits which
// state, the product metadata, the memory cap, crash restarts, clones and
// imports. Safe to call from several threads.
class VmService {
public:
    struct Config {
        bool demo = false;
        std::filesystem::path images_dir;
        std::function<long long()> now;
        std::function<MemoryPolicy()> memory_policy;
        // Called after any change to a definition or state (the demo saves
        // its node description from here).
        std::function<void()> on_changed;
        // Called after a VM was deleted (its metric history goes too).
        std::function<void(const std::string&)> on_deleted;
        // Non-libvirt records folded into the fleet list.
        std::function<std::vector<nlohmann::json>()> extras;
    };

    VmService(Hypervisor&, const UsageBoard&, Config);

    // Rereads every domain and restarts crashed ones that ask for it.
    ApiResult<void> refresh();
    // The last inventory (read once if there is none yet).
    ApiResult<std::shared_ptr<const Inventory>> inventory();

    ApiResult<std::string> list_json();
    ApiResult<nlohmann::json> get(std::string_view name);
    ApiResult<nlohmann::json> power(std::string_view name, PowerAction);
    ApiResult<nlohmann::json> set_meta(std::string_view name, const std::optional<std::string>& title, const std::optional<std::string>& description);
    ApiResult<nlohmann::json> set_policy(std::string_view name, std::optional<bool> autostart, std::optional<bool> restart_on_crash);
    ApiResult<void> ack_crash_restart(std::string_view name);
    ApiResult<void> remove(std::string_view name, std::string_view confirm);

    ApiResult<nlohmann::json> snapshots(std::string_view name);
    ApiResult<nlohmann::json> create_snapshot(std::string_view name, std::string_view snapshot, std::string_view description, bool live);
    ApiResult<void> revert_snapshot(std::string_view name, std::string_view snapshot);
    ApiResult<void> delete_snapshot(std::string_view name, std::string_view snapshot);

    ApiResult<nlohmann::json> containers(std::string_view name);
    ApiResult<nlohmann::json> agent_status(std::string_view name);
    ApiResult<nlohmann::json> templates();
    ApiResult<nlohmann::json> clone(const CloneRequest&);
    ApiResult<nlohmann::json> import_image(const ImportRequest&);

    std::string uri() const { return m_hv.canonical_uri(); }
    bool demo() const { return m_config.demo; }

private:
    ApiResult<InventoryEntry> read_entry(std::string_view name);
    InventoryEntry make_entry(DomainFacts facts) const;
    // Rereads one domain into the inventory (or drops it when it is gone).
    ApiResult<nlohmann::json> refresh_one(std::string_view name);
    void publish(std::shared_ptr<Inventory>);
    ApiResult<void> update_metadata(std::string_view name, const std::function<void(ProductMetadata&)>&);
    ApiResult<void> ensure_local(std::string_view name);
    ApiResult<void> check_memory_cap(const InventoryEntry&);
    ApiResult<DiskRemovalFacts> disk_removal_facts(std::string_view name);
    void restart_after_crash(InventoryEntry&);
    ApiResult<void> change_snapshot(std::string_view name, std::string_view snapshot, const std::function<HvResult<void>()>&);
    void changed();

    Hypervisor& m_hv;
    const UsageBoard& m_usage;
    Config m_config;

    // Serialises writes, metadata rewrites, and the publishing of reads;
    // guards the maps below.
    std::mutex m_write_mutex;
    std::atomic<std::uint64_t> m_generation { 0 };
    std::map<std::string, std::uint64_t> m_touched; // name -> generation of its last write
    std::map<std::string, long long> m_crash_restarts; // name -> time of our last restart
    std::set<std::string> m_crash_loop_reported;
    mutable std::mutex m_inventory_mutex; // guards m_inventory
    std::shared_ptr<const Inventory> m_inventory;
};

ApiError to_api_error(const HypervisorError&, std::string_view name = {});

}
