#pragma once

#include "webshell/app.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace webshell::gtk {

class GtkTray;
class GtkWindowImpl;

// The application on GTK: the main loop, the task queue that reaches it,
// the asset scheme and the windows and tray icons.
// Whether the machine has a GPU render node. Without one there is no GPU to
// accelerate with, and composited drawing would go through a software GL
// stack that costs tens of megabytes and paints no faster.
bool has_render_node();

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
    // Made at the first need of it, after the windows' first frames.
    WebKitWebContext* web_context();
    static constexpr guint kFirstFrameWaitMs = 300;
    void wait_for_first_frames(const std::vector<std::shared_ptr<GtkWindowImpl>>& windows);
    static gboolean drain_tasks(gpointer data);
    void stop_dispatching();

    std::thread::id m_main_thread;
    std::mutex m_tasks_mutex; // guards m_tasks, m_drain_pending and m_dispatch_stopped
    std::vector<std::function<void()>> m_tasks;
    bool m_drain_pending = false;
    bool m_dispatch_stopped = false;
    std::vector<std::string> m_argv;
    std::string m_program; // what `restart` runs
    WebKitWebContext* m_context = nullptr;
    std::mutex m_windows_mutex; // guards m_windows
    std::vector<std::shared_ptr<GtkWindowImpl>> m_windows;
    std::vector<std::shared_ptr<GtkTray>> m_trays; // main thread only
    std::atomic<bool> m_loop_running { false };
    std::atomic<int> m_exit_code { 0 };
    std::string m_tray_dir;
};

}
