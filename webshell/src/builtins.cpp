#include "builtins.h"

#include "path_builtins.h"
#include "webshell/app.h"

#include <algorithm>
#include <cmath>

namespace webshell {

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

Json to_json(const std::vector<Monitor>& monitors)
{
    Json list = Json::array();
    for (const auto& monitor : monitors)
        list.push_back(to_json(monitor));
    return list;
}

template<typename T>
CommandResult as_json(Result<T> result)
{
    if (!result)
        return std::unexpected(result.error());
    if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, double> || std::is_same_v<T, std::string>)
        return Json(*result);
    else
        return to_json(*result);
}

CommandResult as_json(Status status)
{
    if (!status)
        return std::unexpected(status.error());
    return Json(nullptr);
}

Json window_labels(App& app)
{
    Json labels = Json::array();
    for (const auto& each : app.windows())
        labels.push_back(each->label());
    return labels;
}

// The logical size of arguments that follow the size rule: {width,
// height}, or the same under "size" or "value"; null clears.
std::optional<LogicalSize> logical_size_arg(const Json& args)
{
    const Json* value = &args;
    for (const char* key : { "size", "value" })
        if (args.is_object() && args.contains(key))
            value = &args.at(key);
    if (value->is_null())
        return std::nullopt;
    if (value->contains("Logical"))
        value = &value->at("Logical");
    return LogicalSize { static_cast<std::uint32_t>(value->at("width").get<double>()), static_cast<std::uint32_t>(value->at("height").get<double>()) };
}

CommandResult monitor_from_point(Window& window, const Json& args)
{
    double x = args.at("x").get<double>();
    double y = args.at("y").get<double>();
    auto monitors = window.available_monitors();
    if (!monitors)
        return std::unexpected(monitors.error());
    for (const auto& m : *monitors) {
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width)
            && y < m.position.y + static_cast<double>(m.size.height))
            return to_json(m);
    }
    return Json(nullptr);
}

CommandResult toggle_maximize(Window& window)
{
    auto resizable = window.is_resizable();
    if (resizable && !*resizable)
        return Json(nullptr);
    auto maximized = window.is_maximized();
    if (!maximized)
        return std::unexpected(maximized.error());
    return as_json(*maximized ? window.unmaximize() : window.maximize());
}

CommandResult set_max_size(Window& window, const Json& args)
{
    return as_json(window.set_max_size(logical_size_arg(args)));
}

// The window built-ins act on the calling window, or on the one named by
// a "label" argument.
template<auto body>
CommandResult on_window(App& app, const Invocation& invocation)
{
    std::shared_ptr<Window> window = invocation.window;
    if (invocation.args.is_object() && invocation.args.contains("label"))
        window = app.get_window(invocation.args.at("label").get<std::string>());
    if (!window)
        return fail("window not found");
    return body(app, *window, invocation.args);
}

Json payload_arg(const Json& args)
{
    return args.is_object() && args.contains("payload") ? args.at("payload") : Json(nullptr);
}

template<auto body>
CommandResult on_event(App& app, const Invocation& invocation)
{
    return body(app, invocation, invocation.args.at("event").get<std::string>());
}

CommandResult listen(App& app, const Invocation& invocation, const std::string& event)
{
    if (!invocation.window)
        return fail("window not found");
    app.add_listener(invocation.window->label(), event);
    return Json(nullptr);
}

CommandResult unlisten(App& app, const Invocation& invocation, const std::string& event)
{
    if (!invocation.window)
        return fail("window not found");
    app.remove_listener(invocation.window->label(), event);
    return Json(nullptr);
}

CommandResult emit(App& app, const Invocation& invocation, const std::string& event)
{
    app.emit(event, payload_arg(invocation.args));
    return Json(nullptr);
}

CommandResult emit_to(App& app, const Invocation& invocation, const std::string& event)
{
    const Json& args = invocation.args;
    app.emit_to(args.at("target").get<std::string>(), event, payload_arg(args));
    return Json(nullptr);
}

template<CommandResult (*body)(const Json&)>
CommandResult on_args(App&, const Invocation& invocation)
{
    return body(invocation.args);
}

template<auto value>
CommandResult constant(App&, const Invocation&)
{
    return Json(value);
}

CommandResult null_value(App&, const Invocation&)
{
    return Json(nullptr);
}

// The shapes of the built-ins' arguments. A window built-in acts on the
// calling window, or on the one a "label" names.
constexpr std::span<const ArgRule> kNoArgs;
constexpr ArgRule kWindowArgs[] = { { "label", ArgType::String, ArgPresence::Optional } };
constexpr ArgRule kPointArgs[] = {
    { "label", ArgType::String, ArgPresence::Optional },
    { "x", ArgType::Coordinate },
    { "y", ArgType::Coordinate },
};
constexpr ArgRule kMaxSizeArgs[] = {
    { "label", ArgType::String, ArgPresence::Optional },
    { "size", ArgType::LogicalSize },
};
constexpr ArgRule kEventArgs[] = {
    { "event", ArgType::NonEmptyString },
    { "payload", ArgType::Any, ArgPresence::Optional },
};
constexpr ArgRule kEmitToArgs[] = {
    { "event", ArgType::NonEmptyString },
    { "target", ArgType::String },
    { "payload", ArgType::Any, ArgPresence::Optional },
};
constexpr ArgRule kPathsArgs[] = { { "paths", ArgType::StringArray } };
constexpr ArgRule kPathArgs[] = { { "path", ArgType::String } };
constexpr ArgRule kBasenameArgs[] = {
    { "path", ArgType::String },
    { "ext", ArgType::String, ArgPresence::Optional },
};

