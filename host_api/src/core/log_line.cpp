#include "core/log_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace vellmoor::host_api {

void write_line_to_stderr(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::string_view rest = text;
    // One call writes the line; the loop only finishes what a signal or a
    // full pipe cut short.
    while (!rest.empty()) {
        ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}
