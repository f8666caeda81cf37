#pragma once

#include "vm/product_metadata.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// The NoCloud seed a clone boots with: cloud-init looks for a volume
// labelled "cidata" holding "user-data" and "meta-data".

// The user with its password hash, passwordless sudo and SSH password
// logins; the hostname.
std::string cloud_init_user_data(const CloudInitSettings&);
std::string cloud_init_meta_data(const CloudInitSettings&, std::string_view instance_id);

// Where a VM's seed lives: "<images_dir>/<vm>-cidata.iso".
std::filesystem::path cloud_init_seed_path(const std::filesystem::path& images_dir, std::string_view vm);

// Writes the seed as a small ISO image (genisoimage, a fixed argument list,
// no shell), readable by its owner only: it holds the password hash. The
// two files are staged in a private folder that is removed afterwards. The
// error never holds the hash.
std::expected<void, std::string> write_cloud_init_seed(const std::filesystem::path& iso, const CloudInitSettings&, std::string_view instance_id);

}
