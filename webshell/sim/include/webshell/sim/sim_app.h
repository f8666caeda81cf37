#pragma once

#include "webshell/app.h"
#include "webshell/sim/sim_tray_icon.h"
#include "webshell/sim/sim_window.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webshell::sim {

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
// recorded, and `load_url` only changes the reported URL. It starts no
// threads of its own; a test declares a `SimSpawner` (sim_spawner.h) to
// decide when the application's threads run.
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

}
