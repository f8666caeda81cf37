#include "gtk_app.h"

#include "gref.h"
#include "gtk_tray.h"
#include "gtk_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace webshell::gtk {

namespace {

// WebKit frees its caches and collects garbage once a process passes a
// share of this limit (a third, then a half), instead of a share of the
// machine's memory; a console of one host stays well below it.
constexpr guint kWebProcessMemoryLimitMb = 256;

WebKitMemoryPressureSettings* memory_pressure_settings()
{
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMb);
    return settings;
}

// One context for every window. The shell shows one document at a time
// and navigates rarely, so it keeps no page and resource caches for
// browsing back and forth.
WebKitWebContext* create_web_context()
{
    WebKitMemoryPressureSettings* web_process = memory_pressure_settings();
    // The network process reads its settings when it starts, which is
    // after this.
    webkit_website_data_manager_set_memory_pressure_settings(web_process);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", web_process, nullptr));
    webkit_memory_pressure_settings_free(web_process);
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    return context;
}

}

GtkApp::GtkApp(AppBuilder&& builder, int argc, char** argv)
    : App(std::move(builder))
    , m_main_thread(std::this_thread::get_id())
{
    for (int i = 0; i < argc; ++i)
        m_argv.emplace_back(argv[i]);
    // The program's path, read while it still names this program. After an
    // update has been renamed over it, "/proc/self/exe" names the replaced
    // (deleted) file, and a restart through it would start the old program
    // again.
    std::error_code unreadable;
    m_program = std::filesystem::read_symlink("/proc/self/exe", unreadable).string();
    if (unreadable)
        m_program = "/proc/self/exe";
}

WebKitWebContext* GtkApp::web_context()
{
    if (m_context)
        return m_context;
    m_context = create_web_context();
    std::string scheme = info().asset_scheme;
    webkit_web_context_register_uri_scheme(
        m_context, scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer self) { static_cast<GtkApp*>(self)->serve_scheme_request(request); },
        this, nullptr);
    // Pages of the asset scheme fetch the host API across origins.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(m_context), scheme.c_str());
    return m_context;
}

GtkApp::~GtkApp()
{
    stop_dispatching();
    if (!m_tray_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_tray_dir, ignored);
    }
    // Web views hold their own reference to the context.
    if (m_context)
        g_object_unref(m_context);
}

void GtkApp::dispatch(std::function<void()> task)
{
    {
        std::lock_guard lock(m_tasks_mutex);
        if (m_dispatch_stopped)
            return; // `task` is dropped here, unrun
        m_tasks.push_back(std::move(task));
        if (m_drain_pending)
            return;
        m_drain_pending = true;
    }
    // The idle source may outlive the application; it holds a weak handle.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApp::drain_tasks, new std::weak_ptr<App>(weak_from_this()),
        [](gpointer data) { delete static_cast<std::weak_ptr<App>*>(data); });
}

gboolean GtkApp::drain_tasks(gpointer data)
{
    auto handle = static_cast<std::weak_ptr<App>*>(data)->lock();
    if (!handle)
        return G_SOURCE_REMOVE;
    auto* app = static_cast<GtkApp*>(handle.get());
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(app->m_tasks_mutex);
        tasks.swap(app->m_tasks);
        app->m_drain_pending = false;
    }
    for (auto& task : tasks)
        task();
    return G_SOURCE_REMOVE;
}

void GtkApp::stop_dispatching()
{
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_tasks_mutex);
        m_dispatch_stopped = true;
        dropped.swap(m_tasks);
    }
    // Destroying the tasks outside the lock releases anyone waiting on them.
}

bool GtkApp::on_main_thread() const
{
    return std::this_thread::get_id() == m_main_thread;
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label)
{
    std::lock_guard lock(m_windows_mutex);
    for (const auto& window : m_windows)
        if (window->label() == label)
            return window;
    return nullptr;
}

std::vector<std::shared_ptr<Window>> GtkApp::windows()
{
    std::lock_guard lock(m_windows_mutex);
    return { m_windows.begin(), m_windows.end() };
}

Result<std::shared_ptr<TrayIcon>> GtkApp::create_tray_icon(TrayIconSpec spec)
{
    return dispatch_sync([this, spec = std::move(spec)]() mutable -> Result<std::shared_ptr<TrayIcon>> {
        auto tray = GtkTray::create(*this, std::move(spec));
        if (!tray)
            return std::unexpected(tray.error());
        m_trays.push_back(*tray);
        return std::shared_ptr<TrayIcon>(*tray);
    });
}

