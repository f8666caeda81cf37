/*
 * Implements the built-in "plugin:" commands as a table of names and handlers that run_builtin
 * searches. Small templates adapt each handler to the common (App, Invocation) signature:
 * on_window picks the target window, on_event checks the event name, on_args passes only the
 * arguments, and constant and null_value return fixed values. Results of Window queries go through
 * as_json, which wraps plain values directly and turns sizes, positions and monitors into objects
 * with width/height, x/y and camelCase keys via to_json.
 */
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
    // A monitor without a name gets null; the work area is nested as {position, size}.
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
    // Each monitor becomes one entry, in list order.
    for (const auto& monitor : monitors)
        list.push_back(to_json(monitor));
    return list;
}

// Turns a Window result into a command result: errors pass through unchanged, bool, double and
// string become JSON directly, and any other type needs a to_json overload above.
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

// A successful Status replies null.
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

// Reads a logical size from the shapes pages use: {width, height}, or the
// same under "size" or "value"; null clears.
Result<std::optional<LogicalSize>> logical_size_arg(const Json& args)
{
    // The last of "size" and "value" present wins, as in the argument check; without either the
    // whole object is the size.
    const Json* value = &args;
    for (const char* key : { "size", "value" })
        if (args.is_object() && args.contains(key))
            value = &args[key];
    // Null, directly or under either key, clears the size as an empty optional.
    if (value->is_null())
        return std::optional<LogicalSize> {};
    if (value->is_object() && value->contains("Logical"))
        value = &(*value)["Logical"];
    if (!value->is_object() || !(*value)["width"].is_number() || !(*value)["height"].is_number())
        return fail("expected a size with numeric width and height");
    double width = (*value)["width"].get<double>();
    double height = (*value)["height"].get<double>();
    // Same range as the argument check: 0 to 1e6 on each side.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0 || width > 1e6 || height > 1e6)
        return fail("size out of range");
    // The cast drops fractions: a width of 800.7 becomes 800.
    return std::optional<LogicalSize>(LogicalSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) });
}

CommandResult monitor_from_point(Window& window, const Json& args)
{
    // Missing coordinates default to 0.
    double x = args.value("x", 0.0);
    double y = args.value("y", 0.0);
    auto monitors = window.available_monitors();
    if (!monitors)
        return std::unexpected(monitors.error());
    for (const auto& m : *monitors) {
        // Left and top edges are inside, right and bottom outside: a 1920x1080 monitor at (0, 0)
        // holds x = 1919 but not x = 1920. The first matching monitor in the list wins, and no
        // match gives null.
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + static_cast<double>(m.size.width)
            && y < m.position.y + static_cast<double>(m.size.height))
            return to_json(m);
    }
    return Json(nullptr);
}

CommandResult toggle_maximize(Window& window)
{
    // A non-resizable window is left as it is and null returned; if the resizable query itself
    // fails, the toggle still goes ahead.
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
    auto size = logical_size_arg(args);
    if (!size)
        return std::unexpected(size.error());
    return as_json(window.set_max_size(*size));
}

// The window built-ins act on the calling window, or on the one named by
// a "label" argument.
template<auto body>
CommandResult on_window(App& app, const Invocation& invocation)
{
    std::shared_ptr<Window> window = invocation.window;
    // A string label overrides the calling window, so if get_window finds nothing the call fails
    // even when a calling window exists; a label of any other type is ignored.
    if (invocation.args.is_object() && invocation.args.contains("label") && invocation.args["label"].is_string())
        window = app.get_window(invocation.args["label"].get<std::string>());
    if (!window)
        return fail("window not found");
    // body is a compile-time callable, so each table entry is a distinct function with the common
    // signature.
    return body(app, *window, invocation.args);
}

