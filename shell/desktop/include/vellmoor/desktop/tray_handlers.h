#pragma once

#include "vellmoor/desktop/api_probe.h"
#include "vellmoor/desktop/notify.h"
#include "webshell/app.h"

#include <functional>
#include <memory>
#include <string_view>

namespace vellmoor::desktop {

struct TrayContext {
    ApiProbe probe = api_alive;
    // Runs when "Quit Vellmoor" cannot ask the event loop to end: the
    // shell's clean-up, then the end of the process with code 0.
    std::function<void(webshell::App&)> quit_fallback;
};

// The tray menu handler, by the clicked item's id.
void handle_tray_menu_event(const webshell::AppHandle& app, std::string_view id, const TrayContext& context);

// The tray icon handler: every click wakes the refresh loop through
// `trigger`; a left-button release shows or hides window "main".
void handle_tray_icon_event(const webshell::AppHandle& app, const webshell::TrayEvent& event, Notify& trigger);

// Creates the tray icon "vellmoor-main" with the normal image, tooltip
// "Vellmoor", no menu yet, and both handlers, each inside its guard. When
// the icon exists already, nothing is created or attached.
webshell::Status create_main_tray(webshell::App& app, TrayContext context);

}
