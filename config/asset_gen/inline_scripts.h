#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::assets {

// The text of every inline script element of an HTML page, as a browser
// reads it: the raw text between the start tag and "</script", with line
// breaks normalised to "\n". Elements with a src attribute are left out.
std::vector<std::string> inline_scripts(std::string_view html);

// The Content-Security-Policy sources that allow exactly those scripts:
// "'sha256-...' 'sha256-...'", or empty when the page has none.
std::string script_hash_sources(std::string_view html);

}
