#pragma once

#include "vellmoor/desktop/api_probe.h"
#include "webshell/app.h"

#include <memory>
#include <string>
#include <string_view>

// The window helpers of the splash gate: they bring window "main" to the
// user and send it to a console page, or back to the splash page while the
// host API does not answer.
namespace vellmoor::desktop {

// True when the window's current URL has a path of at least 11 bytes that
// ends with "splash.html"; false when the URL cannot be read.
bool is_on_splash(webshell::Window& window);

// Brings the window to the user: un-minimise, re-show if hidden, focus, and
// run the deferred initial snap of a hidden start on the first surfacing.
void surface(const webshell::AppHandle& app, const std::shared_ptr<webshell::Window>& window);
void surface_main(const webshell::AppHandle& app);

// Opens a console path in window "main" when the host API answers, else
// shows the splash page; surfaces the window either way. Only same-origin
// paths are opened: anything else is refused with a log line.
void navigate(const webshell::AppHandle& app, std::string_view path, const ApiProbe& probe = api_alive);

// A page value that stays on the host API's origin when appended to its
// base: empty, or beginning with "/" but not with "//" or "/\".
bool is_same_origin_path(std::string_view path);

// The path component of a URL (without query or fragment).
std::string_view url_path(std::string_view url);

}
