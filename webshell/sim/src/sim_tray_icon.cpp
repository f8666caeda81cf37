#include "webshell/sim/sim_tray_icon.h"

#include "operation_text.h"
#include "webshell/sim/sim_app.h"

namespace webshell::sim {

SimTrayIcon::SimTrayIcon(SimApp& app, TrayIconSpec spec)
    : TrayIcon(app, spec.id)
    , m_app(app)
    , m_spec(std::move(spec))
{
    m_state.icon = m_spec.icon;
    m_state.tooltip = m_spec.tooltip;
    m_state.menu = m_spec.menu;
    m_state.icon_as_template = m_spec.icon_as_template;
    m_state.show_menu_on_left_click = m_spec.show_menu_on_left_click;
}

SimTrayState SimTrayIcon::snapshot() const
{
    std::lock_guard guard(m_app.lock());
    return m_state;
}

Status SimTrayIcon::begin(const std::string& operation)
{
    m_app.record("tray:" + m_spec.id + "." + operation);
    return m_app.check("tray." + operation.substr(0, operation.find('(')));
}

Status SimTrayIcon::set_icon_impl(const Image& image)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_icon(" + std::to_string(image.width) + "x" + std::to_string(image.height) + ")"); !status)
        return status;
    m_state.icon = image;
    return {};
}

Status SimTrayIcon::set_tooltip_impl(const std::string& tooltip)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_tooltip(" + tooltip + ")"); !status)
        return status;
    m_state.tooltip = tooltip;
    return {};
}

Status SimTrayIcon::set_menu_impl(const Menu& menu)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_menu()"); !status)
        return status;
    m_state.menu = menu;
    return {};
}

Status SimTrayIcon::set_visible_impl(bool visible)
{
    std::lock_guard guard(m_app.lock());
    if (auto status = begin("set_visible(" + bool_text(visible) + ")"); !status)
        return status;
    m_state.visible = visible;
    return {};
}

}
