#pragma once

#include "probe/probe_result.h"

#include <string_view>

namespace vellmoor::host_api {

// The console's rule for a tile's reply, so that a tile reads the same
// whether the console fetched it or the host did: a JSON body is walked
// along the dot path ("data.count", "0.name"; empty segments skipped) to a
// scalar, written as JavaScript writes it; any other body gives the first
// line of the trimmed text.
ProbeResult read_reply_body(std::string_view body, std::string_view path);

// A JSON number as JavaScript's String(n) writes it: "42", "0.1", "1e+21", "1e-7".
std::string js_number_text(double);

}
