#include "webshell/app.h"

#include "path_builtins.h"

#include <cmath>

namespace webshell {

AppBuilder& AppBuilder::info(AppInfo info)
{
    m_declared.info = std::move(info);
    return *this;
}

AppBuilder& AppBuilder::window(WindowSpec spec)
{
    m_declared.windows.push_back(std::move(spec));
    return *this;
}

AppBuilder& AppBuilder::tray(TrayIconSpec spec)
{
    m_declared.trays.push_back(std::move(spec));
    return *this;
}

AppBuilder& AppBuilder::plugin(Plugin plugin)
{
    m_declared.plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::command(std::string name, SyncCommand command)
{
    m_declared.commands.add(std::move(name), std::move(command));
    return *this;
}

AppBuilder& AppBuilder::async_command(std::string name, AsyncCommand command)
{
    m_declared.commands.add_async(std::move(name), std::move(command));
    return *this;
}

AppBuilder& AppBuilder::permissions(PermissionCheck check)
{
    m_declared.permissions = std::move(check);
    return *this;
}

AppBuilder& AppBuilder::assets(AssetHandler handler)
{
    m_declared.assets = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHandler handler)
{
    m_declared.setup = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowEventHandler handler)
{
    m_declared.window_events = std::move(handler);
    return *this;
}

App::App(AppBuilder&& builder)
    : m_declared(std::move(builder.m_declared))
{
}

Result<PluginStart> App::build_plugins_and_trays()
{
    for (auto& plugin : m_declared.plugins) {
        if (!plugin.on_build)
            continue;
        auto start = plugin.on_build(*this);
        if (!start)
            return std::unexpected(Error("plugin " + plugin.name + ": " + start.error().text));
        if (*start == PluginStart::EndProcess)
            return PluginStart::EndProcess;
    }
    for (const auto& spec : m_declared.trays) {
        if (auto tray = create_tray_icon(spec); !tray)
            return std::unexpected(tray.error());
    }
    return PluginStart::Continue;
}

void App::window_created(const std::shared_ptr<Window>& window)
{
    for (auto& plugin : m_declared.plugins)
        if (plugin.on_window_created)
            plugin.on_window_created(*this, window);
}

Status App::run_setup()
{
    if (!m_declared.setup)
        return {};
    return m_declared.setup(*this);
}

void App::deliver_window_event(const std::shared_ptr<Window>& window, WindowEvent& event)
{
    if (m_declared.window_events)
        m_declared.window_events(*this, window, event);
}

Result<AssetResponse> App::serve_asset(std::string_view path) const
{
    if (!m_declared.assets)
        return fail("no assets are embedded");
    return m_declared.assets(path);
}

void App::handle_invoke(const std::shared_ptr<Window>& window, const std::string& page_url, const std::string& command, Json args, Reply reply)
{
    Invocation invocation {
        window,
        page_url,
        classify_page_origin(page_url, m_declared.info.asset_scheme, m_declared.info.asset_host),
        std::move(args),
    };

    if (command.starts_with("plugin:")) {
        const std::string& label = window ? window->label() : std::string();
        bool allowed = m_declared.permissions && m_declared.permissions(command, invocation.origin, label, page_url);
        if (!allowed) {
            reply(fail(command_not_allowed_text(command)));
            return;
        }
        reply(run_builtin(command, invocation));
        return;
    }

    if (!m_declared.commands.run(command, *this, std::move(invocation), reply))
        reply(fail(command_not_found_text(command)));
}

void App::emit(std::string_view event, const Json& payload)
{
    std::vector<std::string> labels;
    {
        std::lock_guard lock(m_listeners_mutex);
        for (const auto& [label, events] : m_listeners)
            if (events.contains(std::string(event)))
                labels.push_back(label);
    }
    std::string script = event_delivery_script(event, payload);
    for (const auto& label : labels)
        if (auto window = get_window(label))
            (void)window->eval(script);
}

void App::emit_to(std::string_view window_label, std::string_view event, const Json& payload)
{
    {
        std::lock_guard lock(m_listeners_mutex);
        auto it = m_listeners.find(window_label);
        if (it == m_listeners.end() || !it->second.contains(std::string(event)))
            return;
    }
    if (auto window = get_window(window_label))
        (void)window->eval(event_delivery_script(event, payload));
}

void App::forget_listeners(std::string_view window_label)
{
    std::lock_guard lock(m_listeners_mutex);
    if (auto it = m_listeners.find(window_label); it != m_listeners.end())
        m_listeners.erase(it);
}

namespace {

Json to_json(const PhysicalSize& size)
{
    return { { "width", size.width }, { "height", size.height } };
}

Json to_json(const PhysicalPosition& position)
{
    return { { "x", position.x }, { "y", position.y } };
}

Json to_json(const Monitor& monitor)
{
    return {
        { "name", monitor.name ? Json(*monitor.name) : Json(nullptr) },
        { "size", to_json(monitor.size) },
        { "position", to_json(monitor.position) },
        { "workArea", { { "position", to_json(monitor.work_area.position) }, { "size", to_json(monitor.work_area.size) } } },
        { "scaleFactor", monitor.scale_factor },
    };
}

Json to_json(const std::optional<Monitor>& monitor)
{
    return monitor ? to_json(*monitor) : Json(nullptr);
}

template<typename T>
CommandResult as_json(Result<T> result)
{
    if (!result)
        return std::unexpected(result.error());
    return Json(to_json(*result));
}

CommandResult as_json(Result<bool> result)
{
    if (!result)
        return std::unexpected(result.error());
    return Json(*result);
}

CommandResult as_json(Status status)
{
    if (!status)
        return std::unexpected(status.error());
    return Json(nullptr);
}

// Reads a logical size from the shapes pages use: {width, height}, or the
// same under "size" or "value"; null clears.
Result<std::optional<LogicalSize>> logical_size_arg(const Json& args)
{
    const Json* value = &args;
    for (const char* key : { "size", "value" })
        if (args.is_object() && args.contains(key))
            value = &args[key];
    if (value->is_null())
        return std::optional<LogicalSize> {};
    if (value->is_object() && value->contains("Logical"))
        value = &(*value)["Logical"];
    if (!value->is_object() || !(*value)["width"].is_number() || !(*value)["height"].is_number())
        return fail("expected a size with numeric width and height");
    double width = (*value)["width"].get<double>();
    double height = (*value)["height"].get<double>();
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0 || width > 1e6 || height > 1e6)
        return fail("size out of range");
    return std::optional<LogicalSize>(LogicalSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) });
}

}

