#pragma once

#include "arg_shape.h"
#include "webshell/bridge.h"

#include <span>
#include <string>
#include <string_view>

namespace webshell {

// One built-in command, an entry of the one table of them (builtins.cpp).
// Entries are looked up by their full name; the permission table has
// already allowed the call, and its arguments follow `args`, when `run` is
// reached.
struct Builtin {
    std::string_view name; // "plugin:<area>|<name>"
    std::span<const ArgRule> args;
    CommandResult (*run)(App&, const Invocation&);
};

// Every built-in's name and argument rules, for tests that go through all
// of them.
std::span<const Builtin> builtin_table();

// Runs the built-in `command`. A name of no built-in answers with the
// not-found text when it is not of the "plugin:<area>|<name>" form, and
// as not available in this shell when it is.
CommandResult run_builtin(App& app, const std::string& command, const Invocation& invocation);

}
