/*
 * Plain value types for sizes, positions and monitors, in physical or logical pixels, with
 * memberwise equality.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace webshell {

// The platform reports geometry in physical pixels; callers that work in
// logical pixels convert with the relevant scale factor themselves.
struct PhysicalSize {
    // Sizes are unsigned, while positions are signed, so a position may be negative.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct LogicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct WorkArea {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const WorkArea&) const = default;
};

struct Monitor {
    // Empty when the platform gives the monitor no name.
    std::optional<std::string> name;
    PhysicalSize size;
    PhysicalPosition position;
    WorkArea work_area;
    // With a factor of 2.0, a width of 1600 physical pixels is 800 logical pixels.
    double scale_factor = 1.0;
    bool operator==(const Monitor&) const = default;
};

}