CommandResult App::run_window_builtin(std::string_view name, const Invocation& invocation)
{
    std::shared_ptr<Window> window = invocation.window;
    if (invocation.args.is_object() && invocation.args.contains("label") && invocation.args["label"].is_string()) {
        window = get_window(invocation.args["label"].get<std::string>());
        if (!window)
            return fail("window not found");
    }
    if (!window)
        return fail("window not found");
    Window& w = *window;

    if (name == "is_maximized")
        return as_json(w.is_maximized());
    if (name == "is_minimized")
        return as_json(w.is_minimized());
    if (name == "is_fullscreen")
        return as_json(w.is_fullscreen());
    if (name == "is_focused")
        return as_json(w.is_focused());
    if (name == "is_visible")
        return as_json(w.is_visible());
    if (name == "is_resizable")
        return as_json(w.is_resizable());
    if (name == "is_decorated")
        return as_json(w.is_decorated());
    if (name == "is_always_on_top")
        return as_json(w.is_always_on_top());
    if (name == "is_closable" || name == "is_minimizable" || name == "is_maximizable" || name == "is_enabled")
        return Json(true);
    if (name == "scale_factor") {
        auto scale = w.scale_factor();
        if (!scale)
            return std::unexpected(scale.error());
        return Json(*scale);
    }
    if (name == "outer_size")
        return as_json(w.outer_size());
    if (name == "inner_size")
        return as_json(w.inner_size());
    if (name == "outer_position")
        return as_json(w.outer_position());
    if (name == "inner_position")
        return as_json(w.inner_position());
    if (name == "current_monitor")
        return as_json(w.current_monitor());
    if (name == "primary_monitor")
        return as_json(w.primary_monitor());
    if (name == "available_monitors") {
        auto monitors = w.available_monitors();
        if (!monitors)
            return std::unexpected(monitors.error());
        Json list = Json::array();
        for (const auto& monitor : *monitors)
            list.push_back(to_json(monitor));
        return list;
    }
    if (name == "monitor_from_point") {
        double x = invocation.args.value("x", 0.0);
        double y = invocation.args.value("y", 0.0);
        auto monitors = w.available_monitors();
        if (!monitors)
            return std::unexpected(monitors.error());
        for (const auto& m : *monitors) {
            if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width)
                && y < m.position.y + static_cast<double>(m.size.height))
                return to_json(m);
        }
        return Json(nullptr);
    }
    if (name == "title") {
        auto title = w.title();
        if (!title)
            return std::unexpected(title.error());
        return Json(*title);
    }
    if (name == "get_all_windows") {
        Json labels = Json::array();
        for (const auto& each : windows())
            labels.push_back(each->label());
        return labels;
    }
    if (name == "theme" || name == "activity_name" || name == "scene_identifier" || name == "cursor_position")
        return Json(nullptr);
    if (name == "internal_toggle_maximize") {
        auto resizable = w.is_resizable();
        if (resizable && !*resizable)
            return Json(nullptr);
        auto maximized = w.is_maximized();
        if (!maximized)
            return std::unexpected(maximized.error());
        return as_json(*maximized ? w.unmaximize() : w.maximize());
    }
    if (name == "set_max_size") {
        auto size = logical_size_arg(invocation.args);
        if (!size)
            return std::unexpected(size.error());
        return as_json(w.set_max_size(*size));
    }
    if (name == "start_dragging")
        return as_json(w.start_dragging());
    return fail("plugin:window|" + std::string(name) + " is not available in this shell");
}

