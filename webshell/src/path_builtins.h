#pragma once

#include "webshell/bridge.h"

#include <string_view>

namespace webshell {

// The "plugin:path|..." built-ins: pure path arithmetic on POSIX paths.
CommandResult run_path_builtin(std::string_view name, const Json& args);

}
