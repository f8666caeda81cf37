/*
 * Forwards every Window operation to the App's dispatch_sync through on_main, which answers
 * "window not found" once the window is destroyed. The size limits are the one state read outside
 * that path: every read or exchange of a limit takes m_limits_mutex, so min_size, max_size and
 * clamp_size can run on any thread. set_size clamps its request to the current limits before the
 * platform call, and set_min_size and set_max_size store the new limit first and roll it back when
 * the platform refuses it.
 */
#include "webshell/window.h"

#include "webshell/app.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace webshell {

Window::Window(App& app, std::string label, std::optional<LogicalSize> min_size, std::optional<LogicalSize> max_size)
    : m_app(app)
    , m_label(std::move(label))
    , m_min_size(min_size)
    , m_max_size(max_size)
{
}

template<typename F>
auto Window::on_main(F operation) -> std::invoke_result_t<F>
{
    // The lambda's return type is spelled out so the fail(...) branch converts to the operation's
    // Result or Status type rather than deducing a type of its own.
    return m_app.dispatch_sync([this, operation = std::move(operation)]() -> std::invoke_result_t<F> {
        // The check runs inside the dispatched call, right before the operation, rather than on
        // the caller's thread.
        if (destroyed())
            return fail("window not found");
        return operation();
    });
}

LogicalSize Window::clamp_size(LogicalSize size) const
{
    std::lock_guard lock(m_limits_mutex);
    // The minimum is applied before the maximum, so if they conflict the maximum wins: min 400 and
    // max 300 clamp a width of 100 to 300.
    if (m_min_size) {
        size.width = std::max(size.width, m_min_size->width);
        size.height = std::max(size.height, m_min_size->height);
    }
    if (m_max_size) {
        size.width = std::min(size.width, m_max_size->width);
        size.height = std::min(size.height, m_max_size->height);
    }
    return size;
}

// Swaps the limit under the mutex and returns the old one, so a concurrent clamp_size sees either
// the old or the new value.
std::optional<LogicalSize> Window::exchange_limit(std::optional<LogicalSize>& limit, std::optional<LogicalSize> value)
{
    std::lock_guard lock(m_limits_mutex);
    return std::exchange(limit, value);
}

std::optional<LogicalSize> Window::min_size() const
{
    std::lock_guard lock(m_limits_mutex);
    return m_min_size;
}

std::optional<LogicalSize> Window::max_size() const
{
    std::lock_guard lock(m_limits_mutex);
    return m_max_size;
}

Result<bool> Window::is_visible()
{
    return on_main([this] { return is_visible_impl(); });
}

Status Window::show()
{
    return on_main([this] { return show_impl(); });
}

Status Window::hide()
{
    return on_main([this] { return hide_impl(); });
}

Result<bool> Window::is_minimized()
{
    return on_main([this] { return is_minimized_impl(); });
}

Status Window::minimize()
{
    return on_main([this] { return minimize_impl(); });
}

Status Window::unminimize()
{
    return on_main([this] { return unminimize_impl(); });
}

Result<bool> Window::is_maximized()
{
    return on_main([this] { return is_maximized_impl(); });
}

Status Window::maximize()
{
    return on_main([this] { return maximize_impl(); });
}

Status Window::unmaximize()
{
    return on_main([this] { return unmaximize_impl(); });
}

Result<bool> Window::is_fullscreen()
{
    return on_main([this] { return is_fullscreen_impl(); });
}

Status Window::set_fullscreen(bool on)
{
    return on_main([this, on] { return set_fullscreen_impl(on); });
}

Result<bool> Window::is_focused()
{
    return on_main([this] { return is_focused_impl(); });
}

Status Window::set_focus()
{
    return on_main([this] { return set_focus_impl(); });
}

Result<double> Window::scale_factor()
{
    return on_main([this] { return scale_factor_impl(); });
}

Result<PhysicalSize> Window::outer_size()
{
    return on_main([this] { return outer_size_impl(); });
}

Result<PhysicalSize> Window::inner_size()
{
    return on_main([this] { return inner_size_impl(); });
}

Result<PhysicalPosition> Window::outer_position()
{
    return on_main([this] { return outer_position_impl(); });
}

Result<PhysicalPosition> Window::inner_position()
{
    return on_main([this] { return inner_position_impl(); });
}

Status Window::set_size(LogicalSize size)
{
    // Clamping runs inside the dispatched call, so it uses the limits in force when the resize
    // actually happens.
    return on_main([this, size] { return set_size_impl(clamp_size(size)); });
}

Status Window::set_position(LogicalPosition position)
{
    return on_main([this, position] { return set_position_impl(position); });
}

Status Window::set_min_size(std::optional<LogicalSize> size)
{
    return on_main([this, size] {
        // The new limit is stored before the platform call and put back only if that call fails,
        // so a refused limit never stays for later clamps.
        auto previous = exchange_limit(m_min_size, size);
        auto status = set_min_size_impl(size);
        if (!status)
            exchange_limit(m_min_size, previous);
        return status;
    });
}

Status Window::set_max_size(std::optional<LogicalSize> size)
{
    return on_main([this, size] {
        // Same store-then-roll-back order as set_min_size.
        auto previous = exchange_limit(m_max_size, size);
        auto status = set_max_size_impl(size);
        if (!status)
            exchange_limit(m_max_size, previous);
        return status;
    });
}

Status Window::center()
{
    return on_main([this] { return center_impl(); });
}

// Monitor queries also go through on_main, so they fail with "window not found" for a destroyed
// window even though they ask about displays.
Result<std::optional<Monitor>> Window::current_monitor()
{
    return on_main([this] { return current_monitor_impl(); });
}

Result<std::optional<Monitor>> Window::primary_monitor()
{
    return on_main([this] { return primary_monitor_impl(); });
}

Result<std::vector<Monitor>> Window::available_monitors()
{
    return on_main([this] { return available_monitors_impl(); });
}

Result<bool> Window::is_always_on_top()
{
    return on_main([this] { return is_always_on_top_impl(); });
}

Status Window::set_always_on_top(bool on)
{
    return on_main([this, on] { return set_always_on_top_impl(on); });
}

Status Window::set_visible_on_all_workspaces(bool on)
{
    return on_main([this, on] { return set_visible_on_all_workspaces_impl(on); });
}

Result<bool> Window::is_resizable()
{
    return on_main([this] { return is_resizable_impl(); });
}

Status Window::set_resizable(bool on)
{
    return on_main([this, on] { return set_resizable_impl(on); });
}

Result<bool> Window::is_decorated()
{
    return on_main([this] { return is_decorated_impl(); });
}

Result<std::string> Window::title()
{
    return on_main([this] { return title_impl(); });
}

Status Window::start_dragging()
{
    return on_main([this] { return start_dragging_impl(); });
}

Result<std::string> Window::url()
{
    return on_main([this] { return url_impl(); });
}

Status Window::load_url(const std::string& url)
{
    return on_main([this, url] { return load_url_impl(url); });
}

Status Window::eval(const std::string& script)
{
    return on_main([this, script] { return eval_impl(script); });
}

}
