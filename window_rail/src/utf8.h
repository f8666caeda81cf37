#pragma once

#include <string>
#include <string_view>

namespace ambrel_window_rail {

// Replaces every maximal ill-formed subsequence with U+FFFD, as the Unicode
// standard recommends, so the ASCII that follows a bad byte is kept.
std::string decode_utf8_lossy(std::string_view bytes);

}
