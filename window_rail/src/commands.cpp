#include "ambrel_window_rail/commands.h"

#include "ambrel_window_rail/snap.h"

namespace ambrel_window_rail {

namespace {

using webshell::App;
using webshell::CommandResult;
using webshell::Invocation;
using webshell::Json;
using webshell::Window;

CommandResult null_or_error(const webshell::Status& status)
{
    if (!status)
        return std::unexpected(status.error());
    return Json(nullptr);
}

CommandResult flag_or_error(const webshell::Result<bool>& flag)
{
    if (!flag)
        return std::unexpected(flag.error());
    return Json(*flag);
}

// Wraps a command body that needs the calling window. The bridge always
// names one; a window destroyed in the meantime fails its operations anyway.
template<typename Body>
webshell::SyncCommand on_window(Body body)
{
    return [body = std::move(body)](App& app, const Invocation& invocation) -> CommandResult {
        if (!invocation.window)
            return webshell::fail("window not found");
        return body(app, *invocation.window);
    };
}

// The rail commands run on the managed configuration; a shell that forgot
// to register it gets a rejected call instead of a crashed event loop.
template<typename Body>
webshell::SyncCommand on_rail_window(Body body)
{
    return on_window([body = std::move(body)](App& app, Window& window) -> CommandResult {
        const RailConfig* config = app.try_state<RailConfig>();
        if (!config)
            return webshell::fail("RailConfig not in managed state");
        return body(window, *config);
    });
}

CommandResult window_minimize(Window& window)
{
    // What the console calls maximised is fullscreen, and a fullscreen
    // window cannot be minimised on every platform, so it leaves fullscreen.
    auto fullscreen = window.is_fullscreen();
    if (!fullscreen.value_or(false))
        return null_or_error(window.minimize());
    (void)window.set_always_on_top(false);
    return null_or_error(window.set_fullscreen(false));
}

CommandResult window_toggle_maximize(Window& window)
{
    auto fullscreen = window.is_fullscreen();
    if (!fullscreen)
        return std::unexpected(fullscreen.error());
    if (*fullscreen) {
        (void)window.set_always_on_top(false);
        if (auto status = window.set_fullscreen(false); !status)
            return std::unexpected(status.error());
        return Json(false);
    }
    if (window.is_maximized().value_or(false))
        (void)window.unmaximize();
    if (auto status = window.set_fullscreen(true); !status)
        return std::unexpected(status.error());
    (void)window.set_always_on_top(true);
    (void)window.set_focus();
    return Json(true);
}

}

void register_window_commands(webshell::AppBuilder& builder)
{
    builder.command("window_hide", on_window([](App&, Window& window) { return null_or_error(window.hide()); }));
    builder.command("window_minimize", on_window([](App&, Window& window) { return window_minimize(window); }));
    builder.command("window_is_snapped",
        on_rail_window([](Window& window, const RailConfig& config) { return flag_or_error(is_snapped(window, config)); }));
    builder.command("window_start_drag", on_window([](App&, Window& window) { return null_or_error(window.start_dragging()); }));
    builder.command("window_get_maximized", on_window([](App&, Window& window) { return flag_or_error(window.is_fullscreen()); }));
    builder.command("window_sync_rail_level",
        on_rail_window([](Window& window, const RailConfig& config) { return flag_or_error(sync_rail_window_level(window, config)); }));
    builder.command("window_toggle_maximize", on_window([](App&, Window& window) { return window_toggle_maximize(window); }));
    builder.command("window_toggle_rail_snap",
        on_rail_window([](Window& window, const RailConfig& config) { return null_or_error(toggle_rail_snap(window, config)); }));
}

}
