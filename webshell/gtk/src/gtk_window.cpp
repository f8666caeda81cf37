#include "gtk_window.h"

#include "gtk_app.h"
#include "placeholder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace webshell::gtk {

namespace {

constexpr std::uint32_t kLargestSide = 1u << 20;

PhysicalSize physical_size(int width, int height, int scale)
{
    return { static_cast<std::uint32_t>(std::max(0, width) * scale), static_cast<std::uint32_t>(std::max(0, height) * scale) };
}

PhysicalPosition physical_position(int x, int y, int scale)
{
    return { x * scale, y * scale };
}

Monitor to_monitor(GdkMonitor* monitor)
{
    GdkRectangle geometry {};
    GdkRectangle workarea {};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    int scale = gdk_monitor_get_scale_factor(monitor);
    Monitor result;
    if (const char* model = gdk_monitor_get_model(monitor))
        result.name = model;
    result.size = physical_size(geometry.width, geometry.height, scale);
    result.position = physical_position(geometry.x, geometry.y, scale);
    result.work_area = { physical_position(workarea.x, workarea.y, scale), physical_size(workarea.width, workarea.height, scale) };
    result.scale_factor = scale;
    return result;
}

// The pages the shell shows draw no 3D and stream no media; what they do
// not use is not loaded. Plain media elements stay on: the Security page
// plays an event's recorded audio. The back-forward cache would keep the
// splash page alive behind the console.
void apply_lean_settings(WebKitSettings* settings)
{
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (!has_render_node())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The page reports, from a script world of its own, the frame after the
// first one it rendered: by then that first one has reached the window.
constexpr const char* kPaintWorld = "webshell-first-paint";
constexpr const char* kPaintHandler = "painted";
constexpr const char* kPaintScript = "requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.painted.postMessage(0)));";
// A frame's time for the window to show what the page sent before it said so.
constexpr guint kPaintSettleMs = 32;

// The placeholder shows the window's icon at this side: the smallest icon at
// least this large, else the largest there is.
constexpr int kPlaceholderIconSide = 22;

bool better_placeholder_icon(GdkPixbuf* candidate, GdkPixbuf* chosen)
{
    if (!chosen)
        return true;
    int side = gdk_pixbuf_get_width(candidate);
    int chosen_side = gdk_pixbuf_get_width(chosen);
    if (chosen_side < kPlaceholderIconSide)
        return side > chosen_side;
    return side >= kPlaceholderIconSide && side < chosen_side;
}

bool opens_externally(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("mailto:");
}

}

GtkWindowImpl::GtkWindowImpl(GtkApp& app, WindowSpec spec)
    : Window(app, spec.label, spec.min_size, spec.max_size)
    , m_app(app)
    , m_spec(std::move(spec))
    , m_always_on_top(m_spec.always_on_top)
{
}

bool GtkWindowImpl::destroyed() const
{
    return m_destroyed || !m_window;
}

std::string GtkWindowImpl::page_url() const
{
    return m_page.url();
}

GtkWindowImpl::~GtkWindowImpl()
{
    // The webview may keep the content manager for a while yet.
    if (m_bridge)
        g_signal_handlers_disconnect_by_data(m_bridge->content_manager(), this);
}

void GtkWindowImpl::create()
{
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, m_spec.title.c_str());
    apply_icons();
    gtk_window_set_decorated(window, m_spec.decorations);
    gtk_window_set_resizable(window, m_spec.resizable);
    LogicalSize size = clamp_size(m_spec.size);
    gtk_window_set_default_size(window, static_cast<int>(size.width), static_cast<int>(size.height));
    gtk_window_set_keep_above(window, m_spec.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, m_spec.skip_taskbar);
    if (m_spec.visible_on_all_workspaces)
        gtk_window_stick(window);
    if (m_spec.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    apply_size_limits();

    if (m_spec.background_rgb) {
        // The window paints its background itself, from its first frame;
        // without a page yet, GTK's theme would paint it white.
        gtk_widget_set_app_paintable(m_window, TRUE);
        m_placeholder_up = m_spec.placeholder.has_value();
    }
    g_signal_connect(m_window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
        static_cast<GtkWindowImpl*>(self)->handle_draw(cr);
        return FALSE;
    }), this);
    // Over the page, which paints the web engine's first frames before the
    // document's own.
    g_signal_connect_after(m_window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
        static_cast<GtkWindowImpl*>(self)->handle_draw_over(cr);
        return FALSE;
    }), this);

    g_signal_connect(m_window, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) -> gboolean {
        return static_cast<GtkWindowImpl*>(self)->handle_configure(event);
    }), this);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        return static_cast<GtkWindowImpl*>(self)->handle_delete();
    }), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
        static_cast<GtkWindowImpl*>(self)->handle_destroy();
    }), this);
    g_signal_connect(m_window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) -> gboolean {
        return static_cast<GtkWindowImpl*>(self)->handle_window_state(event);
    }), this);
    g_signal_connect(m_window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        static_cast<GtkWindowImpl*>(self)->handle_focus(true);
        return FALSE;
    }), this);
    g_signal_connect(m_window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
        static_cast<GtkWindowImpl*>(self)->handle_focus(false);
        return FALSE;
    }), this);

    m_edge_resize = std::make_unique<EdgeResize>(m_window);
}

