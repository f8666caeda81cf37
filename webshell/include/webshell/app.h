#pragma once

#include "webshell/bridge.h"
#include "webshell/geometry.h"
#include "webshell/panic.h"
#include "webshell/result.h"
#include "webshell/spawner.h"
#include "webshell/tray.h"
#include "webshell/web_feature.h"
#include "webshell/window.h"

#include <any>
#include <array>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

namespace webshell {

class App;

struct AppInfo {
    std::string name;
    std::string version;
    std::string identifier;
    std::string asset_scheme; // pages of <scheme>://<host>/ are local
    std::string asset_host;
};

// A stand-in the platform paints itself from the window's first frame until
// its first page has painted over it, so that a start shows the page's own
// look before the web engine is up: a header band naming the program (the
// window's icon beside the name) above a card with a pulse and a heading,
// centred in the rest. Colours are 0xRRGGBB; the header is a gradient
// through three stops, at its start, at 60 % and at its end.
struct WindowPlaceholder {
    std::string name;
    std::string heading;
    std::array<std::uint32_t, 3> header_rgb {};
    std::uint32_t card_rgb = 0;
    std::uint32_t accent_rgb = 0;
    std::uint32_t text_rgb = 0;
};

struct WindowSpec {
    std::string label;
    std::string url; // absolute, e.g. the asset scheme's start page
    std::string title;
    // The window's icon at several sizes; the desktop picks the one that
    // fits where it shows it.
    std::vector<Image> icons;
    // What the window shows, as 0xRRGGBB, until its page paints; the
    // platform's default when none is given.
    std::optional<std::uint32_t> background_rgb;
    // Painted over `background_rgb` until the first page paints.
    std::optional<WindowPlaceholder> placeholder;
    LogicalSize size;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    bool decorations = true;
    bool resizable = true;
    bool visible = true;
    bool focused = true;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool fullscreen = false;
    bool maximized = false;
    bool center = false;
};

enum class WindowEventKind {
    Resized,
    Moved,
    CloseRequested,
    Focused,
    Unfocused,
    ScaleFactorChanged,
    Destroyed,
};

struct WindowEvent {
    WindowEventKind kind;
    PhysicalSize size;         // Resized
    PhysicalPosition position; // Moved
    bool close_prevented = false;

    // Only meaningful for CloseRequested: the window stays open.
    void prevent_close() { close_prevented = true; }
};

using WindowEventHandler = std::function<void(App&, const std::shared_ptr<Window>&, WindowEvent&)>;
using SetupHandler = std::function<Status(App&)>;

struct AssetResponse {
    std::string body;
    std::string content_type;
};
// Answers a request of the asset scheme for a path (the path component).
using AssetHandler = std::function<Result<AssetResponse>(std::string_view path)>;

enum class PluginStart {
    Continue,
    // The plugin has handed this start over to another process; the
    // application ends with exit code 0 before any window exists.
    EndProcess,
};

struct Plugin {
    std::string name;
    std::function<Result<PluginStart>(App&)> on_build;
    // Runs on the main thread for each window right after it is created.
    std::function<void(App&, const std::shared_ptr<Window>&)> on_window_created;
};

// Everything an application declares before it is built; the application
// keeps it as it was declared.
struct AppDeclaration {
    AppInfo info;
    std::vector<WindowSpec> windows;
    std::vector<TrayIconSpec> trays;
    std::vector<Plugin> plugins;
    CommandRegistry commands;
    // Built-ins ("plugin:<area>|<name>") that a part of the application
    // provides, such as the update installer's; they pass the permission
    // check like the shell's own.
    CommandRegistry builtins;
    PermissionCheck permissions;
    WebFeatureCheck web_features;
    AssetHandler assets;
    SetupHandler setup;
    WindowEventHandler window_events;
    // Not owned; it outlives every thread it starts.
    Spawner* spawner = nullptr;
    std::map<std::type_index, std::shared_ptr<void>> state;
};

// Collects the declaration, one call per item.
class AppBuilder {
public:
    AppBuilder& info(AppInfo);
    AppBuilder& window(WindowSpec);
    AppBuilder& tray(TrayIconSpec); // a tray icon created while the application is built
    AppBuilder& plugin(Plugin);
    AppBuilder& command(std::string name, SyncCommand);
    AppBuilder& async_command(std::string name, AsyncCommand);
    // A built-in of the application's own, named "plugin:<area>|<name>".
    AppBuilder& builtin(std::string name, AsyncCommand);
    AppBuilder& permissions(PermissionCheck);
    AppBuilder& web_features(WebFeatureCheck);
    AppBuilder& assets(AssetHandler);
    AppBuilder& setup(SetupHandler);
    AppBuilder& on_window_event(WindowEventHandler);
    // Every background thread of the application starts through `spawner`,
    // which must outlive them (the program's stops and joins them once the
    // event loop has ended).
    AppBuilder& spawner(Spawner&);

