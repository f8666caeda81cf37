#include "gtk_tray.h"

#include "gtk_app.h"

#include <cstdio>

namespace webshell::gtk {

GtkTray::GtkTray(GtkApp& app, TrayIconSpec spec)
    : TrayIcon(app, spec.id)
    , m_app(app)
    , m_spec(std::move(spec))
{
}

Result<std::shared_ptr<GtkTray>> GtkTray::create(GtkApp& app, TrayIconSpec spec)
{
    std::shared_ptr<GtkTray> tray(new GtkTray(app, std::move(spec)));
    tray->m_indicator = GRef<AppIndicator>::adopt(app_indicator_new(tray->m_spec.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!tray->m_indicator)
        return fail("cannot create the tray icon " + tray->m_spec.id);
    if (tray->m_spec.icon) {
        if (auto status = tray->set_icon(*tray->m_spec.icon); !status)
            return std::unexpected(status.error());
    }
    app_indicator_set_title(tray->m_indicator.get(), tray->m_spec.tooltip.c_str());
    if (tray->m_spec.menu) {
        if (auto status = tray->set_menu(*tray->m_spec.menu); !status)
            return std::unexpected(status.error());
    }
    app_indicator_set_status(tray->m_indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

Status GtkTray::set_icon_impl(const Image& image)
{
    std::string directory = m_app.tray_icon_directory();
    if (directory.empty())
        return fail("no folder for tray images");
    // The indicator service caches images by name, so each image gets a
    // fresh one and the previous file goes.
    std::string previous = directory + "/" + m_spec.id + "-" + std::to_string(m_icon_serial) + ".png";
    std::string name = m_spec.id + "-" + std::to_string(++m_icon_serial);
    std::string path = directory + "/" + name + ".png";
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr));
    GError* raw_error = nullptr;
    bool saved = gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", &raw_error, nullptr);
    GErrorPtr error(raw_error);
    if (!saved)
        return fail(error_text(error, "cannot write the tray image"));
    app_indicator_set_icon_theme_path(m_indicator.get(), directory.c_str());
    app_indicator_set_icon_full(m_indicator.get(), name.c_str(), m_spec.tooltip.c_str());
    std::remove(previous.c_str());
    return {};
}

void GtkTray::on_activate(GtkMenuItem*, gpointer data)
{
    auto* activation = static_cast<MenuActivation*>(data);
    if (activation->tray->m_spec.on_menu_event)
        activation->tray->m_spec.on_menu_event(activation->id);
}

GtkWidget* GtkTray::build_menu(const std::vector<MenuEntry>& entries)
{
    GtkWidget* menu = gtk_menu_new();
    for (const auto& entry : entries) {
        GtkWidget* widget = nullptr;
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            widget = gtk_menu_item_new_with_label(item->text.c_str());
            gtk_widget_set_sensitive(widget, item->enabled);
            auto* activation = new MenuActivation { this, item->id };
            g_signal_connect_data(widget, "activate", G_CALLBACK(&GtkTray::on_activate), activation,
                [](gpointer data, GClosure*) { delete static_cast<MenuActivation*>(data); }, GConnectFlags(0));
        } else if (std::holds_alternative<MenuSeparator>(entry)) {
            widget = gtk_separator_menu_item_new();
        } else {
            const auto& submenu = std::get<Submenu>(entry);
            widget = gtk_menu_item_new_with_label(submenu.text.c_str());
            gtk_widget_set_sensitive(widget, submenu.enabled);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), build_menu(submenu.items));
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
    return menu;
}

Status GtkTray::set_tooltip_impl(const std::string& tooltip)
{
    m_spec.tooltip = tooltip;
    app_indicator_set_title(m_indicator.get(), tooltip.c_str());
    return {};
}

Status GtkTray::set_menu_impl(const Menu& menu)
{
    GtkWidget* built = build_menu(menu.items);
    app_indicator_set_menu(m_indicator.get(), GTK_MENU(built));
    if (m_menu)
        gtk_widget_destroy(m_menu);
    m_menu = built;
    return {};
}

Status GtkTray::set_visible_impl(bool visible)
{
    app_indicator_set_status(m_indicator.get(), visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    return {};
}

}
