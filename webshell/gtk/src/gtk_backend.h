#pragma once

#include "webshell/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace webshell::gtk {

class GtkApp;
class GtkTray;

// Holds a GObject reference and drops it when destroyed.
template<typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* object)
        : m_object(object)
    {
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    T* get() const { return m_object; }

private:
    T* m_object = nullptr;
};

class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
    GtkWindowImpl(GtkApp& app, const WindowSpec& spec);
    ~GtkWindowImpl() override;

    void create(WebKitWebContext* context);
    // Shows the window as its spec asks, after plugins had their say (for
    // example a restored size).
    void present_initially();
    GtkWidget* widget() const { return m_window; }

private:
    bool destroyed() const override;
    Result<bool> is_visible_impl() override;
    Status show_impl() override;
    Status hide_impl() override;
    Result<bool> is_minimized_impl() override;
    Status minimize_impl() override;
    Status unminimize_impl() override;
    Result<bool> is_maximized_impl() override;
    Status maximize_impl() override;
    Status unmaximize_impl() override;
    Result<bool> is_fullscreen_impl() override;
    Status set_fullscreen_impl(bool) override;
    Result<bool> is_focused_impl() override;
    Status set_focus_impl() override;
    Result<double> scale_factor_impl() override;
    Result<PhysicalSize> outer_size_impl() override;
    Result<PhysicalSize> inner_size_impl() override;
    Result<PhysicalPosition> outer_position_impl() override;
    Result<PhysicalPosition> inner_position_impl() override;
    Status set_size_impl(LogicalSize) override;
    Status set_position_impl(LogicalPosition) override;
    Status set_min_size_impl(std::optional<LogicalSize>) override;
    Status set_max_size_impl(std::optional<LogicalSize>) override;
    Status center_impl() override;
    Result<std::optional<Monitor>> current_monitor_impl() override;
    Result<std::optional<Monitor>> primary_monitor_impl() override;
    Result<std::vector<Monitor>> available_monitors_impl() override;
    Result<bool> is_always_on_top_impl() override;
    Status set_always_on_top_impl(bool) override;
    Status set_visible_on_all_workspaces_impl(bool) override;
    Result<bool> is_resizable_impl() override;
    Status set_resizable_impl(bool) override;
    Result<bool> is_decorated_impl() override;
    Result<std::string> title_impl() override;
    Status start_dragging_impl() override;
    Result<std::string> url_impl() override;
    Status load_url_impl(const std::string& url) override;
    Status eval_impl(const std::string& script) override;


    void apply_size_limits();
    bool handle_configure(GdkEventConfigure*);
    bool handle_delete();
    void handle_destroy();
    bool handle_window_state(GdkEventWindowState*);
    void handle_focus(bool in);
    void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
    void handle_load_changed(WebKitLoadEvent);
    GtkWidget* handle_create(WebKitNavigationAction*);
    bool handle_decide_policy(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    bool handle_edge_press(double x, double y, guint button, guint32 time);
    void handle_edge_motion(double x, double y);
    std::optional<GdkWindowEdge> edge_at(double x, double y) const;
    void deliver(WindowEvent event);
    int scale() const;

    GtkApp& m_app;
    WindowSpec m_spec;
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_webview = nullptr;
    GtkGesture* m_edge_press = nullptr;
    GtkEventController* m_edge_motion = nullptr;
    bool m_destroyed = false;
    GdkWindowState m_state = static_cast<GdkWindowState>(0);
    bool m_always_on_top = false;
    std::optional<PhysicalSize> m_last_size;
    std::optional<PhysicalPosition> m_last_position;
    // Geometry asked of the X server that it has not confirmed yet. Reads
    // answer with it, so that operations issued one after the other see
    // each other's effect, as on platforms that apply them at once.
    std::optional<LogicalSize> m_pending_size;
    std::optional<LogicalPosition> m_pending_position;
};

class GtkApp final : public App {
public:
    GtkApp(AppBuilder&& builder, int argc, char** argv);
    ~GtkApp() override;

    void dispatch(std::function<void()> task) override;
    bool on_main_thread() const override;
    std::shared_ptr<Window> get_window(std::string_view label) override;
    std::vector<std::shared_ptr<Window>> windows() override;
    Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec spec) override;
    std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
    Status exit(int code) override;
    void restart() override;
    Status open_external(const std::string& url) override;
    Result<int> run() override;

    // For windows and the scheme handler.
    void invoke_from_page(const std::shared_ptr<Window>& window, const std::string& page_url, const std::string& command, Json args, Reply reply)
    {
        handle_invoke(window, page_url, command, std::move(args), std::move(reply));
    }
    void window_event(const std::shared_ptr<Window>& window, WindowEvent& event) { deliver_window_event(window, event); }
    void page_changed(const std::string& label) { forget_listeners(label); }
    void serve_scheme_request(WebKitURISchemeRequest* request);
    std::string tray_icon_directory();

private:
    static gboolean drain_tasks(gpointer data);
    void stop_dispatching();

    std::thread::id m_main_thread;
    std::mutex m_tasks_mutex; // guards m_tasks, m_drain_pending and m_dispatch_stopped
    std::vector<std::function<void()>> m_tasks;
    bool m_drain_pending = false;
    bool m_dispatch_stopped = false;
    std::vector<std::string> m_argv;
    WebKitWebContext* m_context = nullptr;
    std::mutex m_windows_mutex; // guards m_windows
    std::vector<std::shared_ptr<GtkWindowImpl>> m_windows;
    std::vector<std::shared_ptr<GtkTray>> m_trays; // main thread only
    std::atomic<bool> m_loop_running { false };
    std::atomic<int> m_exit_code { 0 };
    std::string m_tray_dir;
};

}