// Each entry is one built-in, the rules on its arguments and its handler.
const Builtin kBuiltins[] = {
    // Application facts.
    { "plugin:app|name", kNoArgs, [](App& app, const Invocation&) -> CommandResult { return Json(app.info().name); } },
    { "plugin:app|version", kNoArgs, [](App& app, const Invocation&) -> CommandResult { return Json(app.info().version); } },
    { "plugin:app|identifier", kNoArgs, [](App& app, const Invocation&) -> CommandResult { return Json(app.info().identifier); } },
    { "plugin:app|shell_version", kNoArgs, [](App&, const Invocation&) -> CommandResult { return Json(WEBSHELL_VERSION); } },
    { "plugin:app|supports_multiple_windows", kNoArgs, constant<false> },
    { "plugin:app|bundle_type", kNoArgs, null_value },
    { "plugin:app|register_listener", kNoArgs, null_value },
    { "plugin:app|remove_listener", kNoArgs, null_value },

    // Shell events.
    { "plugin:event|listen", kEventArgs, on_event<listen> },
    { "plugin:event|unlisten", kEventArgs, on_event<unlisten> },
    { "plugin:event|emit", kEventArgs, on_event<emit> },
    { "plugin:event|emit_to", kEmitToArgs, on_event<emit_to> },

    // Path arithmetic.
    { "plugin:path|join", kPathsArgs, on_args<path_join> },
    { "plugin:path|resolve", kPathsArgs, on_args<path_resolve> },
    { "plugin:path|normalize", kPathArgs, on_args<path_normalize> },
    { "plugin:path|is_absolute", kPathArgs, on_args<path_is_absolute> },
    { "plugin:path|dirname", kPathArgs, on_args<path_dirname> },
    { "plugin:path|extname", kPathArgs, on_args<path_extname> },
    { "plugin:path|basename", kBasenameArgs, on_args<path_basename> },

    // The webview of the calling window.
    { "plugin:webview|get_all_webviews", kNoArgs, [](App& app, const Invocation&) -> CommandResult { return window_labels(app); } },
    { "plugin:webview|webview_size", kNoArgs,
        [](App&, const Invocation& invocation) -> CommandResult {
            if (!invocation.window)
                return fail("plugin:webview|webview_size is not available in this shell");
            return as_json(invocation.window->inner_size());
        } },
    { "plugin:webview|webview_position", kNoArgs,
        [](App&, const Invocation& invocation) -> CommandResult {
            if (!invocation.window)
                return fail("plugin:webview|webview_position is not available in this shell");
            return Json { { "x", 0 }, { "y", 0 } };
        } },

    // Windows.
    { "plugin:window|is_maximized", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_maximized()); }> },
    { "plugin:window|is_minimized", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_minimized()); }> },
    { "plugin:window|is_fullscreen", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_fullscreen()); }> },
    { "plugin:window|is_focused", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_focused()); }> },
    { "plugin:window|is_visible", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_visible()); }> },
    { "plugin:window|is_resizable", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_resizable()); }> },
    { "plugin:window|is_decorated", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_decorated()); }> },
    { "plugin:window|is_always_on_top", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.is_always_on_top()); }> },
    { "plugin:window|is_closable", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_minimizable", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_maximizable", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_enabled", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|scale_factor", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.scale_factor()); }> },
    { "plugin:window|outer_size", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.outer_size()); }> },
    { "plugin:window|inner_size", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.inner_size()); }> },
    { "plugin:window|outer_position", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.outer_position()); }> },
    { "plugin:window|inner_position", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.inner_position()); }> },
    { "plugin:window|current_monitor", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.current_monitor()); }> },
    { "plugin:window|primary_monitor", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.primary_monitor()); }> },
    { "plugin:window|available_monitors", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.available_monitors()); }> },
    { "plugin:window|monitor_from_point", kPointArgs, on_window<[](App&, Window& w, const Json& args) { return monitor_from_point(w, args); }> },
    { "plugin:window|title", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.title()); }> },
    { "plugin:window|get_all_windows", kWindowArgs, on_window<[](App& app, Window&, const Json&) -> CommandResult { return window_labels(app); }> },
    { "plugin:window|theme", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|activity_name", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|scene_identifier", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|cursor_position", kWindowArgs, on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|internal_toggle_maximize", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return toggle_maximize(w); }> },
    { "plugin:window|set_max_size", kMaxSizeArgs, on_window<[](App&, Window& w, const Json& args) { return set_max_size(w, args); }> },
    { "plugin:window|start_dragging", kWindowArgs, on_window<[](App&, Window& w, const Json&) { return as_json(w.start_dragging()); }> },
};

}

std::span<const Builtin> builtin_table()
{
    return kBuiltins;
}

CommandResult run_builtin(App& app, const std::string& command, const Invocation& invocation)
{
    auto entry = std::find_if(std::begin(kBuiltins), std::end(kBuiltins), [&](const Builtin& builtin) { return builtin.name == command; });
    if (entry != std::end(kBuiltins)) {
        if (auto shape = check_args(invocation.args, entry->args); !shape)
            return std::unexpected(shape.error());
        return entry->run(app, invocation);
    }
    std::string_view rest = std::string_view(command).substr(std::string_view("plugin:").size());
    if (rest.find('|') == std::string_view::npos)
        return fail(command_not_found_text(command));
    return fail(command + " is not available in this shell");
}

}
