#pragma once

#include "webshell/bridge.h"

namespace webshell {

// The "plugin:path|..." built-ins: pure path arithmetic on POSIX paths.
// "join" and "resolve" take {paths: [...]}, the others {path}; "basename"
// also takes an optional {ext} to strip.
CommandResult path_join(const Json& args);
CommandResult path_resolve(const Json& args);
CommandResult path_normalize(const Json& args);
CommandResult path_is_absolute(const Json& args);
CommandResult path_dirname(const Json& args);
CommandResult path_extname(const Json& args);
CommandResult path_basename(const Json& args);

}
