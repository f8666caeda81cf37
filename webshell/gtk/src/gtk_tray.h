#pragma once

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
    ~GtkTray() override;

    const std::string& id() const override { return m_spec.id; }
    Status set_icon(const Image&) override;
    Status set_tooltip(const std::string&) override;
    Status set_menu(const Menu&) override;
    Status set_visible(bool) override;

private:
    GtkTray(GtkApp& app, TrayIconSpec spec);
    Status write_icon(const Image&);
    GtkWidget* build_menu(const std::vector<MenuEntry>& entries);

    struct MenuActivation {
        GtkTray* tray;
        std::string id;
    };
    static void on_activate(GtkMenuItem*, gpointer data);

    GtkApp& m_app;
    TrayIconSpec m_spec;
    AppIndicator* m_indicator = nullptr;
    GtkWidget* m_menu = nullptr;
    unsigned m_icon_serial = 0;
};

}