    // Managed state: one value per type. A second value of the same type is
    // an unrecoverable error.
    template<typename T>
    AppBuilder& manage(T value)
    {
        if (!m_declared.state.emplace(std::type_index(typeid(T)), std::make_shared<T>(std::move(value))).second)
            panic(std::string("state for type '") + typeid(T).name() + "' is already managed");
        return *this;
    }

private:
    friend class App;

    AppDeclaration m_declared;
};

// The running application. Held through `AppHandle`, which is cheap to
// copy; background threads each keep their own copy.
class App : public std::enable_shared_from_this<App> {
public:
    virtual ~App() = default;

    const AppInfo& info() const { return m_declared.info; }

    // Main thread. Once the event loop has ended, tasks are dropped unrun.
    virtual void dispatch(std::function<void()> task) = 0;
    virtual bool on_main_thread() const = 0;

    // Runs `fn` on the main thread and waits for its result. On the main
    // thread it runs at once. `fn` returns a Result; if the event loop ends
    // before running it, the answer is an error.
    template<typename F>
    auto dispatch_sync(F fn) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if (on_main_thread())
            return fn();
        auto promise = std::make_shared<std::promise<R>>();
        auto answer = promise->get_future();
        // The task holds the only reference to the promise: a task the event
        // loop drops unrun breaks the promise, and the wait ends in an error
        // instead of lasting forever.
        dispatch([promise = std::move(promise), fn = std::move(fn)]() mutable { promise->set_value(fn()); });
        try {
            return answer.get();
        } catch (const std::future_error&) {
            return fail("the event loop has stopped");
        }
    }

    // Windows.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    virtual std::vector<std::shared_ptr<Window>> windows() = 0;

    // Tray icons.
    virtual Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec) = 0;
    virtual std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) = 0;

    // Starts the application's background threads. Having none declared is
    // an unrecoverable error.
    Spawner& spawner() const;

    // Lifecycle. `exit` asks the event loop to end with `code`; it fails if
    // the request cannot be delivered.
    virtual Status exit(int code) = 0;
    // Starts the program again, from the path it was started from and with
    // the same arguments, in place of this process.
    virtual void restart() = 0;

    // Opens a URL in the user's default application (the system browser).
    virtual Status open_external(const std::string& url) = 0;

    // Creates the declared windows, runs setup and then the event loop, and
    // returns the exit code. Fails if setup fails.
    virtual Result<int> run() = 0;

    // Managed state.
    template<typename T>
    T* try_state() const
    {
        auto it = m_declared.state.find(std::type_index(typeid(T)));
        return it == m_declared.state.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    template<typename T>
    T& state() const
    {
        if (T* value = try_state<T>())
            return *value;
        panic(std::string("state not managed for type '") + typeid(T).name() + "'");
    }

    // The command bridge: backends call this for every message a page sends,
    // with the URL of the document the calling webview has committed. It
    // never throws, and `reply` is called exactly once.
    void handle_invoke(const std::shared_ptr<Window>& window, const std::string& page_url, const std::string& command, Json args, Reply reply);

    // Whether the page whose committed document is at `page_url` may use
    // `feature`; backends ask it for every request their webview makes.
    bool allows_web_feature(WebFeature feature, const std::string& page_url) const;

    // Shell events: delivered only to pages that listen for them.
    void emit(std::string_view event, const Json& payload);
    void emit_to(std::string_view window_label, std::string_view event, const Json& payload);

    // Registers a window's page as a listener for `event`, or takes it off;
    // pages do this through "plugin:event|listen" and "...|unlisten".
    void add_listener(std::string_view window_label, std::string event);
    void remove_listener(std::string_view window_label, std::string_view event);

    // Backends call this whenever a window's webview starts a new document:
    // its listeners belong to the old one.
    void forget_listeners(std::string_view window_label);

protected:
    explicit App(AppBuilder&&);

    // Helpers for backends.
    // The declared windows, handed over once: each is made once, and its
    // decoded icons are not kept twice.
    std::vector<WindowSpec> take_window_specs() { return std::exchange(m_declared.windows, {}); }
    // Initialises the plugins, then (unless one ended the start) creates the
    // declared tray icons.
    Result<PluginStart> build_plugins_and_trays();
    void window_created(const std::shared_ptr<Window>&);
    Status run_setup();
    void deliver_window_event(const std::shared_ptr<Window>&, WindowEvent&);
    Result<AssetResponse> serve_asset(std::string_view path) const;

private:
    void dispatch_invoke(const std::shared_ptr<Window>& window, const std::string& page_url, const std::string& command, Json args, Reply& reply);

    AppDeclaration m_declared;

    // Event listeners: which window labels listen for which event names.
    mutable std::mutex m_listeners_mutex; // guards m_listeners
    std::map<std::string, std::set<std::string>, std::less<>> m_listeners;
};

using AppHandle = std::shared_ptr<App>;

}
