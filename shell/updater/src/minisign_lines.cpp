/*
 * Splits key and signature text into lines for the minisign parsers: "a\r\nb\n\n" gives ["a",
 * "b"], empty lines in the middle stay, and empty text gives none.
 */
#include "minisign_lines.h"

namespace vellmoor::updater {

std::vector<std::string_view> minisign_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

}
