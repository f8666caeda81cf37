#include "webshell/sim/sim_app.h"

#include <chrono>
#include <future>
#include <mutex>

namespace webshell::sim {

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

void SimApp::open_tray_menu(std::string_view tray_id)
{
    auto tray = sim_tray(tray_id);
    if (tray && tray->spec().on_menu_opened)
        tray->spec().on_menu_opened();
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
    for (const auto& spec : take_window_specs()) {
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

}
