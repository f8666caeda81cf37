#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api {

// The product's own facts about a domain. They live in the domain's
// <metadata> element under our namespace, so they travel with the domain
// (dumps, migrations, backups) instead of sitting in a side database.
inline constexpr std::string_view kProductMetadataUri = "https://fennaworks.com/xmlns/vellmoor/domain/1.0";
inline constexpr std::string_view kProductMetadataPrefix = "vellmoor";

struct Ownership {
    std::string prod_label = "none";
    std::string staging_label = "none";
    std::string merge_rule = "manual merge";
    std::string smoke_rule = "no smoke test";

    bool operator==(const Ownership&) const = default;
};

struct ColdStorageMeta {
    std::string reason;
    std::string archived;
    std::optional<double> data_used_gb;
    std::string revive_cmd;

    bool operator==(const ColdStorageMeta&) const = default;
};

struct DeployInfo {
    std::string id;
    std::string repo;

    bool operator==(const DeployInfo&) const = default;
};

struct ContainerInfo {
    std::string name;
    std::string state;
    std::string runtime;
    std::string image;

    bool operator==(const ContainerInfo&) const = default;
};

// Marks a template that the creation page offers as an operating system.
struct TemplateInfo {
    std::string id;
    std::string label;
    std::string summary;

    bool operator==(const TemplateInfo&) const = default;
};

// First-boot settings for a clone. The password is kept only as a crypt(3)
// hash, which is what cloud-init's user-data takes anyway.
struct CloudInitSettings {
    std::string hostname;
    std::string user;
    std::string password_hash;

    bool operator==(const CloudInitSettings&) const = default;
};

struct ProductMetadata {
    bool is_template = false;
    std::optional<TemplateInfo> template_info;
    std::string category; // "infrastructure", "application", "appliance" or empty
    std::optional<Ownership> ownership;
    bool cyber_api_locked = false;
    bool bgp_restricted = false;
    bool restart_on_crash = false;
    std::optional<DeployInfo> deploys;
    bool cold_storage = false;
    std::optional<ColdStorageMeta> cold_storage_meta;
    std::optional<long long> last_reboot_at;
    std::optional<long long> last_crash_restart_at;
    std::optional<std::string> agent_version;
    std::vector<ContainerInfo> containers;
    std::optional<CloudInitSettings> cloud_init;

    bool operator==(const ProductMetadata&) const = default;
};

// Reads our element as libvirt returns it (without a prefix) or as it sits
// in a full domain description (with one). An empty text is no metadata.
std::expected<ProductMetadata, std::string> parse_product_metadata(std::string_view xml);
// The element without a namespace, as virDomainSetMetadata wants it.
std::string product_metadata_xml(const ProductMetadata&);


}
