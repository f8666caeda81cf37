#pragma once

#include "webshell/menu.h"
#include "webshell/result.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace webshell {

enum class MouseButton {
    Left,
    Right,
    Middle,
};

enum class ButtonState {
    Down,
    Up,
};

struct TrayEvent {
    enum class Kind {
        Click,
        DoubleClick,
        Enter,
        Move,
        Leave,
    };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

struct TrayIconSpec {
    std::string id;
    std::optional<Image> icon;
    std::string tooltip;
    bool icon_as_template = false;
    bool show_menu_on_left_click = true;
    std::optional<Menu> menu;
    // Called on the main thread with the clicked item's id.
    std::function<void(std::string_view)> on_menu_event;
    // Called on the main thread. Some platforms never deliver these.
    std::function<void(const TrayEvent&)> on_tray_event;
};

class App;

// A tray icon, looked up by id. As with windows, the public operations may
// be called from any thread: they check their arguments and carry the call
// to the main thread, where the backend's `*_impl` runs.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    const std::string& id() const { return m_id; }
    // The image must hold width x height RGBA pixels, and not none.
    Status set_icon(const Image&);
    Status set_tooltip(const std::string&);
    Status set_menu(const Menu&);
    Status set_visible(bool);

protected:
    TrayIcon(App& app, std::string id);

    virtual Status set_icon_impl(const Image&) = 0;
    virtual Status set_tooltip_impl(const std::string&) = 0;
    virtual Status set_menu_impl(const Menu&) = 0;
    virtual Status set_visible_impl(bool) = 0;

private:
    App& m_app;
    std::string m_id;
};

}
