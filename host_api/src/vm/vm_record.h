#pragma once

#include "vm/domain_facts.h"
#include "vm/product_metadata.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vellmoor::host_api {

// A template is flagged in our metadata or titled "[template] ...".
bool is_template(const DomainFacts&, const ProductMetadata&);

// "crit" below 5 % free, "warn" below 15 %, else "ok".
std::string_view disk_free_level(double free_pct);

// The VM record the console reads, from libvirt's facts, our metadata and
// the latest usage reading. Usage is only shown for a domain that runs.
nlohmann::json vm_record_json(const DomainFacts&, const ProductMetadata&, const std::optional<VmUsage>&, std::string_view uri);

}
