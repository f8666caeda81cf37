#pragma once

#include "webshell/geometry.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

// How the sim writes operations into its record, and how it scales.
namespace webshell::sim {

inline std::string bool_text(bool value)
{
    return value ? "true" : "false";
}

inline std::string size_text(std::optional<LogicalSize> size)
{
    return size ? std::to_string(size->width) + "," + std::to_string(size->height) : "none";
}

inline std::uint32_t to_physical(std::uint32_t logical, double scale)
{
    return static_cast<std::uint32_t>(std::llround(logical * scale));
}

inline std::int32_t to_physical(std::int32_t logical, double scale)
{
    return static_cast<std::int32_t>(std::llround(logical * scale));
}

}
