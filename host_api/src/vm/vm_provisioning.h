#pragma once

#include "core/api_error.h"
#include "vm/disk_removal.h"
#include "vm/hypervisor.h"
#include "vm/vm_config.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vellmoor::host_api {

class VmInventory;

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

// Making and removing VMs: the templates to clone from, clones (thin
// copies of a template's disks), imports of an existing image, and the
// delete, whose choice of disks to remove is removable_disks.
class VmProvisioning {
public:
    VmProvisioning(Hypervisor&, VmInventory&, VmConfig);

    ApiResult<nlohmann::json> templates();
    ApiResult<nlohmann::json> clone(const CloneRequest&);
    ApiResult<nlohmann::json> import_image(const ImportRequest&);
    ApiResult<void> remove(std::string_view name, std::string_view confirm);

private:
    // What removable_disks needs, read from libvirt and the file system.
    ApiResult<DiskRemovalFacts> disk_removal_facts(std::string_view name);
    void changed();

    Hypervisor& m_hv;
    VmInventory& m_inventory;
    VmConfig m_config;
};

}
