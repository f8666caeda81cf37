#pragma once

#include "webshell/app.h"
#include "webshell/backend.h"

// The real backend: GTK 3, WebKitGTK 4.1 and the Ayatana AppIndicator, on
// X11. Only a program entry includes this header; everything else reaches
// the platform through the webshell interface.
namespace webshell::gtk {

// Whether a display can be opened. Under a Wayland session the X11 backend
// (XWayland) is used, because Wayland does not let a client place its own
// windows.
bool display_available();

// Builds the application on GTK. `argv` is kept for `restart`.
Result<AppHandle> build_app(AppBuilder&& builder, int argc, char** argv);

// The two above, as the backend a program hands to the shell.
Backend backend();

}
