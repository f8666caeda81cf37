#include "vellmoor/config/app_config.h"

#include "vellmoor/config/build_settings.h"
#include "vellmoor/config/contract.h"

namespace vellmoor::config {

const WindowConfig* AppConfig::window(std::string_view label) const
{
    for (const auto& w : windows)
        if (w.label == label)
            return &w;
    return nullptr;
}

const AppConfig& app_config()
{
    static const AppConfig config = [] {
        AppConfig c;
        c.product_name = "Vellmoor";
        c.version = build::kVersion;
        c.identifier = "group.fennaworks.ambrel-onprem-host";
        c.package_name = "vellmoor";
        c.package_description = "Native shell around the vellmoor webapp";
        c.dev_url = "http://localhost:3000/";
        c.asset_scheme = kAssetScheme;
        c.asset_host = kAssetHost;

        WindowConfig main {};
        main.label = "main";
        main.start_page = "splash.html";
        main.title = "Vellmoor";
        main.width = 365;
        main.height = 900;
        main.min_width = 360;
        main.min_height = 560;
        main.decorations = false;
        main.resizable = true;
        main.maximizable = true;
        main.minimizable = true;
        main.closable = true;
        main.visible = true;
        main.focused = true;
        main.focusable = true;
        main.accept_first_mouse = true;
        main.shadow = true;
        main.drag_drop = true;
        c.windows.push_back(main);

        c.tray = TrayConfig {
            .id = "ambrel-tray",
            .icon_path = "icons/32x32.png",
            .icon_as_template = true,
            .show_menu_on_left_click = true,
            .tooltip = "Vellmoor",
        };

        c.updater.endpoints = { build::kUpdateEndpoint };
        c.updater.pubkey = build::kUpdatePubkey;
        c.bundle_icons = { "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png" };
        return c;
    }();
    return config;
}

}
