#pragma once

#include "webshell/geometry.h"
#include "webshell/result.h"

#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace webshell {

class App;

// One application window and the webview it hosts, looked up by label.
//
// Every operation may be called from any thread. The public operations do
// the shared work once: they carry the call to the main thread (in the order
// issued; a query waits for the answer), fail it with "window not found"
// when the window has been destroyed, and apply the argument rules. A
// backend provides the `*_impl` operations, which run on the main thread
// against a live window with arguments that follow the rules.
//
// Geometry is read in physical pixels and set in logical pixels; the size
// rules work in logical pixels, before the backend scales.
class Window {
public:
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return m_label; }

    // Visibility and state.
    Result<bool> is_visible();
    Status show();
    Status hide();
    Result<bool> is_minimized();
    Status minimize();
    Status unminimize();
    Result<bool> is_maximized();
    Status maximize();
    Status unmaximize();
    Result<bool> is_fullscreen();
    Status set_fullscreen(bool);
    Result<bool> is_focused();
    Status set_focus();

    // Geometry. A size set is brought within the minimum and maximum sizes
    // (the maximum wins when the two disagree).
    Result<double> scale_factor();
    Result<PhysicalSize> outer_size();
    Result<PhysicalSize> inner_size();
    Result<PhysicalPosition> outer_position();
    Result<PhysicalPosition> inner_position();
    Status set_size(LogicalSize);
    Status set_position(LogicalPosition);
    Status set_min_size(std::optional<LogicalSize>);
    Status set_max_size(std::optional<LogicalSize>);
    Status center();

    // Monitors as seen from this window.
    Result<std::optional<Monitor>> current_monitor();
    Result<std::optional<Monitor>> primary_monitor();
    Result<std::vector<Monitor>> available_monitors();

    // Level and behaviour.
    Result<bool> is_always_on_top();
    Status set_always_on_top(bool);
    Status set_visible_on_all_workspaces(bool);
    Result<bool> is_resizable();
    Status set_resizable(bool);
    Result<bool> is_decorated();
    Result<std::string> title();

    // Starts a system window-move drag that follows the pressed pointer.
    Status start_dragging();

    // The webview.
    Result<std::string> url();
    Status load_url(const std::string& url);
    Status eval(const std::string& script);

protected:
    // `min_size` and `max_size` are the limits the window is created with.
    Window(App& app, std::string label, std::optional<LogicalSize> min_size, std::optional<LogicalSize> max_size);

    // The size rules, for a backend that sizes a window it creates.
    LogicalSize clamp_size(LogicalSize size) const;
    std::optional<LogicalSize> min_size() const;
    std::optional<LogicalSize> max_size() const;

    // Main thread: whether the native window is gone.
    virtual bool destroyed() const = 0;

    virtual Result<bool> is_visible_impl() = 0;
    virtual Status show_impl() = 0;
    virtual Status hide_impl() = 0;
    virtual Result<bool> is_minimized_impl() = 0;
    virtual Status minimize_impl() = 0;
    virtual Status unminimize_impl() = 0;
    virtual Result<bool> is_maximized_impl() = 0;
    virtual Status maximize_impl() = 0;
    virtual Status unmaximize_impl() = 0;
    virtual Result<bool> is_fullscreen_impl() = 0;
    virtual Status set_fullscreen_impl(bool) = 0;
    virtual Result<bool> is_focused_impl() = 0;
    virtual Status set_focus_impl() = 0;
    virtual Result<double> scale_factor_impl() = 0;
    virtual Result<PhysicalSize> outer_size_impl() = 0;
    virtual Result<PhysicalSize> inner_size_impl() = 0;
    virtual Result<PhysicalPosition> outer_position_impl() = 0;
    virtual Result<PhysicalPosition> inner_position_impl() = 0;
    // The size is within the limits already.
    virtual Status set_size_impl(LogicalSize) = 0;
    virtual Status set_position_impl(LogicalPosition) = 0;
    // The new limit is in effect (`min_size()`, `max_size()`) while these
    // run, and stays unless they fail.
    virtual Status set_min_size_impl(std::optional<LogicalSize>) = 0;
    virtual Status set_max_size_impl(std::optional<LogicalSize>) = 0;
    virtual Status center_impl() = 0;
    virtual Result<std::optional<Monitor>> current_monitor_impl() = 0;
    virtual Result<std::optional<Monitor>> primary_monitor_impl() = 0;
    virtual Result<std::vector<Monitor>> available_monitors_impl() = 0;
    virtual Result<bool> is_always_on_top_impl() = 0;
    virtual Status set_always_on_top_impl(bool) = 0;
    virtual Status set_visible_on_all_workspaces_impl(bool) = 0;
    virtual Result<bool> is_resizable_impl() = 0;
    virtual Status set_resizable_impl(bool) = 0;
    virtual Result<bool> is_decorated_impl() = 0;
    virtual Result<std::string> title_impl() = 0;
    virtual Status start_dragging_impl() = 0;
    virtual Result<std::string> url_impl() = 0;
    virtual Status load_url_impl(const std::string& url) = 0;
    virtual Status eval_impl(const std::string& script) = 0;

private:
    // Runs `operation` on the main thread against a live window.
    template<typename F>
    auto on_main(F operation) -> std::invoke_result_t<F>;
    std::optional<LogicalSize> exchange_limit(std::optional<LogicalSize>& limit, std::optional<LogicalSize> value);

    App& m_app;
    std::string m_label;
    // Set on the main thread; guarded anyway, because the in-memory backend
    // has no separate main thread.
    mutable std::mutex m_limits_mutex; // guards m_min_size and m_max_size
    std::optional<LogicalSize> m_min_size;
    std::optional<LogicalSize> m_max_size;
};

}
