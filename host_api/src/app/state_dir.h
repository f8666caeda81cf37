#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vellmoor::host_api {

// Creates the state directory (private to the user) and checks that it can
// be written, so that a bad --state-dir fails at start and not at the first
// save.
std::expected<std::filesystem::path, std::string> prepare_state_dir(const std::filesystem::path&);

}
