#include "webshell/sim/sim_window.h"

#include "operation_text.h"
#include "webshell/sim/sim_app.h"

#include <algorithm>

namespace webshell::sim {

SimWindow::SimWindow(SimApp& app, const WindowSpec& spec)
    : Window(app, spec.label, spec.min_size, spec.max_size)
    , m_app(app)
{
    m_state.visible = spec.visible;
    m_state.focused = spec.focused;
    m_state.resizable = spec.resizable;
    m_state.decorated = spec.decorations;
    m_state.always_on_top = spec.always_on_top;
    m_state.on_all_workspaces = spec.visible_on_all_workspaces;
    m_state.title = spec.title;
    m_state.url = spec.url;
    m_state.min_size = spec.min_size;
    m_state.max_size = spec.max_size;
    double scale = app.primary() ? app.primary()->scale_factor : 1.0;
    LogicalSize size = clamp_size(spec.size);
    m_state.size = { to_physical(size.width, scale), to_physical(size.height, scale) };
    if (auto primary = app.primary())
        m_state.position = primary->position;
}

SimWindowState SimWindow::snapshot() const
{
    std::lock_guard guard(m_app.lock());
    return m_state;
}

void SimWindow::modify(const std::function<void(SimWindowState&)>& change)
{
    std::lock_guard guard(m_app.lock());
    change(m_state);
}

bool SimWindow::destroyed() const
{
    std::lock_guard guard(m_app.lock());
    return m_state.destroyed;
}

Status SimWindow::begin(const std::string& operation)
{
    m_app.record(label() + "." + operation);
    return m_app.check(operation.substr(0, operation.find('(')));
}

std::optional<Monitor> SimWindow::monitor_at_centre() const
{
    double cx = m_state.position.x + m_state.size.width / 2.0;
    double cy = m_state.position.y + m_state.size.height / 2.0;
    for (const auto& monitor : m_app.monitors()) {
        if (cx >= monitor.position.x && cy >= monitor.position.y && cx < monitor.position.x + static_cast<double>(monitor.size.width)
            && cy < monitor.position.y + static_cast<double>(monitor.size.height))
            return monitor;
    }
    return std::nullopt;
}

double SimWindow::current_scale() const
{
    if (auto monitor = monitor_at_centre())
        return monitor->scale_factor;
    if (auto primary = m_app.primary())
        return primary->scale_factor;
    return 1.0;
}

void SimWindow::geometry_changed(bool resized, bool moved)
{
    if (!m_app.emits_geometry_events())
        return;
    auto self = shared_from_this();
    if (resized)
        m_app.window_event(self, WindowEvent { WindowEventKind::Resized, m_state.size, m_state.position });
    if (moved)
        m_app.window_event(self, WindowEvent { WindowEventKind::Moved, m_state.size, m_state.position });
}

#define SIM_BEGIN(text)                            \
    std::lock_guard guard(m_app.lock());           \
    if (auto status = begin(text); !status)        \
        return std::unexpected(status.error());

Result<bool> SimWindow::is_visible_impl()
{
    SIM_BEGIN("is_visible()");
    return m_state.visible;
}

Status SimWindow::show_impl()
{
    SIM_BEGIN("show()");
    m_state.visible = true;
    return {};
}

Status SimWindow::hide_impl()
{
    SIM_BEGIN("hide()");
    m_state.visible = false;
    m_state.focused = false;
    return {};
}

Result<bool> SimWindow::is_minimized_impl()
{
    SIM_BEGIN("is_minimized()");
    return m_state.minimized;
}

Status SimWindow::minimize_impl()
{
    SIM_BEGIN("minimize()");
    m_state.minimized = true;
    m_state.focused = false;
    return {};
}

Status SimWindow::unminimize_impl()
{
    SIM_BEGIN("unminimize()");
    m_state.minimized = false;
    return {};
}

Result<bool> SimWindow::is_maximized_impl()
{
    SIM_BEGIN("is_maximized()");
    return m_state.maximized;
}

Status SimWindow::maximize_impl()
{
    SIM_BEGIN("maximize()");
    if (!m_state.maximized) {
        m_restore_geometry = std::make_pair(m_state.position, m_state.size);
        if (auto monitor = monitor_at_centre()) {
            m_state.position = monitor->work_area.position;
            m_state.size = monitor->work_area.size;
        }
        m_state.maximized = true;
        geometry_changed(true, true);
    }
    return {};
}

Status SimWindow::unmaximize_impl()
{
    SIM_BEGIN("unmaximize()");
    if (m_state.maximized) {
        m_state.maximized = false;
        if (m_restore_geometry) {
            m_state.position = m_restore_geometry->first;
            m_state.size = m_restore_geometry->second;
        }
        geometry_changed(true, true);
    }
    return {};
}

Result<bool> SimWindow::is_fullscreen_impl()
{
    SIM_BEGIN("is_fullscreen()");
    return m_state.fullscreen;
}

Status SimWindow::set_fullscreen_impl(bool on)
{
    SIM_BEGIN("set_fullscreen(" + bool_text(on) + ")");
    m_state.fullscreen = on;
    return {};
}

Result<bool> SimWindow::is_focused_impl()
{
    SIM_BEGIN("is_focused()");
    return m_state.focused;
}

Status SimWindow::set_focus_impl()
{
    SIM_BEGIN("set_focus()");
    m_state.focused = true;
    return {};
}

Result<double> SimWindow::scale_factor_impl()
{
    SIM_BEGIN("scale_factor()");
    return current_scale();
}

Result<PhysicalSize> SimWindow::outer_size_impl()
{
    SIM_BEGIN("outer_size()");
    return m_state.size;
}

Result<PhysicalSize> SimWindow::inner_size_impl()
{
    SIM_BEGIN("inner_size()");
    return m_state.size;
}

Result<PhysicalPosition> SimWindow::outer_position_impl()
{
    SIM_BEGIN("outer_position()");
    return m_state.position;
}

Result<PhysicalPosition> SimWindow::inner_position_impl()
{
    SIM_BEGIN("inner_position()");
    return m_state.position;
}

Status SimWindow::set_size_impl(LogicalSize size)
{
    SIM_BEGIN("set_size(" + std::to_string(size.width) + "," + std::to_string(size.height) + ")");
    double scale = current_scale();
    m_state.size = { to_physical(size.width, scale), to_physical(size.height, scale) };
    geometry_changed(true, false);
    return {};
}

Status SimWindow::set_position_impl(LogicalPosition position)
{
    SIM_BEGIN("set_position(" + std::to_string(position.x) + "," + std::to_string(position.y) + ")");
    double scale = current_scale();
    m_state.position = { to_physical(position.x, scale), to_physical(position.y, scale) };
    geometry_changed(false, true);
    return {};
}

Status SimWindow::set_min_size_impl(std::optional<LogicalSize> size)
{
    SIM_BEGIN("set_min_size(" + size_text(size) + ")");
    m_state.min_size = size;
    return {};
}

Status SimWindow::set_max_size_impl(std::optional<LogicalSize> size)
{
    SIM_BEGIN("set_max_size(" + size_text(size) + ")");
    m_state.max_size = size;
    return {};
}

Status SimWindow::center_impl()
{
    SIM_BEGIN("center()");
    auto monitor = monitor_at_centre();
    if (!monitor)
        monitor = m_app.primary();
    if (monitor) {
        m_state.position = {
            monitor->position.x + (static_cast<std::int32_t>(monitor->size.width) - static_cast<std::int32_t>(m_state.size.width)) / 2,
            monitor->position.y + (static_cast<std::int32_t>(monitor->size.height) - static_cast<std::int32_t>(m_state.size.height)) / 2,
        };
        geometry_changed(false, true);
    }
    return {};
}

Result<std::optional<Monitor>> SimWindow::current_monitor_impl()
{
    SIM_BEGIN("current_monitor()");
    return monitor_at_centre();
}

Result<std::optional<Monitor>> SimWindow::primary_monitor_impl()
{
    SIM_BEGIN("primary_monitor()");
    return m_app.primary();
}

Result<std::vector<Monitor>> SimWindow::available_monitors_impl()
{
    SIM_BEGIN("available_monitors()");
    return m_app.monitors();
}

Result<bool> SimWindow::is_always_on_top_impl()
{
    SIM_BEGIN("is_always_on_top()");
    return m_state.always_on_top;
}

Status SimWindow::set_always_on_top_impl(bool on)
{
    SIM_BEGIN("set_always_on_top(" + bool_text(on) + ")");
    m_state.always_on_top = on;
    return {};
}

Status SimWindow::set_visible_on_all_workspaces_impl(bool on)
{
    SIM_BEGIN("set_visible_on_all_workspaces(" + bool_text(on) + ")");
    m_state.on_all_workspaces = on;
    return {};
}

Result<bool> SimWindow::is_resizable_impl()
{
    SIM_BEGIN("is_resizable()");
    return m_state.resizable;
}

Status SimWindow::set_resizable_impl(bool on)
{
    SIM_BEGIN("set_resizable(" + bool_text(on) + ")");
    m_state.resizable = on;
    return {};
}

Result<bool> SimWindow::is_decorated_impl()
{
    SIM_BEGIN("is_decorated()");
    return m_state.decorated;
}

Result<std::string> SimWindow::title_impl()
{
    SIM_BEGIN("title()");
    return m_state.title;
}

Status SimWindow::start_dragging_impl()
{
    SIM_BEGIN("start_dragging()");
    m_state.dragging = true;
    return {};
}

Result<std::string> SimWindow::url_impl()
{
    SIM_BEGIN("url()");
    return m_state.url;
}

Status SimWindow::load_url_impl(const std::string& url)
{
    SIM_BEGIN("load_url(" + url + ")");
    m_state.url = url;
    m_app.forget_listeners(label());
    return {};
}

Status SimWindow::eval_impl(const std::string& script)
{
    SIM_BEGIN("eval(" + script + ")");
    m_state.scripts.push_back(script);
    return {};
}

#undef SIM_BEGIN

}
