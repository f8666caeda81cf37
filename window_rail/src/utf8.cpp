/*
 * Turns arbitrary bytes into well-formed UTF-8. ASCII and complete, valid sequences are copied
 * through. Each maximal ill-formed run is replaced by one replacement character, and scanning
 * resumes at the first byte that did not fit.
 */
#include "utf8.h"

namespace ambrel_window_rail {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}

std::string decode_utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        // ASCII bytes are copied one at a time.
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char second_low = 0x80;
        unsigned char second_high = 0xBF;
        // Leads 0x80 to 0xC1 and 0xF5 to 0xFF match no branch. They keep length 0 and become one
        // replacement character each.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The narrowed ranges for the second byte reject overlong forms after 0xE0 and 0xF0,
            // surrogates after 0xED, and code points above U+10FFFF after 0xF4.
            if (lead == 0xE0)
                second_low = 0xA0;
            if (lead == 0xED)
                second_high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                second_low = 0x90;
            if (lead == 0xF4)
                second_high = 0x8F;
        }
        std::size_t valid = 0;
        if (length != 0) {
            valid = 1;
            // valid counts the lead byte plus the continuation bytes accepted so far. It stops at
            // the first byte out of range or at the end of the input.
            while (valid < length && i + valid < bytes.size()) {
                auto byte = static_cast<unsigned char>(bytes[i + valid]);
                bool fits = valid == 1 ? byte >= second_low && byte <= second_high : is_continuation(byte);
                if (!fits)
                    break;
                ++valid;
            }
        }
        if (length != 0 && valid == length) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += kReplacementCharacter;
            // Skips every byte already accepted, so "\xE2\x82\n" gives one replacement character
            // followed by the newline.
            i += valid == 0 ? 1 : valid;
        }
    }
    return text;
}

}