bool GtkWindowImpl::shown_unpainted() const
{
    return m_window && gtk_widget_get_visible(m_window) && !m_painted;
}

void GtkWindowImpl::attach_page(WebKitWebContext* context)
{
    if (!m_window || m_webview)
        return;
    m_bridge = std::make_unique<BridgeChannel>(*this);
    m_webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", m_bridge->content_manager(), nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(m_webview);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    apply_lean_settings(settings);
    if (m_spec.background_rgb) {
        auto c = channels_of(*m_spec.background_rgb);
        GdkRGBA colour { c.red, c.green, c.blue, 1.0 };
        webkit_web_view_set_background_color(m_webview, &colour);
    }
    if (m_placeholder_up)
        watch_first_paint();

    g_signal_connect(m_webview, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
        static_cast<GtkWindowImpl*>(self)->handle_load_changed(event);
    }), this);
    g_signal_connect(m_webview, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer self) -> gboolean {
        static_cast<GtkWindowImpl*>(self)->handle_permission_request(request);
        return TRUE;
    }), this);
    g_signal_connect(m_webview, "notify::uri", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
        static_cast<GtkWindowImpl*>(self)->handle_uri_changed();
    }), this);
    g_signal_connect(m_webview, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
        return static_cast<GtkWindowImpl*>(self)->handle_create(action);
    }), this);
    g_signal_connect(m_webview, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self) -> gboolean {
        return static_cast<GtkWindowImpl*>(self)->handle_decide_policy(decision, type);
    }), this);

    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_webview));
    webkit_web_view_load_uri(m_webview, m_spec.url.c_str());
    gtk_widget_show(GTK_WIDGET(m_webview));
}

void GtkWindowImpl::handle_draw(cairo_t* cr)
{
    m_painted = true;
    if (!m_spec.background_rgb)
        return;
    set_source_rgb(cr, *m_spec.background_rgb);
    cairo_paint(cr);
}

void GtkWindowImpl::handle_draw_over(cairo_t* cr)
{
    if (!m_placeholder_up)
        return;
    int width = gtk_widget_get_allocated_width(m_window);
    int height = gtk_widget_get_allocated_height(m_window);
    paint_placeholder(cr, width, height, *m_spec.background_rgb, *m_spec.placeholder, m_placeholder_icon.get());
}