CommandResult App::run_event_builtin(std::string_view name, const Invocation& invocation)
{
    const Json& args = invocation.args;
    auto event_name = [&]() -> Result<std::string> {
        if (!args.is_object() || !args.contains("event") || !args["event"].is_string() || args["event"].get<std::string>().empty())
            return fail("expected a non-empty event name");
        return args["event"].get<std::string>();
    };
    auto event = event_name();
    if (!event)
        return std::unexpected(event.error());
    Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);

    if (name == "listen" || name == "unlisten") {
        if (!invocation.window)
            return fail("window not found");
        std::lock_guard lock(m_listeners_mutex);
        auto& events = m_listeners[invocation.window->label()];
        if (name == "listen")
            events.insert(*event);
        else
            events.erase(*event);
        return Json(nullptr);
    }
    if (name == "emit") {
        emit(*event, payload);
        return Json(nullptr);
    }
    if (name == "emit_to") {
        if (!args.contains("target") || !args["target"].is_string())
            return fail("expected a target window label");
        emit_to(args["target"].get<std::string>(), *event, payload);
        return Json(nullptr);
    }
    return fail("plugin:event|" + std::string(name) + " is not available in this shell");
}

CommandResult App::run_builtin(const std::string& command, const Invocation& invocation)
{
    std::string_view rest = std::string_view(command).substr(std::string_view("plugin:").size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return fail(command_not_found_text(command));
    std::string_view area = rest.substr(0, bar);
    std::string_view name = rest.substr(bar + 1);

    if (area == "window")
        return run_window_builtin(name, invocation);
    if (area == "event")
        return run_event_builtin(name, invocation);
    if (area == "app") {
        if (name == "name")
            return Json(m_declared.info.name);
        if (name == "version")
            return Json(m_declared.info.version);
        if (name == "identifier")
            return Json(m_declared.info.identifier);
        if (name == "shell_version")
            return Json(WEBSHELL_VERSION);
        if (name == "supports_multiple_windows")
            return Json(false);
        if (name == "bundle_type")
            return Json(nullptr);
        if (name == "register_listener" || name == "remove_listener")
            return Json(nullptr);
    }
    if (area == "path")
        return run_path_builtin(name, invocation.args);
    if (area == "webview") {
        if (name == "get_all_webviews") {
            Json labels = Json::array();
            for (const auto& each : windows())
                labels.push_back(each->label());
            return labels;
        }
        if (invocation.window && name == "webview_size")
            return as_json(invocation.window->inner_size());
        if (invocation.window && name == "webview_position")
            return Json { { "x", 0 }, { "y", 0 } };
    }
    return fail(command + " is not available in this shell");
}

}
