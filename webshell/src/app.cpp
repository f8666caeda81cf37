/*
 * Collects an application's declaration through chained AppBuilder calls and lets App, which takes
 * that declaration by move, act on it. App runs plugin build hooks and tray creation at start,
 * passes new windows and window events to plugins and the event handler, and sends page
 * invocations either to the built-ins, behind the permission check, or to the command registry. A
 * mutex-guarded map from window label to event names decides which windows emit and emit_to reach.
 */
#include "webshell/app.h"

#include "builtins.h"

namespace webshell {

AppBuilder& AppBuilder::info(AppInfo info)
{
    // Replaces any earlier info, while windows, trays and plugins accumulate in call order.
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
    // A repeated name replaces the earlier command; a name registered both sync and async runs the
    // sync one, since the registry looks there first.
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

AppBuilder& AppBuilder::spawner(Spawner& spawner)
{
    // Only the address is kept, so the spawner must outlive every use of App::spawner.
    m_declared.spawner = &spawner;
    return *this;
}

App::App(AppBuilder&& builder)
    : m_declared(std::move(builder.m_declared))
{
}

Spawner& App::spawner() const
{
    // Without a declared spawner this ends in panic instead of returning an error.
    if (!m_declared.spawner)
        panic("no spawner declared for the application's threads");
    return *m_declared.spawner;
}

// Runs build hooks in declaration order, skipping plugins without one: the first failure stops
// with its text prefixed, e.g. plugin "db" failing with "locked" gives "plugin db: locked";
// EndProcess stops before later plugins and before any tray; trays are made only once every plugin
// has continued.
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
        // The created tray itself is not kept here; the first failure stops the remaining trays.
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
        // With no permission check declared, every built-in is refused; the check sees the label
        // as empty when there is no calling window.
        bool allowed = m_declared.permissions && m_declared.permissions(command, invocation.origin, label, page_url);
        if (!allowed) {
            reply(fail(command_not_allowed_text(command)));
            return;
        }
        reply(run_builtin(*this, command, invocation));
        return;
    }

    // On false the registry has left reply untouched, so this is still the only reply.
    if (!m_declared.commands.run(command, *this, std::move(invocation), reply))
        reply(fail(command_not_found_text(command)));
}

void App::emit(std::string_view event, const Json& payload)
{
    // The mutex covers only the map scan; scripts run after it is released, and labels for which
    // get_window finds nothing are skipped.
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

void App::add_listener(std::string_view window_label, std::string event)
{
    std::lock_guard lock(m_listeners_mutex);
    auto it = m_listeners.find(window_label);
    if (it == m_listeners.end())
        it = m_listeners.emplace(std::string(window_label), std::set<std::string> {}).first;
    it->second.insert(std::move(event));
}

void App::remove_listener(std::string_view window_label, std::string_view event)
{
    std::lock_guard lock(m_listeners_mutex);
    // Unknown windows or events are ignored; an emptied set stays in the map until
    // forget_listeners.
    if (auto it = m_listeners.find(window_label); it != m_listeners.end())
        if (auto found = it->second.find(std::string(event)); found != it->second.end())
            it->second.erase(found);
}

void App::forget_listeners(std::string_view window_label)
{
    std::lock_guard lock(m_listeners_mutex);
    if (auto it = m_listeners.find(window_label); it != m_listeners.end())
        m_listeners.erase(it);
}

}
