#pragma once

#include "webshell/app.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webshell::sim {

class SimWindow;
class SimTrayIcon;

// A complete, deterministic, in-memory backend for tests.
//
// - Monitors are whatever the test sets (positions, sizes, scale factors).
// - Windows keep their state in memory and it follows the operations.
// - Every window and tray operation is recorded in order, as text such as
//   "main.set_size(365,700)" or "tray:vellmoor-main.set_tooltip(Vellmoor)".
// - A test can make any operation fail, once or always.
// - A test fires bridge calls, window events, tray events and menu clicks.
//
// It does not simulate a separate main thread: dispatched tasks run at once
// on the calling thread, and all state sits behind one lock, so operations
// from several threads are carried out one at a time in the order they
// arrive. It draws nothing and runs no script: scripts given to `eval` are
// recorded, and `load_url` only changes the reported URL.
class SimApp final : public App {
public:
    static std::shared_ptr<SimApp> build(AppBuilder&& builder);

    // Test controls.
    void set_monitors(std::vector<Monitor> monitors, std::size_t primary = 0);
    void fail_operation(std::string operation, std::string error_text, int times = -1);
    void clear_failures();
    std::vector<std::string> operations() const;
    void clear_operations();
    // When on, set_size/set_position and friends fire Resized/Moved events
    // through the window-event handler, as a real platform does.
    void set_emit_geometry_events(bool on);

    // Fires a bridge call as if the window's current page made it, and
    // waits for the answer (async commands included, up to a time limit).
    CommandResult invoke(std::string_view window_label, std::string_view command, Json args = Json::object());
    CommandResult invoke_from(std::string_view window_label, std::string_view page_url, std::string_view command, Json args = Json::object());
    void fire_window_event(std::string_view window_label, WindowEvent& event);
    void fire_window_event(std::string_view window_label, WindowEventKind kind);
    void fire_tray_event(std::string_view tray_id, const TrayEvent& event);
    void click_menu_item(std::string_view tray_id, std::string_view item_id);
    Result<AssetResponse> request_asset(std::string_view path) const { return serve_asset(path); }

    std::shared_ptr<SimWindow> sim_window(std::string_view label);
    std::shared_ptr<SimTrayIcon> sim_tray(std::string_view id);
    std::vector<std::string> tray_ids() const;

    std::optional<int> exit_code() const;
    int restart_count() const;
    std::vector<std::string> opened_urls() const;
    bool setup_ran() const;

    // App.
    void dispatch(std::function<void()> task) override;
    bool on_main_thread() const override { return true; }
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::shared_ptr<Window>> windows() override;
    Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec spec) override;
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
    Status exit(int code) override;
    void restart() override;
    Status open_external(const std::string& url) override;
    // Builds plugins, creates the windows and declared trays, runs setup and
    // returns; the sim has no event loop to run.
    Result<int> run() override;

    // Used by the sim's windows and trays.
    Status check(const std::string& operation);
    void record(std::string operation);
    std::recursive_mutex& lock() const { return m_mutex; }
    const std::vector<Monitor>& monitors() const { return m_monitors; }
    std::optional<Monitor> primary() const;
    bool emits_geometry_events() const { return m_emit_geometry_events; }
    void window_event(const std::shared_ptr<Window>& window, WindowEvent event);

private:
    explicit SimApp(AppBuilder&& builder);

    struct Failure {
        std::string text;
        int remaining; // negative: always
    };

    mutable std::recursive_mutex m_mutex; // guards everything below and all window/tray state
    std::vector<Monitor> m_monitors;
    std::size_t m_primary = 0;
    std::map<std::string, Failure, std::less<>> m_failures;
    std::vector<std::string> m_operations;
    std::vector<std::shared_ptr<SimWindow>> m_windows;
    std::vector<std::shared_ptr<SimTrayIcon>> m_trays;
    std::optional<int> m_exit_code;
    int m_restarts = 0;
    std::vector<std::string> m_opened;
    bool m_emit_geometry_events = false;
    bool m_setup_ran = false;
};

struct SimWindowState {
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool focused = false;
    bool always_on_top = false;
    bool on_all_workspaces = false;
    bool resizable = true;
    bool decorated = true;
    bool destroyed = false;
    bool dragging = false;
    std::string title;
    PhysicalPosition position;
    PhysicalSize size;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    std::string url;
    std::vector<std::string> scripts;
};

class SimWindow final : public Window, public std::enable_shared_from_this<SimWindow> {
public:
    SimWindow(SimApp& app, const WindowSpec& spec);

    SimWindowState snapshot() const;
    // Changes state directly, as the platform or the user would, without
    // recording an operation or firing an event.
    void modify(const std::function<void(SimWindowState&)>& change);

    const std::string& label() const override { return m_label; }
    Result<bool> is_visible() override;
    Status show() override;
    Status hide() override;
    Result<bool> is_minimized() override;
    Status minimize() override;
    Status unminimize() override;
    Result<bool> is_maximized() override;
    Status maximize() override;
    Status unmaximize() override;
    Result<bool> is_fullscreen() override;
    Status set_fullscreen(bool) override;
    Result<bool> is_focused() override;
    Status set_focus() override;
    Result<double> scale_factor() override;
    Result<PhysicalSize> outer_size() override;
    Result<PhysicalSize> inner_size() override;
    Result<PhysicalPosition> outer_position() override;
    Result<PhysicalPosition> inner_position() override;
    Status set_size(LogicalSize) override;
    Status set_position(LogicalPosition) override;
    Status set_min_size(std::optional<LogicalSize>) override;
    Status set_max_size(std::optional<LogicalSize>) override;
    Status center() override;
    Result<std::optional<Monitor>> current_monitor() override;
    Result<std::optional<Monitor>> primary_monitor() override;
    Result<std::vector<Monitor>> available_monitors() override;
    Result<bool> is_always_on_top() override;
    Status set_always_on_top(bool) override;
    Status set_visible_on_all_workspaces(bool) override;
    Result<bool> is_resizable() override;
    Status set_resizable(bool) override;
    Result<bool> is_decorated() override;
    Result<std::string> title() override;
    Status start_dragging() override;
    Result<std::string> url() override;
    Status load_url(const std::string& url) override;
    Status eval(const std::string& script) override;

private:
    Status begin(const std::string& operation);
    std::optional<Monitor> monitor_at_centre() const;
    double current_scale() const;
    PhysicalSize clamp_to_limits(PhysicalSize size, double scale) const;
    void geometry_changed(bool resized, bool moved);

    SimApp& m_app;
    std::string m_label;
    SimWindowState m_state;
    std::optional<std::pair<PhysicalPosition, PhysicalSize>> m_restore_geometry;
};

struct SimTrayState {
    std::optional<Image> icon;
    std::string tooltip;
    std::optional<Menu> menu;
    bool visible = true;
    bool icon_as_template = false;
    bool show_menu_on_left_click = true;
};

class SimTrayIcon final : public TrayIcon {
public:
    SimTrayIcon(SimApp& app, TrayIconSpec spec);

    SimTrayState snapshot() const;
    const TrayIconSpec& spec() const { return m_spec; }

    const std::string& id() const override { return m_spec.id; }
    Status set_icon(const Image&) override;
    Status set_tooltip(const std::string&) override;
    Status set_menu(const Menu&) override;
    Status set_visible(bool) override;

private:
    Status begin(const std::string& operation);

    SimApp& m_app;
    TrayIconSpec m_spec;
    SimTrayState m_state;
};

}
