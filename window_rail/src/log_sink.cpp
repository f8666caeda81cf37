/*
 * Writes one line to standard error with a trailing newline, then flushes it at once.
 */
#include "ambrel_window_rail/log_sink.h"

#include <cstdio>
#include <string>

namespace ambrel_window_rail {

void log_to_stderr(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}