// The event built-ins all take a non-empty event name.
Result<std::string> event_arg(const Json& args)
{
    // Example: {event: ""} and {event: 3} both fail, as do a missing event and non-object
    // arguments.
    if (!args.is_object() || !args.contains("event") || !args["event"].is_string() || args["event"].get<std::string>().empty())
        return fail("expected a non-empty event name");
    return args["event"].get<std::string>();
}

Json payload_arg(const Json& args)
{
    // A missing payload is delivered as null.
    return args.is_object() && args.contains("payload") ? args["payload"] : Json(nullptr);
}

template<auto body>
CommandResult on_event(App& app, const Invocation& invocation)
{
    // A bad event name returns its error before the body runs.
    auto event = event_arg(invocation.args);
    if (!event)
        return std::unexpected(event.error());
    return body(app, invocation, *event);
}

CommandResult listen(App& app, const Invocation& invocation, const std::string& event)
{
    // Listeners are kept per window label, so a call with no calling window cannot register one.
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
    // Reaches every window that listens for the event, the caller included if it listens.
    app.emit(event, payload_arg(invocation.args));
    return Json(nullptr);
}

CommandResult emit_to(App& app, const Invocation& invocation, const std::string& event)
{
    const Json& args = invocation.args;
    // event_arg has already required an object, so these lookups act on one; a target not
    // listening for the event gets nothing and the call still succeeds.
    if (!args.contains("target") || !args["target"].is_string())
        return fail("expected a target window label");
    app.emit_to(args["target"].get<std::string>(), event, payload_arg(args));
    return Json(nullptr);
}

// The handler is a template argument of function pointer type, so each path built-in becomes its
// own plain function.
template<CommandResult (*body)(const Json&)>
CommandResult on_args(App&, const Invocation& invocation)
{
    return body(invocation.args);
}

template<auto value>
CommandResult constant(App&, const Invocation&)
{
    // constant<false> yields the JSON boolean false.
    return Json(value);
}

CommandResult null_value(App&, const Invocation&)
{
    return Json(nullptr);
}

