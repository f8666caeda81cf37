/*
 * Converts Unix seconds to UTC text of the fixed shape "YYYY-MM-DDTHH:MM:SSZ" and parses that same
 * shape back, both through the C library's UTC functions, so the host's local time zone plays no
 * part in either direction.
 */
#include "sandbox/utc_time.h"

#include <charconv>
#include <ctime>

namespace vellmoor::host_api {

std::string utc_text(long long unix_s)
{
    std::time_t t = static_cast<std::time_t>(unix_s);
    std::tm tm {};
    ::gmtime_r(&t, &tm);
    char buffer[32];
    // strftime returns the count of characters written, without the terminator, and that count
    // sets the string's length.
    std::size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return std::string(buffer, n);
}

std::optional<long long> parse_utc_text(std::string_view text)
{
    // Exactly the shape utc_text writes.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t len) -> std::optional<int> {
        int v = 0;
        // Each field must be consumed to its last character: for "2025-01-02T03:04:05Z", number(0,
        // 4) gives 2025 and number(17, 2) gives 5.
        auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + len, v);
        if (ec != std::errc {} || end != text.data() + at + len)
            return std::nullopt;
        return v;
    };
    auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    std::tm tm {};
    tm.tm_year = *y - 1900;
    tm.tm_mon = *mo - 1;
    tm.tm_mday = *d;
    tm.tm_hour = *h;
    tm.tm_min = *mi;
    tm.tm_sec = *s;
    // timegm reads the fields as UTC, where mktime would apply the local zone.
    return static_cast<long long>(::timegm(&tm));
}

}
