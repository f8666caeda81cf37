/*
 * Appends a newline to the line and writes it to standard error, flushing at once.
 */
#include "webshell/log_sink.h"

#include <cstdio>
#include <string>

namespace webshell {

void log_to_stderr(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}