void GtkWindowImpl::watch_first_paint()
{
    WebKitUserContentManager* content = m_bridge->content_manager();
    m_paint_script = GRef<WebKitUserScript>::adopt(webkit_user_script_new_for_world(
        kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kPaintWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, m_paint_script.get());
    webkit_user_content_manager_register_script_message_handler_in_world(content, kPaintHandler, kPaintWorld);
    g_signal_connect(content, "script-message-received::painted", G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer self) {
        // The window may be gone when the time is up; the timer holds a
        // weak handle.
        auto* weak = new std::weak_ptr<GtkWindowImpl>(static_cast<GtkWindowImpl*>(self)->weak_from_this());
        g_timeout_add_full(G_PRIORITY_DEFAULT, kPaintSettleMs, +[](gpointer data) -> gboolean {
            if (auto window = static_cast<std::weak_ptr<GtkWindowImpl>*>(data)->lock())
                window->drop_placeholder();
            return G_SOURCE_REMOVE;
        }, weak, [](gpointer data) { delete static_cast<std::weak_ptr<GtkWindowImpl>*>(data); });
    }), this);
}

void GtkWindowImpl::drop_placeholder()
{
    if (!m_placeholder_up)
        return;
    m_placeholder_up = false;
    m_placeholder_icon = {};
    if (m_bridge && m_paint_script) {
        webkit_user_content_manager_remove_script(m_bridge->content_manager(), m_paint_script.get());
        g_signal_handlers_disconnect_by_data(m_bridge->content_manager(), this);
    }
    m_paint_script = {};
    if (m_window)
        gtk_widget_queue_draw(m_window);
}

void GtkWindowImpl::present_initially()
{
    GtkWindow* window = GTK_WINDOW(m_window);
    if (m_spec.maximized)
        gtk_window_maximize(window);
    if (m_spec.fullscreen)
        gtk_window_fullscreen(window);
    if (m_spec.visible)
        gtk_widget_show(m_window);
    if (m_spec.visible && m_spec.focused)
        gtk_window_present(window);
}

void GtkWindowImpl::apply_icons()
{
    // The pixbufs copy the pixels, so the list owns everything it holds.
    GList* list = nullptr;
    GdkPixbuf* for_placeholder = nullptr;
    for (const auto& icon : m_spec.icons) {
        if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
            continue;
        auto* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height));
        if (!pixbuf)
            continue;
        int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        for (std::uint32_t row = 0; row < icon.height; ++row)
            std::copy_n(icon.rgba.data() + static_cast<std::size_t>(row) * icon.width * 4, icon.width * 4, pixels + static_cast<std::size_t>(row) * stride);
        list = g_list_append(list, pixbuf);
        if (better_placeholder_icon(pixbuf, for_placeholder))
            for_placeholder = pixbuf;
    }
    if (list)
        gtk_window_set_icon_list(GTK_WINDOW(m_window), list);
    if (m_spec.placeholder && for_placeholder)
        m_placeholder_icon = GRef<GdkPixbuf>::ref(for_placeholder);
    g_list_free_full(list, g_object_unref);
    // The window holds its pixbufs; the decoded pixels (a megabyte and more
    // at the largest size) are not needed again.
    std::vector<Image>().swap(m_spec.icons);
}

int GtkWindowImpl::scale() const
{
    return m_window ? std::max(1, gtk_widget_get_scale_factor(m_window)) : 1;
}

