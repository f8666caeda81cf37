/*
 * Reads one HTTP byte range from a Range header and builds the media answer from it. read_range
 * turns the header and the file size into one of three cases: the whole file, one range with both
 * ends included, or unsatisfiable. media_response calls it first and maps those cases to 200, 206
 * and 416.
 */
#include "security/byte_range.h"

#include "core/http.h"

#include <charconv>

namespace vellmoor::host_api {

namespace {

// Accepts plain decimal digits only. from_chars must consume the whole text, so a sign, a blank or
// any trailing character fails, and more than 19 digits is refused before parsing.
std::optional<std::size_t> number(std::string_view s)
{
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc {} || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

}

std::variant<WholeFile, ByteRange, Unsatisfiable> read_range(std::string_view header, std::size_t size)
{
    header = trim_blanks(header);
    constexpr std::string_view unit = "bytes=";
    if (header.size() <= unit.size() || header.substr(0, unit.size()) != unit)
        return WholeFile {};
    std::string_view spec = trim_blanks(header.substr(unit.size()));
    if (spec.find(',') != std::string_view::npos)
        return WholeFile {};
    auto dash = spec.find('-');
    if (dash == std::string_view::npos)
        return WholeFile {};
    std::string_view from = spec.substr(0, dash);
    std::string_view to = spec.substr(dash + 1);
    // A suffix range: "bytes=-500" on a 1000-byte file is the last 500 bytes, 500 to 999. A suffix
    // longer than the file is cut to the whole of it.
    if (from.empty()) {
        auto suffix = number(to);
        if (!suffix)
            return WholeFile {};
        if (*suffix == 0 || size == 0)
            return Unsatisfiable {};
        std::size_t length = std::min(*suffix, size);
        return ByteRange { size - length, size - 1 };
    }
    auto first = number(from);
    if (!first)
        return WholeFile {};
    // An open end, or one past the file, is clamped to the last byte, so "bytes=100-5000" on 1000
    // bytes gives 100 to 999.
    std::size_t last = size == 0 ? 0 : size - 1;
    if (!to.empty()) {
        auto end = number(to);
        if (!end || *end < *first)
            return WholeFile {};
        last = std::min(*end, last);
    }
    if (*first >= size)
        return Unsatisfiable {};
    return ByteRange { *first, last };
}

Response media_response(MediaFile file, std::string_view range_header)
{
    const std::size_t size = file.bytes.size();
    auto asked = read_range(range_header, size);
    if (std::holds_alternative<Unsatisfiable>(asked)) {
        Response r = error_response(416, "range not satisfiable");
        r.set_header("Content-Range", "bytes */" + std::to_string(size));
        r.set_header("Accept-Ranges", "bytes");
        return r;
    }
    Response r;
    r.content_type = file.content_type;
    r.set_header("Accept-Ranges", "bytes");
    if (auto* range = std::get_if<ByteRange>(&asked)) {
        r.status = 206;
        r.set_header("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" + std::to_string(size));
        // Both ends are included, so 500 to 999 is 500 bytes.
        r.body = file.bytes.substr(range->first, range->last - range->first + 1);
    } else {
        r.status = 200;
        r.body = std::move(file.bytes);
    }
    return r;
}

}
