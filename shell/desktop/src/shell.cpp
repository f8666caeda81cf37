#include "vellmoor/desktop/shell.h"

#include "ambrel_window_rail/commands.h"
#include "ambrel_window_rail/extension.h"
#include "ambrel_window_rail/initial_auto_snap.h"
#include "ambrel_window_rail/snap.h"
#include "ambrel_window_rail/tray_watch.h"
#include "vellmoor/assets/asset_server.h"
#include "vellmoor/config/app_config.h"
#include "vellmoor/config/contract.h"
#include "vellmoor/config/permissions.h"
#include "vellmoor/desktop/page_arg.h"
#include "vellmoor/desktop/single_instance.h"
#include "vellmoor/desktop/tray_handlers.h"
#include "vellmoor/desktop/tray_icons.h"
#include "vellmoor/desktop/tray_refresh.h"
#include "vellmoor/desktop/watchdog.h"
#include "vellmoor/updater/updater.h"
#include "webshell/log_sink.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <string_view>

namespace vellmoor::desktop {

namespace {

// The splash page's own colours (splash.html): the window paints a likeness
// of the page from its first frame, before the web engine has started, so
// no white frame precedes the splash page and the page lands on its own
// picture.
constexpr std::uint32_t kSplashBackground = 0x0b0b0d;
constexpr std::array<std::uint32_t, 3> kSplashHeader { 0x09090b, 0x18181b, 0x3a0810 };
constexpr std::uint32_t kSplashCard = 0x16161a;
constexpr std::uint32_t kSplashBrand = 0xdc2626;
constexpr std::uint32_t kSplashText = 0xf5f5f7;
constexpr std::string_view kSplashPage = "splash.html";

webshell::AppInfo app_info(const config::AppConfig& config, const std::string& version)
{
    return {
        std::string(config.product_name),
        version,
        std::string(config.identifier),
        std::string(config.asset_scheme),
        std::string(config.asset_host),
    };
}

webshell::WindowSpec window_spec(const config::AppConfig& config, const config::WindowConfig& window)
{
    webshell::WindowSpec spec;
    spec.label = std::string(window.label);
    spec.url = std::string(config.asset_scheme) + "://" + std::string(config.asset_host) + "/" + std::string(window.start_page);
    spec.title = std::string(window.title);
    for (auto icon : config.bundle_icons)
        spec.icons.push_back(decode_icon(embedded_icon(icon)));
    spec.background_rgb = kSplashBackground;
    if (window.start_page == kSplashPage) {
        std::string name(config.product_name);
        spec.placeholder = webshell::WindowPlaceholder { name, "Starting " + name, kSplashHeader, kSplashCard, kSplashBrand, kSplashText };
    }
    spec.size = { window.width, window.height };
    spec.min_size = webshell::LogicalSize { window.min_width, window.min_height };
    spec.decorations = window.decorations;
    spec.resizable = window.resizable;
    spec.visible = window.visible;
    spec.focused = window.focused;
    spec.always_on_top = window.always_on_top;
    spec.visible_on_all_workspaces = window.visible_on_all_workspaces;
    spec.skip_taskbar = window.skip_taskbar;
    spec.fullscreen = window.fullscreen;
    spec.maximized = window.maximized;
    spec.center = window.center;
    return spec;
}

webshell::Result<webshell::AssetResponse> serve_embedded(std::string_view path)
{
    assets::DebugLog debug;
#ifndef NDEBUG
    debug = [](std::string_view line) { webshell::log_to_stderr("[vellmoor] " + std::string(line)); };
#endif
    auto asset = assets::serve_asset(assets::embedded_assets(), path, debug);
    if (!asset)
        return webshell::fail(std::string(assets::serve_error_text(asset.error())));
    return webshell::AssetResponse { std::move(asset->body), std::move(asset->content_type) };
}

bool permitted(std::string_view command, webshell::PageOrigin origin, std::string_view label, std::string_view url)
{
    auto kind = origin == webshell::PageOrigin::Local ? config::OriginKind::Local : config::OriginKind::Remote;
    return config::app_permissions().allows(command, kind, label, url);
}

// Whether `url` is a document of the host API's own origin.
bool is_host_api_page(std::string_view url)
{
    if (!url.starts_with(config::kHostApiBase))
        return false;
    std::string_view rest = url.substr(config::kHostApiBase.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The console shows desktop notifications; nothing the shell hosts needs a
// camera, a microphone or the position.
bool web_feature_permitted(webshell::WebFeature feature, webshell::PageOrigin origin, std::string_view url)
{
    if (feature != webshell::WebFeature::Notifications)
        return false;
    return origin == webshell::PageOrigin::Local || is_host_api_page(url);
}

void on_main_window_event(webshell::App& app, const std::shared_ptr<webshell::Window>& window, webshell::WindowEvent& event, const WindowStateStore& store)
{
    if (window->label() != "main")
        return;
    switch (event.kind) {
    case webshell::WindowEventKind::Resized:
    case webshell::WindowEventKind::Moved:
        (void)ambrel_window_rail::sync_rail_window_level(*window, app.state<ambrel_window_rail::RailConfig>());
        break;
    case webshell::WindowEventKind::CloseRequested: {
        (void)window->hide();
        event.prevent_close();
        app.spawner().spawn("close-and-save", [handle = app.shared_from_this(), store](std::stop_token) { (void)store.save_all(*handle); });
        break;
    }
    default:
        break;
    }
}

void start_tray_refresh_loop(const webshell::AppHandle& app, const VmListFetch& fetch)
{
    app->spawner().spawn("tray-refresh", [app, fetch](std::stop_token stop) {
        try {
            run_tray_refresh_loop(stop, app, fetch, REFRESH_TRIGGER);
        } catch (const webshell::Panic&) {
            // Reported when it was raised; the loop ends and the rest of the
            // application carries on.
        }
    });
}

webshell::Status setup(webshell::App& app, const ShellOptions& options, const WindowStateStore& store)
{
    auto handle = app.shared_from_this();

    // The check runs an external tool; the main thread must not wait on it.
    app.spawner().spawn("extension-check", [](std::stop_token) {
        webshell::log_to_stderr("[vellmoor] window-calls extension state: " + std::string(ambrel_window_rail::to_string(ambrel_window_rail::ensure_window_calls_extension())));
    });

    bool hidden = false;
    for (const auto& arg : options.args) {
        if (arg == "--hidden") {
            ambrel_window_rail::arm_deferred_initial_snap();
            hidden = true;
            break;
        }
    }
    if (!hidden) {
        if (auto window = app.get_window("main"))
            ambrel_window_rail::schedule_initial_auto_snap(handle, window);
        else
            webshell::log_to_stderr("[vellmoor] startup snap: get_webview_window(\"main\") returned None — main window not yet created at setup()");
    }

    if (auto page = parse_page_arg(options.args)) {
        webshell::log_to_stderr("[vellmoor] cold-start --page " + *page + " — will navigate after splash settle");
        start_cold_start_navigation(handle, *page, options.probe);
    }

    TrayContext tray_context;
    tray_context.probe = options.probe;
    tray_context.quit_fallback = [store, end_process = options.end_process](webshell::App& running) {
        (void)store.save_all(running);
        end_process(0);
    };
    if (auto created = create_main_tray(app, std::move(tray_context)); !created)
        return created;

    if (hidden) {
        if (auto window = app.get_window("main"))
            (void)window->hide();
    }

    start_tray_refresh_loop(handle, options.fetch_vm_list);
    app.spawner().spawn("api-watchdog", [handle, probe = options.probe](std::stop_token stop) { run_api_watchdog(stop, handle, probe); });
    updater::start_check_loop(handle);
    return {};
}

}

void declare_application(webshell::AppBuilder& builder, const ShellOptions& options, webshell::Spawner& spawner)
{
    const auto& config = config::app_config();
    WindowStateStore store(options.state_folder);

    builder.info(app_info(config, options.version));
    builder.spawner(spawner);
    builder.tray(webshell::TrayIconSpec {
        .id = std::string(config.tray.id),
        .icon = decode_icon(embedded_icon(config.tray.icon_path)),
        .tooltip = std::string(config.tray.tooltip),
        .icon_as_template = config.tray.icon_as_template,
        .show_menu_on_left_click = config.tray.show_menu_on_left_click,
    });
    for (const auto& window : config.windows)
        builder.window(window_spec(config, window));

    InstanceChannelOptions instance;
    instance.folder = options.instance_folder;
    instance.name = std::string(config.identifier);
    builder.plugin(single_instance_plugin(std::move(instance), options.args,
        [probe = options.probe](const webshell::AppHandle& app, const SecondLaunch& launch) { on_second_launch(app, launch.args, probe); }));
    builder.plugin(store.plugin());
    builder.manage(ambrel_window_rail::RailConfig {});
    ambrel_window_rail::register_window_commands(builder);
    updater::declare_updater(builder, options.updater);
    builder.permissions(permitted);
    builder.web_features(web_feature_permitted);
    builder.assets(serve_embedded);
    builder.setup([options, store](webshell::App& app) { return setup(app, options, store); });
    builder.on_window_event([store](webshell::App& app, const std::shared_ptr<webshell::Window>& window, webshell::WindowEvent& event) {
        on_main_window_event(app, window, event, store);
    });
}

bool hand_over_without_display(const ShellOptions& options)
{
    InstanceChannelOptions instance;
    instance.folder = options.instance_folder;
    instance.name = std::string(config::app_config().identifier);
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    // Should no instance run, this start claims the channel for a moment;
    // the claim ends with it, before the process does.
    return claim_instance(instance, { options.args, error ? std::string() : cwd.string() }).role == InstanceRole::HandedOver;
}

int run(int argc, char** argv, const webshell::Backend& backend, const std::function<void(webshell::AppBuilder&)>& customise, const ProgramBuild& program)
{
    std::string version = program.version.empty() ? std::string(config::app_config().version) : program.version;
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << config::app_config().product_name << ' ' << version << std::endl;
        return 0;
    }
    ambrel_window_rail::install_panic_hook("vellmoor");
    webshell::set_thread_name("main");

    ShellOptions options;
    options.args.assign(argv, argv + argc);
    options.state_folder = WindowStateStore::default_folder(config::app_config().identifier);
    options.version = version;
    options.updater = program.updater ? *program.updater : updater::UpdaterSettings::from_build();
    options.updater.current_version = version;

    if (!backend.display_available()) {
        // A second start needs no display of its own: it only hands its
        // arguments to the running instance.
        if (hand_over_without_display(options))
            return 0;
        std::cerr << "Vellmoor needs a graphical display, and none could be opened (DISPLAY is unset or unreachable).\n"
                     "Run it inside your desktop session, or under a virtual X server, for example:\n"
                     "    xvfb-run -a -s \"-screen 0 1920x1080x24\" build/bin/vellmoor\n";
        return 1;
    }

    webshell::BackgroundLoops loops;
    webshell::AppBuilder builder;
    declare_application(builder, options, loops);
    if (customise)
        customise(builder);
    auto app = backend.build_app(std::move(builder), argc, argv);
    if (!app)
        webshell::panic("error while building the application: " + app.error().text);
    auto code = (*app)->run();
    if (!code)
        webshell::panic("error while running the application: " + code.error().text);
    loops.stop_all();
    // A start that was handed over never had a window; its idea of the
    // saved sizes may already be stale.
    if (!(*app)->windows().empty())
        (void)WindowStateStore(options.state_folder).save_all(**app);
    return *code;
}

}