std::shared_ptr<TrayIcon> GtkApp::tray_by_id(std::string_view id)
{
    return dispatch_sync([&]() -> Result<std::shared_ptr<TrayIcon>> {
        for (const auto& tray : m_trays)
            if (tray->id() == id)
                return std::shared_ptr<TrayIcon>(tray);
        return std::shared_ptr<TrayIcon>();
    }).value_or(nullptr);
}

Status GtkApp::exit(int code)
{
    if (!m_loop_running)
        return fail("the event loop is not running");
    m_exit_code = code;
    dispatch([] { gtk_main_quit(); });
    return {};
}

void GtkApp::restart()
{
    dispatch([this] {
        std::vector<char*> args;
        for (auto& arg : m_argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        // Descriptors of this process (sockets, the display) must not leak
        // into the new image, whatever their number.
        ::close_range(3, ~0U, 0);
        ::execv(m_program.c_str(), args.data());
        std::_Exit(1);
    });
}

Status GtkApp::open_external(const std::string& url)
{
    return dispatch_sync([&]() -> Status {
        GError* raw_error = nullptr;
        bool launched = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error);
        GErrorPtr error(raw_error);
        if (!launched)
            return fail(error_text(error, "cannot open " + url));
        return {};
    });
}

std::string GtkApp::tray_icon_directory()
{
    if (!m_tray_dir.empty())
        return m_tray_dir;
    // The runtime folder is the right home for throw-away images; the user's
    // cache folder (GLib's fallback) may not exist yet, and /tmp is the last
    // resort. The folder itself is private either way.
    for (std::string base : { std::string(g_get_user_runtime_dir()), std::string(g_get_tmp_dir()) }) {
        if (g_mkdir_with_parents(base.c_str(), 0700) != 0)
            continue;
        std::string pattern = base + "/vellmoor-tray-XXXXXX";
        if (char* made = g_mkdtemp_full(pattern.data(), 0700)) {
            m_tray_dir = made;
            break;
        }
    }
    return m_tray_dir;
}

void GtkApp::serve_scheme_request(WebKitURISchemeRequest* request)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    auto parsed = GRef<GUri>::adopt(g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr));
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    bool right_host = host && info().asset_host == host && g_uri_get_port(parsed.get()) == -1;
    std::string path = parsed ? g_uri_get_path(parsed.get()) : "";

    auto reject = [&](const std::string& text) {
        GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str()));
        webkit_uri_scheme_request_finish_error(request, error.get());
    };
    if (!right_host) {
        reject("unknown host");
        return;
    }
    auto asset = serve_asset(path);
    if (!asset) {
        reject(asset.error().text);
        return;
    }
    // The bytes keep the body alive for as long as WebKit reads them.
    auto* body = new std::string(std::move(asset->body));
    auto bytes = GRef<GBytes>::adopt(
        g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
    auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_content_type(response.get(), asset->content_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkApp::wait_for_first_frames(const std::vector<std::shared_ptr<GtkWindowImpl>>& windows)
{
    auto unpainted = [&windows] {
        return std::any_of(windows.begin(), windows.end(), [](const auto& w) { return w->shown_unpainted(); });
    };
    if (!unpainted())
        return;
    // Bounded: a window manager that never maps the window must not hold
    // the start.
    bool gave_up = false;
    guint timer = g_timeout_add(kFirstFrameWaitMs, +[](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &gave_up);
    while (unpainted() && !gave_up)
        gtk_main_iteration_do(TRUE);
    if (!gave_up)
        g_source_remove(timer);
    gdk_display_flush(gdk_display_get_default());
}

Result<int> GtkApp::run()
{
    auto start = build_plugins_and_trays();
    if (!start)
        return std::unexpected(start.error());
    if (*start == PluginStart::EndProcess)
        return 0;

    std::vector<std::shared_ptr<GtkWindowImpl>> created;
    for (auto& spec : take_window_specs()) {
        auto window = std::make_shared<GtkWindowImpl>(*this, std::move(spec));
        {
            std::lock_guard lock(m_windows_mutex);
            m_windows.push_back(window);
        }
        window->create();
        window_created(window);
        window->present_initially();
        created.push_back(window);
    }
    // The first frame (the placeholder) goes out before the web engine
    // starts: starting it probes the GL stack and costs more than the rest
    // of the start put together.
    wait_for_first_frames(created);
    for (const auto& window : created)
        window->attach_page(web_context());

    m_loop_running = true;
    Status setup_status;
    // Setup runs once the loop is ready, before the first user event.
    dispatch([this, &setup_status] {
        setup_status = run_setup();
        if (!setup_status)
            gtk_main_quit();
    });
    gtk_main();
    m_loop_running = false;
    stop_dispatching();
    if (!setup_status)
        return std::unexpected(setup_status.error());
    return m_exit_code.load();
}

}
