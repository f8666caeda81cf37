/*
 * Validates a built-in's JSON arguments against a table of rules before it runs. check_args walks
 * the rules in order and stops at the first failure; each rule's type is tested by matches, except
 * LogicalSize, which is found by its place in the arguments rather than by its key.
 */
#include "arg_shape.h"

#include <cmath>
#include <string>

namespace webshell {

namespace {

// Screens and sizes beyond this are nonsense, whatever the scale.
constexpr double kLargestCoordinate = 1e6;

bool is_coordinate(const Json& value)
{
    if (!value.is_number())
        return false;
    double number = value.get<double>();
    // Example: 1e6 and -1e6 pass, while 1000000.5, infinity and NaN fail.
    return std::isfinite(number) && std::fabs(number) <= kLargestCoordinate;
}

bool is_side(const Json& value)
{
    return is_coordinate(value) && value.get<double>() >= 0;
}

bool is_size(const Json& value)
{
    if (value.is_null())
        return true;
    // Only one {Logical: ...} wrapper is removed; a second one fails, since the inner object then
    // lacks width.
    const Json* size = &value;
    if (size->is_object() && size->contains("Logical"))
        size = &size->at("Logical");
    return size->is_object() && size->contains("width") && size->contains("height") && is_side(size->at("width")) && is_side(size->at("height"));
}

std::string_view expectation(ArgType type)
{
    switch (type) {
    case ArgType::String:
        return "a string";
    case ArgType::NonEmptyString:
        return "a non-empty string";
    case ArgType::Coordinate:
        return "a finite number";
    case ArgType::StringArray:
        return "an array of strings";
    case ArgType::LogicalSize:
        return "a size with width and height from 0 to 1000000";
    case ArgType::Any:
        break;
    }
    return "anything";
}

bool matches(const Json& value, ArgType type)
{
    switch (type) {
    case ArgType::String:
        return value.is_string();
    case ArgType::NonEmptyString:
        return value.is_string() && !value.get_ref<const std::string&>().empty();
    case ArgType::Coordinate:
        return is_coordinate(value);
    case ArgType::StringArray:
        // An empty array passes.
        if (!value.is_array())
            return false;
        for (const auto& each : value)
            if (!each.is_string())
                return false;
        return true;
    case ArgType::LogicalSize:
        return is_size(value);
    case ArgType::Any:
        return true;
    }
    return false;
}

// The size is wherever the last of the accepted places names it.
const Json& size_argument(const Json& args)
{
    // With neither key present the whole argument object is the size; when both are present
    // "value" wins, e.g. {size: {...}, value: null} reads as null.
    const Json* value = &args;
    for (const char* key : { "size", "value" })
        if (args.contains(key))
            value = &args.at(key);
    return *value;
}

std::string wrong(std::string_view key, ArgType type)
{
    return "invalid argument \"" + std::string(key) + "\": expected " + std::string(expectation(type));
}

}

Status check_args(const Json& args, std::span<const ArgRule> rules)
{
    static const Json empty = Json::object();
    // Null arguments are checked as an empty object, so only required keys and a size rule can
    // fail them.
    const Json& given = args.is_null() ? empty : args;
    if (!given.is_object())
        return fail("invalid arguments: expected an object");
    for (const auto& rule : rules) {
        if (rule.type == ArgType::LogicalSize) {
            // A size rule ignores its key and presence: with no size given, the arguments
            // themselves are read as the size and fail unless they carry width and height.
            if (!is_size(size_argument(given)))
                return fail(wrong(rule.key, rule.type));
            continue;
        }
        std::string key(rule.key);
        if (!given.contains(key)) {
            if (rule.presence == ArgPresence::Required)
                return fail("missing argument \"" + key + "\"");
            continue;
        }
        if (!matches(given.at(key), rule.type))
            return fail(wrong(rule.key, rule.type));
    }
    return {};
}

}
