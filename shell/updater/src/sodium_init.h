#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellmoor::updater {

// libsodium wants one initialisation before any other call; this is safe
// from any thread and any number of times.
void ensure_sodium();

// Decodes standard Base64 (with padding); nothing when the text is not
// exactly that.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}
