/*
 * Checks tray icon arguments on the calling thread, then runs each platform change synchronously
 * through the App's dispatch_sync and returns its status.
 */
#include "webshell/tray.h"

#include "webshell/app.h"

#include <cstddef>
#include <utility>

namespace webshell {

TrayIcon::TrayIcon(App& app, std::string id)
    : m_app(app)
    , m_id(std::move(id))
{
}

Status TrayIcon::set_icon(const Image& image)
{
    // The buffer must hold four bytes per pixel, so a 16 by 16 image needs exactly 1024 bytes.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return fail("tray image has the wrong size");
    return m_app.dispatch_sync([&] { return set_icon_impl(image); });
}

Status TrayIcon::set_tooltip(const std::string& tooltip)
{
    return m_app.dispatch_sync([&] { return set_tooltip_impl(tooltip); });
}

Status TrayIcon::set_menu(const Menu& menu)
{
    return m_app.dispatch_sync([&] { return set_menu_impl(menu); });
}

Status TrayIcon::set_visible(bool visible)
{
    return m_app.dispatch_sync([&] { return set_visible_impl(visible); });
}

}
