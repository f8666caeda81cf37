#pragma once

#include "webshell/bridge.h"

#include <span>
#include <string_view>

namespace webshell {

// What one argument of a built-in must be.
enum class ArgType {
    String,
    NonEmptyString,
    // A finite number within the coordinates a screen can have.
    Coordinate,
    StringArray,
    // A logical size, or null to clear it: {width, height} at the top of the
    // arguments, or the same under "size" or "value", each optionally
    // wrapped as {Logical: {...}}. Its key names no member.
    LogicalSize,
    // Anything, present or not; kept in the table so that every argument a
    // built-in reads is listed.
    Any,
};

enum class ArgPresence {
    Required,
    Optional,
};

struct ArgRule {
    std::string_view key;
    ArgType type;
    ArgPresence presence = ArgPresence::Required;
};

// Checks a built-in's arguments against its rules, before it runs: the
// arguments are an object (null counts as an empty one), every required key
// is present, and every present key has its type and range. Keys without a
// rule are ignored. The error text names the first argument that is wrong.
Status check_args(const Json& args, std::span<const ArgRule> rules);

}
