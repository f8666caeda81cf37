#pragma once

#include <zlib.h>

#include <string>

namespace vellmoor::host_api::testing {

// What a browser makes of a gzip body; "<not gzip>" unless the body is
// exactly one whole gzip member.
inline std::string gunzip(const std::string& body)
{
    z_stream stream {};
    if (inflateInit2(&stream, 16 + 15) != Z_OK)
        return "<not gzip>";
    std::string out;
    char chunk[64 * 1024];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    bool whole = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return whole ? out : "<not gzip>";
}

}
