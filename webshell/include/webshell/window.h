#pragma once

#include "webshell/geometry.h"
#include "webshell/result.h"

#include <optional>
#include <string>
#include <vector>

namespace webshell {

// One application window and the webview it hosts, looked up by label.
//
// Every operation may be called from any thread: backends carry it out on
// the main thread, in the order issued, and a query waits for the answer.
// A window that has been destroyed fails every operation with an error.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    // Visibility and state.
    virtual Result<bool> is_visible() = 0;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Status minimize() = 0;
    virtual Status unminimize() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Status maximize() = 0;
    virtual Status unmaximize() = 0;
    virtual Result<bool> is_fullscreen() = 0;
    virtual Status set_fullscreen(bool) = 0;
    virtual Result<bool> is_focused() = 0;
    virtual Status set_focus() = 0;

    // Geometry, in physical pixels when read.
    virtual Result<double> scale_factor() = 0;
    virtual Result<PhysicalSize> outer_size() = 0;
    virtual Result<PhysicalSize> inner_size() = 0;
    virtual Result<PhysicalPosition> outer_position() = 0;
    virtual Result<PhysicalPosition> inner_position() = 0;
    virtual Status set_size(LogicalSize) = 0;
    virtual Status set_position(LogicalPosition) = 0;
    virtual Status set_min_size(std::optional<LogicalSize>) = 0;
    virtual Status set_max_size(std::optional<LogicalSize>) = 0;
    virtual Status center() = 0;

    // Monitors as seen from this window.
    virtual Result<std::optional<Monitor>> current_monitor() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor() = 0;
    virtual Result<std::vector<Monitor>> available_monitors() = 0;

    // Level and behaviour.
    virtual Result<bool> is_always_on_top() = 0;
    virtual Status set_always_on_top(bool) = 0;
    virtual Status set_visible_on_all_workspaces(bool) = 0;
    virtual Result<bool> is_resizable() = 0;
    virtual Status set_resizable(bool) = 0;
    virtual Result<bool> is_decorated() = 0;
    virtual Result<std::string> title() = 0;

    // Starts a system window-move drag that follows the pressed pointer.
    virtual Status start_dragging() = 0;

    // The webview.
    virtual Result<std::string> url() = 0;
    virtual Status load_url(const std::string& url) = 0;
    virtual Status eval(const std::string& script) = 0;
};

}