void GtkWindowImpl::apply_size_limits()
{
    GdkGeometry geometry {};
    int hints = 0;
    if (auto min = min_size()) {
        geometry.min_width = static_cast<int>(min->width);
        geometry.min_height = static_cast<int>(min->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (auto max = max_size()) {
        geometry.max_width = static_cast<int>(max->width);
        geometry.max_height = static_cast<int>(max->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(m_window), nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

void GtkWindowImpl::deliver(WindowEvent event)
{
    auto self = shared_from_this();
    m_app.window_event(self, event);
}

bool GtkWindowImpl::handle_configure(GdkEventConfigure* event)
{
    int s = scale();
    PhysicalSize size = physical_size(event->width, event->height, s);
    PhysicalPosition position = physical_position(event->x, event->y, s);
    m_pending_size.reset();
    m_pending_position.reset();
    bool resized = m_last_size && *m_last_size != size;
    bool moved = m_last_position && *m_last_position != position;
    m_last_size = size;
    m_last_position = position;
    if (resized)
        deliver({ WindowEventKind::Resized, size, position });
    if (moved)
        deliver({ WindowEventKind::Moved, size, position });
    return FALSE;
}

bool GtkWindowImpl::handle_delete()
{
    auto self = shared_from_this();
    WindowEvent request { WindowEventKind::CloseRequested, {}, {} };
    m_app.window_event(self, request);
    return request.close_prevented;
}

void GtkWindowImpl::handle_destroy()
{
    m_destroyed = true;
    m_edge_resize.reset();
    m_window = nullptr;
    m_webview = nullptr;
    deliver({ WindowEventKind::Destroyed, {}, {} });
}

bool GtkWindowImpl::handle_window_state(GdkEventWindowState* event)
{
    m_state = event->new_window_state;
    if (event->changed_mask & GDK_WINDOW_STATE_ABOVE)
        m_always_on_top = (event->new_window_state & GDK_WINDOW_STATE_ABOVE) != 0;
    return FALSE;
}

void GtkWindowImpl::handle_focus(bool in)
{
    deliver({ in ? WindowEventKind::Focused : WindowEventKind::Unfocused, {}, {} });
}

void GtkWindowImpl::handle_load_changed(WebKitLoadEvent event)
{
    const char* uri = webkit_web_view_get_uri(m_webview);
    std::string_view reported = uri ? uri : "";
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        m_page.on_load_event(CommittedPage::LoadEvent::Started, reported);
        break;
    case WEBKIT_LOAD_REDIRECTED:
        m_page.on_load_event(CommittedPage::LoadEvent::Redirected, reported);
        break;
    case WEBKIT_LOAD_COMMITTED:
        m_page.on_load_event(CommittedPage::LoadEvent::Committed, reported);
        if (++m_commits > 1)
            drop_placeholder();
        // A new document has none of the old one's event listeners.
        m_app.page_changed(label());
        break;
    case WEBKIT_LOAD_FINISHED:
        m_page.on_load_event(CommittedPage::LoadEvent::Finished, reported);
        break;
    }
}

void GtkWindowImpl::handle_uri_changed()
{
    if (!m_webview)
        return;
    const char* uri = webkit_web_view_get_uri(m_webview);
    m_page.on_url_changed(uri ? uri : "");
}

void GtkWindowImpl::handle_permission_request(WebKitPermissionRequest* request)
{
    WebFeature feature = WebFeature::Other;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        feature = WebFeature::Notifications;
    } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        feature = WebFeature::Geolocation;
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // A request for both is granted only if both are.
        bool video = webkit_user_media_permission_is_for_video_device(media);
        bool audio = webkit_user_media_permission_is_for_audio_device(media);
        bool allowed = (video || audio) && (!video || m_app.allows_web_feature(WebFeature::Camera, page_url()))
            && (!audio || m_app.allows_web_feature(WebFeature::Microphone, page_url()));
        if (allowed)
            webkit_permission_request_allow(request);
        else
            webkit_permission_request_deny(request);
        return;
    }
    if (m_app.allows_web_feature(feature, page_url()))
        webkit_permission_request_allow(request);
    else
        webkit_permission_request_deny(request);
}

GtkWidget* GtkWindowImpl::handle_create(WebKitNavigationAction* action)
{
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr) {
        std::string url = uri;
        if (opens_externally(url))
            (void)m_app.open_external(url);
    }
    return nullptr;
}

bool GtkWindowImpl::handle_decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return false;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    handle_create(action);
    webkit_policy_decision_ignore(decision);
    return true;
}

Result<bool> GtkWindowImpl::is_visible_impl()
{
    return gtk_widget_get_visible(m_window) != FALSE;
}

Status GtkWindowImpl::show_impl()
{
    gtk_widget_show(m_window);
    return {};
}

Status GtkWindowImpl::hide_impl()
{
    gtk_widget_hide(m_window);
    return {};
}

