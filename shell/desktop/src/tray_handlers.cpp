#include "vellmoor/desktop/tray_handlers.h"

#include "ambrel_window_rail/snap.h"
#include "vellmoor/desktop/guard.h"
#include "vellmoor/desktop/splash_gate.h"
#include "vellmoor/desktop/tray_icons.h"
#include "vellmoor/desktop/tray_menu.h"
#include "vellmoor/desktop/tray_refresh.h"

namespace vellmoor::desktop {

namespace {

void show_and_dock(const webshell::AppHandle& app)
{
    auto window = app->get_window("main");
    if (window)
        surface(app, window);
    const auto& config = app->state<ambrel_window_rail::RailConfig>();
    if (!window)
        return;
    auto snapped = ambrel_window_rail::is_snapped(*window, config);
    if (snapped && !*snapped)
        (void)ambrel_window_rail::toggle_rail_snap(*window, config);
}

}

void handle_tray_menu_event(const webshell::AppHandle& app, std::string_view id, const TrayContext& context)
{
    auto choice = parse_menu_id(id);
    if (!choice)
        return;
    switch (choice->command) {
    case TrayCommand::Show:
        show_and_dock(app);
        break;
    case TrayCommand::OpenPage:
        navigate(app, choice->page, context.probe);
        break;
    case TrayCommand::Quit:
        if (!app->exit(0) && context.quit_fallback)
            context.quit_fallback(*app);
        break;
    }
}

void handle_tray_icon_event(const webshell::AppHandle& app, const webshell::TrayEvent& event, Notify& trigger)
{
    if (event.kind != webshell::TrayEvent::Kind::Click)
        return;
    trigger.notify();
    if (event.button != webshell::MouseButton::Left || event.state != webshell::ButtonState::Up)
        return;
    auto window = app->get_window("main");
    if (!window)
        return;
    auto visible = window->is_visible();
    if (visible && *visible)
        (void)window->hide();
    else
        surface_main(app);
}

webshell::Status create_main_tray(webshell::App& app, TrayContext context)
{
    if (app.tray_by_id(kMainTrayId))
        return {};
    // The handlers live inside the tray, which the application owns: they
    // hold it weakly.
    std::weak_ptr<webshell::App> weak = app.shared_from_this();
    webshell::TrayIconSpec spec;
    spec.id = std::string(kMainTrayId);
    spec.icon = tray_image(TrayImage::Normal);
    spec.tooltip = "Vellmoor";
    spec.show_menu_on_left_click = true;
    spec.on_menu_event = [weak, context = std::move(context)](std::string_view id) {
        guard_event("tray-menu", [&] {
            if (auto running = weak.lock())
                handle_tray_menu_event(running, id, context);
        });
    };
    spec.on_tray_event = [weak](const webshell::TrayEvent& event) {
        guard_event("tray-icon", [&] {
            if (auto running = weak.lock())
                handle_tray_icon_event(running, event, REFRESH_TRIGGER);
        });
    };
    auto tray = app.create_tray_icon(std::move(spec));
    if (!tray)
        return std::unexpected(tray.error());
    return {};
}

}
