#pragma once

#include "gref.h"
#include "webshell/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <memory>

namespace webshell::gtk {

class GtkApp;

// A tray icon drawn by the indicator service. The service delivers menu
// choices but no clicks on the icon itself, so tray events never arrive on
// this platform.
class GtkTray final : public TrayIcon {
public:
    static Result<std::shared_ptr<GtkTray>> create(GtkApp& app, TrayIconSpec spec);

private:
    GtkTray(GtkApp& app, TrayIconSpec spec);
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
    // The installed menu; the indicator holds it, and it is destroyed when
    // the next one replaces it.
    GtkWidget* m_menu = nullptr;
    unsigned m_icon_serial = 0;
};

}
