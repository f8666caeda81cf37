/*
 * Docks a window into a narrow rail along the left or right edge of a monitor, and undoes that
 * docking. Geometry from the monitor and window arrives in physical pixels and is turned into
 * logical units before any size or position is requested. toggle_rail_snap decides between
 * snapping and restoring. Before it snaps, it stores the window's geometry in a single
 * process-wide PreSnapCell, and a later restore reads it back. is_snapped and
 * sync_rail_window_level use the same width test, so the window counts as docked whenever its
 * logical width is at most the configured maximum.
 */
#include "ambrel_window_rail/snap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ambrel_window_rail {

namespace {

using webshell::LogicalPosition;
using webshell::LogicalSize;

// Geometry sums are worked in 64 bits and brought back to 32 so that an
// absurd monitor record cannot overflow; real desktops never get near the
// limits, where the result is the plain 32-bit sum.
std::int32_t saturate_to_i32(std::int64_t value)
{
    // For example, a monitor x of 2147483600 plus an offset of 100 gives 2147483700 in 64 bits,
    // and that is clamped to 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The window's outer size with the scale factor to convert it by.
struct ScaledSize {
    double scale;
    webshell::PhysicalSize size;
};

// Reads the scale factor first and the outer size second. Whichever fails first has its error
// passed on unchanged, and the size is not read once the scale fails.
webshell::Result<ScaledSize> scaled_outer_size(webshell::Window& window)
{
    auto scale = window.scale_factor();
    if (!scale)
        return std::unexpected(scale.error());
    auto size = window.outer_size();
    if (!size)
        return std::unexpected(size.error());
    return ScaledSize { *scale, *size };
}

}

// Both enumerators are covered in the switch. The trailing return only answers a value cast into
// the enum from outside its range.
std::string_view to_string(RailSide side)
{
    switch (side) {
    case RailSide::Left:
        return "Left";
    case RailSide::Right:
        return "Right";
    }
    return "Left";
}

// Once the cell is poisoned, every store is refused with false, and whatever geometry it held
// before stays in place.
bool PreSnapCell::store(const PreSnapGeom& geom)
{
    std::lock_guard guard(m_mutex);
    if (m_poisoned)
        return false;
    m_geom = geom;
    return true;
}

// A poisoned cell answers nullopt even when it holds geometry. Callers then treat it as empty and
// fall back to the configured restore size.
std::optional<PreSnapGeom> PreSnapCell::load() const
{
    std::lock_guard guard(m_mutex);
    if (m_poisoned)
        return std::nullopt;
    return m_geom;
}

// Only reset clears this flag.
void PreSnapCell::poison()
{
    std::lock_guard guard(m_mutex);
    m_poisoned = true;
}

bool PreSnapCell::is_poisoned() const
{
    std::lock_guard guard(m_mutex);
    return m_poisoned;
}

// Clears the stored geometry and the poison together, which returns the cell to the state it had
// on first use.
void PreSnapCell::reset()
{
    std::lock_guard guard(m_mutex);
    m_geom.reset();
    m_poisoned = false;
}

// A function-local static, so one cell exists for the whole process and is built on first call.
// Tests reset it around each case because it outlives any one window.
PreSnapCell& pre_snap_cell()
{
    static PreSnapCell cell;
    return cell;
}

// Truncates toward zero, so 1001 physical pixels at scale 2.0 gives 500. A NaN, zero or negative
// quotient gives 0. A zero scale with a nonzero length gives infinity, which clamps to the 32-bit
// maximum.
std::uint32_t to_logical_length(std::uint32_t physical, double scale)
{
    double logical = static_cast<double>(physical) / scale;
    if (!(logical > 0.0))
        return 0;
    if (logical >= 4294967296.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(logical);
}

// Truncates toward zero, so -3 at scale 2.0 gives -1. The lower bound is -2147483649 because
// anything strictly above it truncates to -2147483648, which still fits.
std::int32_t to_logical_coordinate(std::int32_t physical, double scale)
{
    double logical = static_cast<double>(physical) / scale;
    if (std::isnan(logical))
        return 0;
    if (logical >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::max();
    if (logical <= -2147483649.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(logical);
}

// Prefers the monitor holding the window, then the primary one, then the first in the list. A
// failed query and an empty answer both fall through to the next choice.
std::optional<webshell::Monitor> pick_monitor(webshell::Window& window)
{
    if (auto current = window.current_monitor(); current && *current)
        return **current;
    if (auto primary = window.primary_monitor(); primary && *primary)
        return **primary;
    if (auto all = window.available_monitors(); all && !all->empty())
        return all->front();
    return std::nullopt;
}

// A maximised window never counts as snapped, however narrow it is. Otherwise the test is its
// logical outer width against config.snapped_max_width, inclusive.
webshell::Result<bool> is_snapped(webshell::Window& window, const RailConfig& config)
{
    auto maximized = window.is_maximized();
    if (!maximized)
        return std::unexpected(maximized.error());
    if (*maximized)
        return false;
    auto outer = scaled_outer_size(window);
    if (!outer)
        return std::unexpected(outer.error());
    return to_logical_length(outer->size.width, outer->scale) <= config.snapped_max_width;
}

// Works in the monitor's own scale factor, not the window's. For example, a 1080-high monitor at
// scale 1.0 with insets summing to 100 requests a rail 980 high.
webshell::Status snap_to_rail(webshell::Window& window, const RailConfig& config)
{
    auto monitor = pick_monitor(window);
    if (!monitor)
        return webshell::fail("no monitors available");

    double scale = monitor->scale_factor;
    std::uint32_t width = to_logical_length(monitor->size.width, scale);
    std::uint32_t height = to_logical_length(monitor->size.height, scale);
    std::int32_t x = to_logical_coordinate(monitor->position.x, scale);
    std::int32_t y = to_logical_coordinate(monitor->position.y, scale);

    // A monitor shorter than the two insets gets a zero-height request rather
    // than a wrapped-around one; the window's minimum size then decides.
    std::uint64_t insets = std::uint64_t(config.top_inset) + config.bottom_inset;
    std::uint32_t rail_height = height < insets ? 0 : static_cast<std::uint32_t>(height - insets);
    // Negative on a monitor narrower than the rail.
    std::int64_t side_offset = config.side == RailSide::Right ? std::int64_t(width) - config.rail_width : 0;

    // The size is set before the position. If set_size fails, the position is left alone and that
    // error is returned.
    if (auto status = window.set_size(LogicalSize { config.rail_width, rail_height }); !status)
        return status;
    return window.set_position(LogicalPosition {
        saturate_to_i32(std::int64_t(x) + side_offset),
        saturate_to_i32(std::int64_t(y) + config.top_inset),
    });
}

// Unmaximises first, so the width measured below is the window's normal width. A window that was
// maximised is always snapped, whatever that width turns out to be.
webshell::Status toggle_rail_snap(webshell::Window& window, const RailConfig& config)
{
    auto maximized = window.is_maximized();
    if (!maximized)
        return std::unexpected(maximized.error());
    if (*maximized) {
        if (auto status = window.unmaximize(); !status)
            return status;
    }

    auto outer = scaled_outer_size(window);
    if (!outer)
        return std::unexpected(outer.error());
    double scale = outer->scale;
    std::uint32_t logical_width = to_logical_length(outer->size.width, scale);

    if (*maximized || logical_width > config.snapped_max_width) {
        // A failure here returns before anything is stored or snapped, but a maximised window has
        // already been unmaximised.
        auto position = window.outer_position();
        if (!position)
            return std::unexpected(position.error());
        // A poisoned cell refuses the store; the snap goes ahead regardless.
        pre_snap_cell().store(PreSnapGeom {
            logical_width,
            to_logical_length(outer->size.height, scale),
            to_logical_coordinate(position->x, scale),
            to_logical_coordinate(position->y, scale),
        });
        // If the snap fails, the cell keeps the geometry just stored, so a later restore still
        // returns to it.
        if (auto status = snap_to_rail(window, config); !status)
            return status;
        (void)window.set_visible_on_all_workspaces(false);
        (void)window.set_always_on_top(true);
        return {};
    }

    // Restoring is best effort throughout: a window that ends up half
    // restored is still usable, and the user can toggle again.
    (void)window.set_visible_on_all_workspaces(false);
    (void)window.set_always_on_top(false);
    (void)window.set_resizable(true);
    // Empty when nothing was ever stored or the cell is poisoned. In that case the configured
    // restore size is used and the window is centred.
    auto saved = pre_snap_cell().load();
    if (saved) {
        (void)window.set_size(LogicalSize { saved->width, saved->height });
        (void)window.set_position(LogicalPosition { saved->x, saved->y });
    } else {
        (void)window.set_size(LogicalSize { config.restore_width, config.restore_height });
        (void)window.center();
    }
    return {};
}

// Raises a snapped window above others and lowers any other window. A failure to change the level
// is ignored, and the answer is the snapped state itself.
webshell::Result<bool> sync_rail_window_level(webshell::Window& window, const RailConfig& config)
{
    auto snapped = is_snapped(window, config);
    if (!snapped)
        return snapped;
    (void)window.set_always_on_top(*snapped);
    return *snapped;
}

}
