#pragma once

#include "webshell/tray.h"

#include <optional>
#include <string>

namespace webshell::sim {

class SimApp;

struct SimTrayState {
    std::optional<Image> icon;
    std::string tooltip;
    std::optional<Menu> menu;
    bool visible = true;
    bool icon_as_template = false;
    bool show_menu_on_left_click = true;
};

class SimTrayIcon final : public TrayIcon {
public:
    SimTrayIcon(SimApp& app, TrayIconSpec spec);

    SimTrayState snapshot() const;
    const TrayIconSpec& spec() const { return m_spec; }

private:
    Status set_icon_impl(const Image&) override;
    Status set_tooltip_impl(const std::string&) override;
    Status set_menu_impl(const Menu&) override;
    Status set_visible_impl(bool) override;

    Status begin(const std::string& operation);

    SimApp& m_app;
    TrayIconSpec m_spec;
    SimTrayState m_state;
};

}
