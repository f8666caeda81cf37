#pragma once

#include "gref.h"
#include "webshell/tray.h"

#include <libayatana-appindicator/app-indicator.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <memory>

namespace webshell::gtk {

class GtkApp;

// A tray icon drawn by the indicator service. The service delivers menu
// choices but no clicks on the icon itself, so tray events never arrive on
// this platform; the opening of the menu does.
class GtkTray final : public TrayIcon {
public:
    static Result<std::shared_ptr<GtkTray>> create(GtkApp& app, TrayIconSpec spec);
    ~GtkTray() override;

private:
    GtkTray(GtkApp& app, TrayIconSpec spec);
    // One disabled item naming the icon, for an icon without a menu yet.
    static Menu placeholder_menu(const TrayIconSpec& spec);
    void watch_menu_opening();
    void menu_opening();
    Status set_icon_impl(const Image&) override;
    Status set_tooltip_impl(const std::string&) override;
    Status set_menu_impl(const Menu&) override;
    Status set_visible_impl(bool) override;
    GtkWidget* build_menu(const std::vector<MenuEntry>& entries);

    struct MenuActivation {
        GtkTray* tray;
        std::string id;
    };
    static void on_activate(GtkMenuItem*, gpointer data);

    GtkApp& m_app;
    TrayIconSpec m_spec;
    GRef<AppIndicator> m_indicator;
    // The installed menu; the indicator holds it too, and it is destroyed
    // when the next one replaces it.
    GRef<GtkWidget> m_menu;
    // The root of the menu as exported over D-Bus, whose opening is watched.
    GRef<DbusmenuMenuitem> m_watched_root;
    unsigned m_icon_serial = 0;
};

}
