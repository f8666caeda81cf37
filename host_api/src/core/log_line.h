#pragma once

#include <sstream>
#include <string_view>

namespace vellmoor::host_api {

// Writes `line` and a line break to standard error in one write call, so
// that lines from the server's threads never interleave.
void write_line_to_stderr(std::string_view line);

// One diagnostic line of the API: "[host-api] " and the parts in order,
// each as `<<` prints it.
template<typename... Parts>
void log_line(const Parts&... parts)
{
    std::ostringstream line;
    line << "[host-api] ";
    (line << ... << parts);
    write_line_to_stderr(line.view());
}

}