// Each entry is one built-in; room is left here for the rules on its
// arguments.
const Builtin kBuiltins[] = {
    // Application facts.
    { "plugin:app|name", [](App& app, const Invocation&) -> CommandResult { return Json(app.info().name); } },
    { "plugin:app|version", [](App& app, const Invocation&) -> CommandResult { return Json(app.info().version); } },
    { "plugin:app|identifier", [](App& app, const Invocation&) -> CommandResult { return Json(app.info().identifier); } },
    { "plugin:app|shell_version", [](App&, const Invocation&) -> CommandResult { return Json(WEBSHELL_VERSION); } },
    { "plugin:app|supports_multiple_windows", constant<false> },
    { "plugin:app|bundle_type", null_value },
    { "plugin:app|register_listener", null_value },
    { "plugin:app|remove_listener", null_value },

    // Shell events.
    { "plugin:event|listen", on_event<listen> },
    { "plugin:event|unlisten", on_event<unlisten> },
    { "plugin:event|emit", on_event<emit> },
    { "plugin:event|emit_to", on_event<emit_to> },

    // Path arithmetic.
    { "plugin:path|join", on_args<path_join> },
    { "plugin:path|resolve", on_args<path_resolve> },
    { "plugin:path|normalize", on_args<path_normalize> },
    { "plugin:path|is_absolute", on_args<path_is_absolute> },
    { "plugin:path|dirname", on_args<path_dirname> },
    { "plugin:path|extname", on_args<path_extname> },
    { "plugin:path|basename", on_args<path_basename> },

    // The webview of the calling window.
    { "plugin:webview|get_all_webviews", [](App& app, const Invocation&) -> CommandResult { return window_labels(app); } },
    { "plugin:webview|webview_size",
        [](App&, const Invocation& invocation) -> CommandResult {
            // Without a calling window there is nothing to measure; the size reported is the
            // window's inner size.
            if (!invocation.window)
                return fail("plugin:webview|webview_size is not available in this shell");
            return as_json(invocation.window->inner_size());
        } },
    { "plugin:webview|webview_position",
        [](App&, const Invocation& invocation) -> CommandResult {
            if (!invocation.window)
                return fail("plugin:webview|webview_position is not available in this shell");
            // The position is reported as the origin for every window.
            return Json { { "x", 0 }, { "y", 0 } };
        } },

    // Windows.
    { "plugin:window|is_maximized", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_maximized()); }> },
    { "plugin:window|is_minimized", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_minimized()); }> },
    { "plugin:window|is_fullscreen", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_fullscreen()); }> },
    { "plugin:window|is_focused", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_focused()); }> },
    { "plugin:window|is_visible", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_visible()); }> },
    { "plugin:window|is_resizable", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_resizable()); }> },
    { "plugin:window|is_decorated", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_decorated()); }> },
    { "plugin:window|is_always_on_top", on_window<[](App&, Window& w, const Json&) { return as_json(w.is_always_on_top()); }> },
    { "plugin:window|is_closable", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_minimizable", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_maximizable", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|is_enabled", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(true); }> },
    { "plugin:window|scale_factor", on_window<[](App&, Window& w, const Json&) { return as_json(w.scale_factor()); }> },
    { "plugin:window|outer_size", on_window<[](App&, Window& w, const Json&) { return as_json(w.outer_size()); }> },
    { "plugin:window|inner_size", on_window<[](App&, Window& w, const Json&) { return as_json(w.inner_size()); }> },
    { "plugin:window|outer_position", on_window<[](App&, Window& w, const Json&) { return as_json(w.outer_position()); }> },
    { "plugin:window|inner_position", on_window<[](App&, Window& w, const Json&) { return as_json(w.inner_position()); }> },
    { "plugin:window|current_monitor", on_window<[](App&, Window& w, const Json&) { return as_json(w.current_monitor()); }> },
    { "plugin:window|primary_monitor", on_window<[](App&, Window& w, const Json&) { return as_json(w.primary_monitor()); }> },
    { "plugin:window|available_monitors", on_window<[](App&, Window& w, const Json&) { return as_json(w.available_monitors()); }> },
    { "plugin:window|monitor_from_point", on_window<[](App&, Window& w, const Json& args) { return monitor_from_point(w, args); }> },
    { "plugin:window|title", on_window<[](App&, Window& w, const Json&) { return as_json(w.title()); }> },
    { "plugin:window|get_all_windows", on_window<[](App& app, Window&, const Json&) -> CommandResult { return window_labels(app); }> },
    { "plugin:window|theme", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|activity_name", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|scene_identifier", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|cursor_position", on_window<[](App&, Window&, const Json&) -> CommandResult { return Json(nullptr); }> },
    { "plugin:window|internal_toggle_maximize", on_window<[](App&, Window& w, const Json&) { return toggle_maximize(w); }> },
    { "plugin:window|set_max_size", on_window<[](App&, Window& w, const Json& args) { return set_max_size(w, args); }> },
    { "plugin:window|start_dragging", on_window<[](App&, Window& w, const Json&) { return as_json(w.start_dragging()); }> },
};

}

// Finds the built-in by exact name in a linear scan of the table, in table order.
CommandResult run_builtin(App& app, const std::string& command, const Invocation& invocation)
{
    auto entry = std::find_if(std::begin(kBuiltins), std::end(kBuiltins), [&](const Builtin& builtin) { return builtin.name == command; });
    if (entry != std::end(kBuiltins))
        return entry->run(app, invocation);
    // Example: "plugin:foo" has no '|' after the prefix and is not found, while "plugin:foo|bar"
    // gets the not-available text. The substring assumes the name begins with "plugin:", as
    // handle_invoke checks before calling.
    std::string_view rest = std::string_view(command).substr(std::string_view("plugin:").size());
    if (rest.find('|') == std::string_view::npos)
        return fail(command_not_found_text(command));
    return fail(command + " is not available in this shell");
}

}
