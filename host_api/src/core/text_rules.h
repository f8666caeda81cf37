#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

// Whether a text may hold line breaks and tabs.
enum class LineBreaks {
    Refused,
    Allowed,
};

// What the API accepts as text from outside, before anything is written:
// well-formed UTF-8, no control characters (C0 apart from the allowed line
// breaks and tab, DEL, C1), and nothing XML 1.0 cannot carry (U+FFFE,
// U+FFFF; surrogates are not UTF-8 at all). A NUL would end the name at the
// C boundary to libvirt, and a character XML refuses would make a domain's
// definition unreadable. Nothing when the text is acceptable, otherwise
// what is wrong, to follow the field's name: "holds a control character
// (U+0000)".
std::optional<std::string> text_problem(std::string_view text, LineBreaks);

}
