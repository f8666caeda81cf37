#pragma once

#include "webshell/bridge.h"

#include <string>
#include <string_view>

namespace webshell {

// One built-in command, an entry of the one table of them (builtins.cpp).
// Entries are looked up by their full name; the permission table has
// already allowed the call when `run` is reached.
struct Builtin {
    std::string_view name; // "plugin:<area>|<name>"
    CommandResult (*run)(App&, const Invocation&);
};

// Runs the built-in `command`. A name of no built-in answers with the
// not-found text when it is not of the "plugin:<area>|<name>" form, and
// as not available in this shell when it is.
CommandResult run_builtin(App& app, const std::string& command, const Invocation& invocation);

}
