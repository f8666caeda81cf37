#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vellmoor::config {

struct WindowConfig {
    std::string_view label;
    std::string_view start_page; // a path of the embedded assets
    std::string_view title;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t min_width;
    std::uint32_t min_height;
    bool decorations;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool visible;
    bool focused;
    bool focusable;
    bool accept_first_mouse;
    bool shadow;
    bool drag_drop;
    bool transparent;
    bool fullscreen;
    bool maximized;
    bool always_on_top;
    bool always_on_bottom;
    bool visible_on_all_workspaces;
    bool skip_taskbar;
    bool center;
};

struct TrayConfig {
    std::string_view id;
    std::string_view icon_path; // a key of the embedded icons
    bool icon_as_template;
    bool show_menu_on_left_click;
    std::string_view tooltip;
};

struct UpdaterConfig {
    std::vector<std::string_view> endpoints;
    // Base64 of the two-line minisign public key file; empty means the
    // installer is not configured.
    std::string_view pubkey;
};

struct AppConfig {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view package_name;
    std::string_view package_description;
    std::string_view dev_url;
    std::string_view asset_scheme; // pages of this scheme are local
    std::string_view asset_host;
    std::vector<WindowConfig> windows;
    TrayConfig tray;
    UpdaterConfig updater;
    std::vector<std::string_view> bundle_icons;

    const WindowConfig* window(std::string_view label) const;
};

// Fixed at build time; nothing is read from disk or the environment.
const AppConfig& app_config();

}
