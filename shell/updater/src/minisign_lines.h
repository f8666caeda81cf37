#pragma once

#include <string_view>
#include <vector>

namespace vellmoor::updater {

// The lines of a minisign key or signature file: split at line feeds, a
// carriage return before one dropped, trailing empty lines left out.
std::vector<std::string_view> minisign_lines(std::string_view text);

}
