#pragma once

#include "webshell/app.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vellmoor::desktop {

// True when a TCP connection to `address`:`port` is established within
// `timeout`; the connection is closed at once and no bytes are sent.
bool tcp_reachable(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout);

// The host API's reachability: a TCP connect to 127.0.0.1:8765 within 1 s.
bool api_alive();

// How the window helpers probe the host API. Tests replace it.
using ApiProbe = std::function<bool()>;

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

// A double-quoted script string literal: quotes, backslashes and control
// characters are escaped, so the text cannot end the literal.
std::string js_string_literal(std::string_view text);

// The path component of a URL (without query or fragment).
std::string_view url_path(std::string_view url);

}
