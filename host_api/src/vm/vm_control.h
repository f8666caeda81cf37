#pragma once

#include "core/api_error.h"
#include "vm/disk_users.h"
#include "vm/hypervisor.h"
#include "vm/memory_cap.h"
#include "vm/power_actions.h"
#include "vm/product_metadata.h"
#include "vm/vm_config.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

class VmInventory;
struct InventoryEntry;

// The host agent version that new installs bring; older installs are
// reported as out of date.
inline constexpr std::string_view kCurrentAgentVersion = "2.3.0";

// What may be done to an existing VM, and doing it: power actions (their
// allowed states are kPowerActionRules), the memory cap on start, title,
// description and policies, snapshots, and the reads that answer from our
// metadata. Every write holds the inventory's write lock and rereads the
// domain into it before answering.
class VmControl {
public:
    VmControl(Hypervisor&, VmInventory&, VmConfig);

    ApiResult<nlohmann::json> power(std::string_view name, PowerAction);
    ApiResult<nlohmann::json> set_meta(std::string_view name, const std::optional<std::string>& title, const std::optional<std::string>& description);
    ApiResult<nlohmann::json> set_policy(std::string_view name, std::optional<bool> autostart, std::optional<bool> restart_on_crash);
    ApiResult<void> ack_crash_restart(std::string_view name);

    ApiResult<nlohmann::json> snapshots(std::string_view name);
    ApiResult<nlohmann::json> create_snapshot(std::string_view name, std::string_view snapshot, std::string_view description, bool live);
    ApiResult<void> revert_snapshot(std::string_view name, std::string_view snapshot);
    ApiResult<void> delete_snapshot(std::string_view name, std::string_view snapshot);

    ApiResult<nlohmann::json> containers(std::string_view name);
    ApiResult<nlohmann::json> agent_status(std::string_view name);
    // The current agent now runs in the VM (its installer reported so).
    ApiResult<void> record_agent_install(std::string_view name);

private:
    ApiResult<void> update_metadata(std::string_view name, const std::function<void(ProductMetadata&)>&);
    ApiResult<void> change_snapshot(std::string_view name, std::string_view snapshot, const std::function<ApiResult<void>()>&);
    void changed();

    Hypervisor& m_hv;
    VmInventory& m_inventory;
    VmConfig m_config;
    MemoryCap m_memory_cap;
    DiskUsers m_disk_users;
};

}
