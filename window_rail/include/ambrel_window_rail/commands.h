#pragma once

#include "webshell/app.h"

namespace ambrel_window_rail {

// Registers the eight native window commands the console calls through the
// bridge: window_hide, window_minimize, window_is_snapped, window_start_drag,
// window_get_maximized, window_sync_rail_level, window_toggle_maximize and
// window_toggle_rail_snap. Each acts on the window whose page made the call,
// answers JSON null or a flag, and rejects with the failing window
// operation's text. The rail commands read `RailConfig` from managed state.
void register_window_commands(webshell::AppBuilder& builder);

}
