#include "webshell/sim/sim_app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <sstream>

namespace webshell::sim {

namespace {

std::string bool_text(bool value)
{
    return value ? "true" : "false";
}

std::string size_text(std::optional<LogicalSize> size)
{
    return size ? std::to_string(size->width) + "," + std::to_string(size->height) : "none";
}

std::uint32_t to_physical(std::uint32_t logical, double scale)
{
    return static_cast<std::uint32_t>(std::llround(logical * scale));
}

std::int32_t to_physical(std::int32_t logical, double scale)
{
    return static_cast<std::int32_t>(std::llround(logical * scale));
}

}

// ---------------------------------------------------------------- SimApp

SimApp::SimApp(AppBuilder&& builder)
    : App(std::move(builder))
{
}

std::shared_ptr<SimApp> SimApp::build(AppBuilder&& builder)
{
    return std::shared_ptr<SimApp>(new SimApp(std::move(builder)));
}

void SimApp::set_monitors(std::vector<Monitor> monitors, std::size_t primary)
{
    std::lock_guard guard(m_mutex);
    m_monitors = std::move(monitors);
    m_primary = primary;
}

std::optional<Monitor> SimApp::primary() const
{
    std::lock_guard guard(m_mutex);
    if (m_primary < m_monitors.size())
        return m_monitors[m_primary];
    return std::nullopt;
}

void SimApp::fail_operation(std::string operation, std::string error_text, int times)
{
    std::lock_guard guard(m_mutex);
    m_failures.insert_or_assign(std::move(operation), Failure { std::move(error_text), times });
}

void SimApp::clear_failures()
{
    std::lock_guard guard(m_mutex);
    m_failures.clear();
}

Status SimApp::check(const std::string& operation)
{
    std::lock_guard guard(m_mutex);
    auto it = m_failures.find(operation);
    if (it == m_failures.end())
        return {};
    std::string text = it->second.text;
    if (it->second.remaining > 0 && --it->second.remaining == 0)
        m_failures.erase(it);
    return fail(text);
}

void SimApp::record(std::string operation)
{
    std::lock_guard guard(m_mutex);
    m_operations.push_back(std::move(operation));
}

std::vector<std::string> SimApp::operations() const
{
    std::lock_guard guard(m_mutex);
    return m_operations;
}

void SimApp::clear_operations()
{
    std::lock_guard guard(m_mutex);
    m_operations.clear();
}

void SimApp::set_emit_geometry_events(bool on)
{
    std::lock_guard guard(m_mutex);
    m_emit_geometry_events = on;
}

void SimApp::window_event(const std::shared_ptr<Window>& window, WindowEvent event)
{
    deliver_window_event(window, event);
}

CommandResult SimApp::invoke(std::string_view window_label, std::string_view command, Json args)
{
    auto window = sim_window(window_label);
    std::string url = window ? window->snapshot().url : std::string();
    return invoke_from(window_label, url, command, std::move(args));
}

CommandResult SimApp::invoke_from(std::string_view window_label, std::string_view page_url, std::string_view command, Json args)
{
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto answer = promise->get_future();
    auto replied = std::make_shared<std::once_flag>();
    handle_invoke(get_window(window_label), std::string(page_url), std::string(command), std::move(args),
        [promise, replied](CommandResult result) {
            std::call_once(*replied, [&] { promise->set_value(std::move(result)); });
        });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
        return fail("the command did not answer");
    return answer.get();
}

void SimApp::fire_window_event(std::string_view window_label, WindowEvent& event)
{
    if (auto window = get_window(window_label))
        deliver_window_event(window, event);
}

void SimApp::fire_window_event(std::string_view window_label, WindowEventKind kind)
{
    WindowEvent event { kind, {}, {} };
    if (auto window = sim_window(window_label)) {
        auto state = window->snapshot();
        event.size = state.size;
        event.position = state.position;
    }
    fire_window_event(window_label, event);
}

void SimApp::fire_tray_event(std::string_view tray_id, const TrayEvent& event)
{
    auto tray = sim_tray(tray_id);
    if (tray && tray->spec().on_tray_event)
        tray->spec().on_tray_event(event);
}

void SimApp::click_menu_item(std::string_view tray_id, std::string_view item_id)
{
    auto tray = sim_tray(tray_id);
    if (tray && tray->spec().on_menu_event)
        tray->spec().on_menu_event(item_id);
}

std::shared_ptr<SimWindow> SimApp::sim_window(std::string_view label)
{
    std::lock_guard guard(m_mutex);
    for (const auto& window : m_windows)
        if (window->label() == label && !window->snapshot().destroyed)
            return window;
    return nullptr;
}

std::shared_ptr<SimTrayIcon> SimApp::sim_tray(std::string_view id)
{
    std::lock_guard guard(m_mutex);
    for (const auto& tray : m_trays)
        if (tray->id() == id)
            return tray;
    return nullptr;
}

std::vector<std::string> SimApp::tray_ids() const
{
    std::lock_guard guard(m_mutex);
    std::vector<std::string> ids;
    for (const auto& tray : m_trays)
        ids.push_back(tray->id());
    return ids;
}

std::optional<int> SimApp::exit_code() const
{
    std::lock_guard guard(m_mutex);
    return m_exit_code;
}

int SimApp::restart_count() const
{
    std::lock_guard guard(m_mutex);
    return m_restarts;
}

std::vector<std::string> SimApp::opened_urls() const
{
    std::lock_guard guard(m_mutex);
    return m_opened;
}

bool SimApp::setup_ran() const
{
    std::lock_guard guard(m_mutex);
    return m_setup_ran;
}

void SimApp::dispatch(std::function<void()> task)
{
    task();
}

std::shared_ptr<Window> SimApp::get_window(std::string_view label)
{
    return sim_window(label);
}

std::vector<std::shared_ptr<Window>> SimApp::windows()
{
    std::lock_guard guard(m_mutex);
    std::vector<std::shared_ptr<Window>> all;
    for (const auto& window : m_windows)
        if (!window->snapshot().destroyed)
            all.push_back(window);
    return all;
}

Result<std::shared_ptr<TrayIcon>> SimApp::create_tray_icon(TrayIconSpec spec)
{
    std::lock_guard guard(m_mutex);
    record("create_tray_icon(" + spec.id + ")");
    if (auto status = check("create_tray_icon"); !status)
        return std::unexpected(status.error());
    auto tray = std::make_shared<SimTrayIcon>(*this, std::move(spec));
    m_trays.push_back(tray);
    return tray;
}

std::shared_ptr<TrayIcon> SimApp::tray_by_id(std::string_view id)
{
    return sim_tray(id);
}

Status SimApp::exit(int code)
{
    std::lock_guard guard(m_mutex);
    record("exit(" + std::to_string(code) + ")");
    if (auto status = check("exit"); !status)
        return status;
    m_exit_code = code;
    return {};
}

void SimApp::restart()
{
    std::lock_guard guard(m_mutex);
    record("restart()");
    ++m_restarts;
}

Status SimApp::open_external(const std::string& url)
{
    std::lock_guard guard(m_mutex);
    record("open_external(" + url + ")");
    if (auto status = check("open_external"); !status)
        return status;
    m_opened.push_back(url);
    return {};
}

Result<int> SimApp::run()
{
    auto start = build_plugins_and_trays();
    if (!start)
        return std::unexpected(start.error());
    if (*start == PluginStart::EndProcess)
        return 0;
    for (const auto& spec : window_specs()) {
        auto window = std::make_shared<SimWindow>(*this, spec);
        {
            std::lock_guard guard(m_mutex);
            m_windows.push_back(window);
        }
        window_created(window);
    }
    auto setup = run_setup();
    if (!setup)
        return std::unexpected(setup.error());
    std::lock_guard guard(m_mutex);
    m_setup_ran = true;
    return 0;
}

// ------------------------------------------------------------- SimWindow

SimWindow::SimWindow(SimApp& app, const WindowSpec& spec)
    : m_app(app)
    , m_label(spec.label)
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
    m_state.size = clamp_to_limits({ to_physical(spec.size.width, scale), to_physical(spec.size.height, scale) }, scale);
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

Status SimWindow::begin(const std::string& operation)
{
    m_app.record(m_label + "." + operation);
    auto name = operation.substr(0, operation.find('('));
    if (auto status = m_app.check(name); !status)
        return status;
    if (m_state.destroyed)
        return fail("window not found");
    return {};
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

PhysicalSize SimWindow::clamp_to_limits(PhysicalSize size, double scale) const
{
    if (m_state.min_size) {
        size.width = std::max(size.width, to_physical(m_state.min_size->width, scale));
        size.height = std::max(size.height, to_physical(m_state.min_size->height, scale));
    }
    if (m_state.max_size) {
        size.width = std::min(size.width, to_physical(m_state.max_size->width, scale));
        size.height = std::min(size.height, to_physical(m_state.max_size->height, scale));
    }
    return size;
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

Result<bool> SimWindow::is_visible()
{
    SIM_BEGIN("is_visible()");
    return m_state.visible;
}

Status SimWindow::show()
{
    SIM_BEGIN("show()");
    m_state.visible = true;
    return {};
}

Status SimWindow::hide()
{
    SIM_BEGIN("hide()");
    m_state.visible = false;
    m_state.focused = false;
    return {};
}

Result<bool> SimWindow::is_minimized()
{
    SIM_BEGIN("is_minimized()");
    return m_state.minimized;
}

Status SimWindow::minimize()
{
    SIM_BEGIN("minimize()");
    m_state.minimized = true;
    m_state.focused = false;
    return {};
}

Status SimWindow::unminimize()
{
    SIM_BEGIN("unminimize()");
    m_state.minimized = false;
    return {};
}

Result<bool> SimWindow::is_maximized()
{
    SIM_BEGIN("is_maximized()");
    return m_state.maximized;
}

Status SimWindow::maximize()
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

Status SimWindow::unmaximize()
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

Result<bool> SimWindow::is_fullscreen()
{
    SIM_BEGIN("is_fullscreen()");
    return m_state.fullscreen;
}

Status SimWindow::set_fullscreen(bool on)
{
    SIM_BEGIN("set_fullscreen(" + bool_text(on) + ")");
    m_state.fullscreen = on;
    return {};
}

Result<bool> SimWindow::is_focused()
{
    SIM_BEGIN("is_focused()");
    return m_state.focused;
}

Status SimWindow::set_focus()
{
    SIM_BEGIN("set_focus()");
    m_state.focused = true;
    return {};
}

Result<double> SimWindow::scale_factor()
{
    SIM_BEGIN("scale_factor()");
    return current_scale();
}

Result<PhysicalSize> SimWindow::outer_size()
{
    SIM_BEGIN("outer_size()");
    return m_state.size;
}

Result<PhysicalSize> SimWindow::inner_size()
{
    SIM_BEGIN("inner_size()");
    return m_state.size;
}

Result<PhysicalPosition> SimWindow::outer_position()
{
    SIM_BEGIN("outer_position()");
    return m_state.position;
}

Result<PhysicalPosition> SimWindow::inner_position()
{
    SIM_BEGIN("inner_position()");
    return m_state.position;
}

Status SimWindow::set_size(LogicalSize size)
{
    SIM_BEGIN("set_size(" + std::to_string(size.width) + "," + std::to_string(size.height) + ")");
    double scale = current_scale();
    m_state.size = clamp_to_limits({ to_physical(size.width, scale), to_physical(size.height, scale) }, scale);
    geometry_changed(true, false);
    return {};
}

Status SimWindow::set_position(LogicalPosition position)
{
    SIM_BEGIN("set_position(" + std::to_string(position.x) + "," + std::to_string(position.y) + ")");
    double scale = current_scale();
    m_state.position = { to_physical(position.x, scale), to_physical(position.y, scale) };
    geometry_changed(false, true);
    return {};
}

Status SimWindow::set_min_size(std::optional<LogicalSize> size)
{
    SIM_BEGIN("set_min_size(" + size_text(size) + ")");
    m_state.min_size = size;
    return {};
}

Status SimWindow::set_max_size(std::optional<LogicalSize> size)
{
    SIM_BEGIN("set_max_size(" + size_text(size) + ")");
    m_state.max_size = size;
    return {};
}

Status SimWindow::center()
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

Result<std::optional<Monitor>> SimWindow::current_monitor()
{
    SIM_BEGIN("current_monitor()");
    return monitor_at_centre();
}

Result<std::optional<Monitor>> SimWindow::primary_monitor()
{
    SIM_BEGIN("primary_monitor()");
    return m_app.primary();
}

Result<std::vector<Monitor>> SimWindow::available_monitors()
{
    SIM_BEGIN("available_monitors()");
    return m_app.monitors();
}

Result<bool> SimWindow::is_always_on_top()
{
    SIM_BEGIN("is_always_on_top()");
    return m_state.always_on_top;
}

Status SimWindow::set_always_on_top(bool on)
{
    SIM_BEGIN("set_always_on_top(" + bool_text(on) + ")");
    m_state.always_on_top = on;
    return {};
}

Status SimWindow::set_visible_on_all_workspaces(bool on)
{
    SIM_BEGIN("set_visible_on_all_workspaces(" + bool_text(on) + ")");
    m_state.on_all_workspaces = on;
    return {};
}

Result<bool> SimWindow::is_resizable()
{
    SIM_BEGIN("is_resizable()");
    return m_state.resizable;
}

Status SimWindow::set_resizable(bool on)
{
    SIM_BEGIN("set_resizable(" + bool_text(on) + ")");
    m_state.resizable = on;
    return {};
}

Result<bool> SimWindow::is_decorated()
{
    SIM_BEGIN("is_decorated()");
    return m_state.decorated;
}

Result<std::string> SimWindow::title()
{
    SIM_BEGIN("title()");
    return m_state.title;
}

Status SimWindow::start_dragging()
{
    SIM_BEGIN("start_dragging()");
    m_state.dragging = true;
    return {};
}

Result<std::string> SimWindow::url()
{
    SIM_BEGIN("url()");
    return m_state.url;
}

Status SimWindow::load_url(const std::string& url)
{
    SIM_BEGIN("load_url(" + url + ")");
    m_state.url = url;
    m_app.forget_listeners(m_label);
    return {};
}

Status SimWindow::eval(const std::string& script)
{
    SIM_BEGIN("eval(" + script + ")");
    m_state.scripts.push_back(script);
    return {};
}

#undef SIM_BEGIN

// ----------------------------------------------------------- SimTrayIcon

SimTrayIcon::SimTrayIcon(SimApp& app, TrayIconSpec spec)
    : m_app(app)
    , m_spec(std::move(spec))
{
    m_state.icon = m_spec.icon;
    m_state.tooltip = m_spec.tooltip;
    m_state.menu = m_spec.menu;
    m_state.icon_as_template = m_spec.icon_as_template;
    m_state.show_menu_on_left_click = m_spec.show_menu_on_left_click;
}

SimTrayState SimTrayIcon::snapshot() const
{
    std::lock_guard guard(m_app.lock());
    return m_state;
}

Status SimTrayIcon::begin(const std::string& operation)
{
    m_app.record("tray:" + m_spec.id + "." + operation);
    return m_app.check("tray." + operation.substr(0, operation.find('(')));
}

Status SimTrayIcon::set_icon(const Image& image)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_icon(" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")"); !status)
        return status;
    m_state.icon = image;
    return {};
}

Status SimTrayIcon::set_tooltip(const std::string& tooltip)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_tooltip(" + tooltip + ")"); !status)
        return status;
    m_state.tooltip = tooltip;
    return {};
}

Status SimTrayIcon::set_menu(const Menu& menu)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_menu()"); !status)
        return status;
    m_state.menu = menu;
    return {};
}

Status SimTrayIcon::set_visible(bool visible)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_visible(" + bool_text(visible) + ")"); !status)
        return status;
    m_state.visible = visible;
    return {};
}

}
