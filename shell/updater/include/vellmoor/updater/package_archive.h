#pragma once

#include "webshell/result.h"

#include <cstdint>
#include <span>
#include <string>

namespace vellmoor::updater {

// An update package is a .tar.gz holding the program "vellmoor" (its
// console's assets are inside it). Returns the program's bytes. Only called
// on a package whose signature has verified.
webshell::Result<std::string> program_from_package(std::span<const std::uint8_t> tar_gz);

}
