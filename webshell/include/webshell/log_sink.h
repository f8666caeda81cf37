#pragma once

#include <functional>
#include <string_view>

namespace webshell {

// Receives one diagnostic line, without its line break. Tests collect the
// lines; the shell writes them to standard error.
using LogSink = std::function<void(std::string_view line)>;

// Writes `line` and a line break to standard error in one piece, so lines
// from several threads never interleave.
void log_to_stderr(std::string_view line);

}
