#pragma once

#include "bridge_channel.h"
#include "committed_page.h"
#include "edge_resize.h"
#include "gref.h"
#include "webshell/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace webshell::gtk {

class GtkApp;

// A window: a GTK toplevel that holds one WebKit webview.
class GtkWindowImpl final : public Window, public std::enable_shared_from_this<GtkWindowImpl> {
public:
    GtkWindowImpl(GtkApp& app, WindowSpec spec);
    ~GtkWindowImpl() override;

    // The toplevel alone, which paints its background (and placeholder)
    // itself until a page covers it.
    void create();
    // Shows the window as its spec asks, after plugins had their say (for
    // example a restored size).
    void present_initially();
    // Whether the window is shown and has not painted a frame yet.
    bool shown_unpainted() const;
    // The webview, loading the window's start page.
    void attach_page(WebKitWebContext* context);
    GtkWidget* widget() const { return m_window; }
    GtkApp& app() const { return m_app; }
    // The URI of the document the webview has committed, or empty before
    // the first commit; not the URI of a load still in flight.
    std::string page_url() const;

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
    void apply_icons();
    bool handle_configure(GdkEventConfigure*);
    bool handle_delete();
    void handle_destroy();
    bool handle_window_state(GdkEventWindowState*);
    void handle_focus(bool in);
    void handle_draw(cairo_t*);
    void handle_draw_over(cairo_t*);
    void watch_first_paint();
    void drop_placeholder();
    void handle_load_changed(WebKitLoadEvent);
    void handle_uri_changed();
    void handle_permission_request(WebKitPermissionRequest*);
    GtkWidget* handle_create(WebKitNavigationAction*);
    bool handle_decide_policy(WebKitPolicyDecision*, WebKitPolicyDecisionType);
    void deliver(WindowEvent event);
    int scale() const;

    GtkApp& m_app;
    WindowSpec m_spec;
    // Owned by GTK's list of toplevels; both are null once destroyed.
    GtkWidget* m_window = nullptr;
    WebKitWebView* m_webview = nullptr;
    std::unique_ptr<BridgeChannel> m_bridge;
    std::unique_ptr<EdgeResize> m_edge_resize;
    bool m_destroyed = false;
    bool m_painted = false;
    // Painted over the webview until its first page says it has painted
    // (or a second document commits, whichever comes first).
    bool m_placeholder_up = false;
    GRef<GdkPixbuf> m_placeholder_icon;
    GRef<WebKitUserScript> m_paint_script;
    int m_commits = 0;
    CommittedPage m_page;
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

}
