#include "core/text_rules.h"

#include <cstdio>

namespace vellmoor::host_api {

namespace {

std::string code_point_name(char32_t cp)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
    return buffer;
}

// Decodes one strict UTF-8 sequence at `i`: no overlong forms, no encoded
// surrogates, nothing above U+10FFFF. Nothing when it is not one.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size())
        return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return std::nullopt;
    i += length;
    return cp;
}

}

std::optional<std::string> text_problem(std::string_view text, LineBreaks line_breaks)
{
    for (std::size_t i = 0; i < text.size();) {
        auto cp = next_code_point(text, i);
        if (!cp)
            return "is not valid UTF-8 text (a broken sequence or an unpaired surrogate)";
        bool line_break = *cp == '\n' || *cp == '\r' || *cp == '\t';
        if ((*cp < 0x20 && !(line_break && line_breaks == LineBreaks::Allowed)) || (*cp >= 0x7F && *cp <= 0x9F))
            return "holds a control character (" + code_point_name(*cp) + ")";
        if (*cp == 0xFFFE || *cp == 0xFFFF)
            return "holds a character that XML cannot carry (" + code_point_name(*cp) + ")";
    }
    return std::nullopt;
}

}