Result<bool> GtkWindowImpl::is_minimized_impl()
{
    return (m_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Status GtkWindowImpl::minimize_impl()
{
    gtk_window_iconify(GTK_WINDOW(m_window));
    return {};
}

Status GtkWindowImpl::unminimize_impl()
{
    gtk_window_deiconify(GTK_WINDOW(m_window));
    return {};
}

Result<bool> GtkWindowImpl::is_maximized_impl()
{
    return gtk_window_is_maximized(GTK_WINDOW(m_window)) != FALSE;
}

Status GtkWindowImpl::maximize_impl()
{
    gtk_window_maximize(GTK_WINDOW(m_window));
    return {};
}

Status GtkWindowImpl::unmaximize_impl()
{
    gtk_window_unmaximize(GTK_WINDOW(m_window));
    return {};
}

Result<bool> GtkWindowImpl::is_fullscreen_impl()
{
    return (m_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Status GtkWindowImpl::set_fullscreen_impl(bool on)
{
    if (on)
        gtk_window_fullscreen(GTK_WINDOW(m_window));
    else
        gtk_window_unfullscreen(GTK_WINDOW(m_window));
    return {};
}

Result<bool> GtkWindowImpl::is_focused_impl()
{
    return gtk_window_is_active(GTK_WINDOW(m_window)) != FALSE;
}

Status GtkWindowImpl::set_focus_impl()
{
    gtk_window_present(GTK_WINDOW(m_window));
    return {};
}

Result<double> GtkWindowImpl::scale_factor_impl()
{
    return static_cast<double>(scale());
}

Result<PhysicalSize> GtkWindowImpl::outer_size_impl()
{
    if (m_pending_size)
        return physical_size(static_cast<int>(m_pending_size->width), static_cast<int>(m_pending_size->height), scale());
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (gdk_window && gtk_widget_get_realized(m_window)) {
        GdkRectangle frame {};
        gdk_window_get_frame_extents(gdk_window, &frame);
        return physical_size(frame.width, frame.height, scale());
    }
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return physical_size(width, height, scale());
}

Result<PhysicalSize> GtkWindowImpl::inner_size_impl()
{
    if (m_pending_size)
        return physical_size(static_cast<int>(m_pending_size->width), static_cast<int>(m_pending_size->height), scale());
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    return physical_size(width, height, scale());
}

Result<PhysicalPosition> GtkWindowImpl::outer_position_impl()
{
    if (m_pending_position)
        return physical_position(m_pending_position->x, m_pending_position->y, scale());
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (gdk_window && gtk_widget_get_realized(m_window)) {
        GdkRectangle frame {};
        gdk_window_get_frame_extents(gdk_window, &frame);
        return physical_position(frame.x, frame.y, scale());
    }
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    return physical_position(x, y, scale());
}

Result<PhysicalPosition> GtkWindowImpl::inner_position_impl()
{
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    int x = 0, y = 0;
    if (gdk_window)
        gdk_window_get_origin(gdk_window, &x, &y);
    else
        gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    return physical_position(x, y, scale());
}

Status GtkWindowImpl::set_size_impl(LogicalSize size)
{
    // GTK refuses a zero size and mishandles absurd ones.
    int width = static_cast<int>(std::clamp<std::uint32_t>(size.width, 1, kLargestSide));
    int height = static_cast<int>(std::clamp<std::uint32_t>(size.height, 1, kLargestSide));
    gtk_window_resize(GTK_WINDOW(m_window), width, height);
    int current_width = 0, current_height = 0;
    gtk_window_get_size(GTK_WINDOW(m_window), &current_width, &current_height);
    if (gtk_widget_get_realized(m_window) && (current_width != width || current_height != height))
        m_pending_size = LogicalSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) };
    return {};
}

Status GtkWindowImpl::set_position_impl(LogicalPosition position)
{
    gtk_window_move(GTK_WINDOW(m_window), position.x, position.y);
    int x = 0, y = 0;
    gtk_window_get_position(GTK_WINDOW(m_window), &x, &y);
    if (gtk_widget_get_realized(m_window) && (x != position.x || y != position.y))
        m_pending_position = position;
    return {};
}

Status GtkWindowImpl::set_min_size_impl(std::optional<LogicalSize>)
{
    apply_size_limits();
    return {};
}

Status GtkWindowImpl::set_max_size_impl(std::optional<LogicalSize>)
{
    apply_size_limits();
    return {};
}

Status GtkWindowImpl::center_impl()
{
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return fail("no monitors available");
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    int width = 0, height = 0;
    if (m_pending_size) {
        width = static_cast<int>(m_pending_size->width);
        height = static_cast<int>(m_pending_size->height);
    } else {
        gtk_window_get_size(GTK_WINDOW(m_window), &width, &height);
    }
    LogicalPosition position { area.x + (area.width - width) / 2, area.y + (area.height - height) / 2 };
    gtk_window_move(GTK_WINDOW(m_window), position.x, position.y);
    m_pending_position = position;
    return {};
}

Result<std::optional<Monitor>> GtkWindowImpl::current_monitor_impl()
{
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    if (!gdk_window)
        return std::optional<Monitor> {};
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(m_window), gdk_window);
    if (!monitor)
        return std::optional<Monitor> {};
    return std::optional<Monitor>(to_monitor(monitor));
}

Result<std::optional<Monitor>> GtkWindowImpl::primary_monitor_impl()
{
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gtk_widget_get_display(m_window));
    if (!monitor)
        return std::optional<Monitor> {};
    return std::optional<Monitor>(to_monitor(monitor));
}

