#pragma once

#include "webshell/geometry.h"
#include "webshell/result.h"
#include "webshell/window.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

namespace ambrel_window_rail {

// The screen edge the rail sits on.
enum class RailSide {
    Left,
    Right,
};

// "Left" or "Right".
std::string_view to_string(RailSide side);

// The rail's fixed configuration, in logical pixels. Start-up registers one
// value as managed state; it never changes afterwards, so it is shared
// between threads without a lock.
struct RailConfig {
    std::uint32_t rail_width = 365;
    // The size a window leaves the rail with when no earlier geometry is known.
    std::uint32_t restore_width = 1280;
    std::uint32_t restore_height = 820;
    // Gaps between the monitor's full area and the rail's top and bottom.
    std::uint32_t top_inset = 36;
    std::uint32_t bottom_inset = 64;
    // The widest window that still counts as docked.
    std::uint32_t snapped_max_width = 800;
    RailSide side = RailSide::Left;
};

// The window's logical geometry just before a toggle last put it on the rail.
struct PreSnapGeom {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PreSnapGeom&) const = default;
};

// The process-wide cell that remembers the pre-snap geometry. The lock is
// held only while a value is copied in or out, never across a window
// operation. A holder that failed while holding the lock leaves the cell
// poisoned: its content can no longer be trusted, so a poisoned cell stores
// nothing and reads as empty, and toggling carries on without it.
class PreSnapCell {
public:
    // Replaces the saved geometry. Returns false when the cell is poisoned
    // and nothing was stored.
    bool store(const PreSnapGeom& geom);
    // A copy of the saved geometry; the cell keeps it. Empty when nothing
    // was saved or the cell is poisoned.
    std::optional<PreSnapGeom> load() const;

    // Marks the cell as abandoned by a holder that failed mid-update.
    void poison();
    bool is_poisoned() const;
    // Empties the cell and lifts the poison (a fresh process's state).
    void reset();

private:
    mutable std::mutex m_mutex; // guards m_geom and m_poisoned
    std::optional<PreSnapGeom> m_geom;
    bool m_poisoned = false;
};

// The one pre-snap cell of the process, created empty on first use.
PreSnapCell& pre_snap_cell();

// The monitor to place the rail on: the window's current monitor, else the
// primary monitor, else the first of all monitors. Failed queries count as
// "none".
std::optional<webshell::Monitor> pick_monitor(webshell::Window& window);

// Whether the window is on the rail: not maximised and at most
// `snapped_max_width` logical pixels wide. Height and position do not count.
webshell::Result<bool> is_snapped(webshell::Window& window, const RailConfig& config);

// Sizes and places the window as the rail on the picked monitor's full area.
// Fails with "no monitors available" when there is no monitor at all.
webshell::Status snap_to_rail(webshell::Window& window, const RailConfig& config);

// Docks the window (saving its geometry in the pre-snap cell) or, when it is
// already on the rail, restores it to the saved geometry or to the restore
// size, centred.
webshell::Status toggle_rail_snap(webshell::Window& window, const RailConfig& config);

// Keeps the window above others exactly while it is on the rail, and
// returns whether it is.
webshell::Result<bool> sync_rail_window_level(webshell::Window& window, const RailConfig& config);

// Physical to logical, truncating toward zero. Out-of-range results (only
// possible with a nonsensical scale factor) saturate instead of overflowing.
std::uint32_t to_logical_length(std::uint32_t physical, double scale);
std::int32_t to_logical_coordinate(std::int32_t physical, double scale);

}
