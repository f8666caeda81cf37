#pragma once

#include "core/http.h"
#include "security/camera_agent.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

namespace vellmoor::host_api {

// One byte range of a file of known size, both ends included.
struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct WholeFile { };
struct Unsatisfiable { };

// What a "Range" header asks of a file of `size` bytes. Only one range of
// "bytes" is served; a header that is absent, malformed, of another unit or
// asks for several ranges gets the whole file, as HTTP allows. A range that
// starts past the end (or an empty suffix) cannot be served.
std::variant<WholeFile, ByteRange, Unsatisfiable> read_range(std::string_view header, std::size_t size);

// The answer for a media file: 200 with the whole of it, 206 with the part
// asked for, or 416; always with its type and "Accept-Ranges: bytes", so an
// audio element can seek.
Response media_response(MediaFile, std::string_view range_header);

}