Result<std::vector<Monitor>> GtkWindowImpl::available_monitors_impl()
{
    GdkDisplay* display = gtk_widget_get_display(m_window);
    std::vector<Monitor> monitors;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        monitors.push_back(to_monitor(gdk_display_get_monitor(display, i)));
    return monitors;
}

Result<bool> GtkWindowImpl::is_always_on_top_impl()
{
    return m_always_on_top;
}

Status GtkWindowImpl::set_always_on_top_impl(bool on)
{
    m_always_on_top = on;
    gtk_window_set_keep_above(GTK_WINDOW(m_window), on);
    return {};
}

Status GtkWindowImpl::set_visible_on_all_workspaces_impl(bool on)
{
    if (on)
        gtk_window_stick(GTK_WINDOW(m_window));
    else
        gtk_window_unstick(GTK_WINDOW(m_window));
    return {};
}

Result<bool> GtkWindowImpl::is_resizable_impl()
{
    return gtk_window_get_resizable(GTK_WINDOW(m_window)) != FALSE;
}

Status GtkWindowImpl::set_resizable_impl(bool on)
{
    gtk_window_set_resizable(GTK_WINDOW(m_window), on);
    return {};
}

Result<bool> GtkWindowImpl::is_decorated_impl()
{
    return gtk_window_get_decorated(GTK_WINDOW(m_window)) != FALSE;
}

Result<std::string> GtkWindowImpl::title_impl()
{
    const char* text = gtk_window_get_title(GTK_WINDOW(m_window));
    return std::string(text ? text : "");
}

Status GtkWindowImpl::start_dragging_impl()
{
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer)
        return fail("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    return {};
}

Result<std::string> GtkWindowImpl::url_impl()
{
    const char* uri = m_webview ? webkit_web_view_get_uri(m_webview) : nullptr;
    if (!uri)
        return fail("the webview has no URL");
    return std::string(uri);
}

Status GtkWindowImpl::load_url_impl(const std::string& url)
{
    // Asked for in the moment before the page is attached: it becomes the
    // page the window starts with.
    if (!m_webview) {
        m_spec.url = url;
        return {};
    }
    webkit_web_view_load_uri(m_webview, url.c_str());
    return {};
}

Status GtkWindowImpl::eval_impl(const std::string& script)
{
    if (!m_webview)
        return fail("the window has no page yet");
    webkit_web_view_evaluate_javascript(m_webview, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    return {};
}

}
