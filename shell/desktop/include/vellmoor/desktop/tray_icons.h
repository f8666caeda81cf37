#pragma once

#include "webshell/menu.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace vellmoor::desktop {

// The tray icon's three faces, which double as the host API's health light.
enum class TrayImage {
    Normal,      // the last fetch decoded, or nothing fetched yet
    Checking,    // one failed request since the last decoded list
    Unreachable, // two or more
};

// The PNG bytes of an icon carried in the program, by its bundle key
// ("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
// "icons/icon.png"); empty for an unknown key.
std::span<const std::uint8_t> embedded_icon(std::string_view key);

// The PNG bytes of a tray image (512 x 512).
std::span<const std::uint8_t> tray_png(TrayImage image);

// Decodes a PNG into 8-bit RGBA. The icons are part of the program, so a
// failure is an unrecoverable error.
webshell::Image decode_icon(std::span<const std::uint8_t> png);

// A tray image, decoded on first use.
const webshell::Image& tray_image(TrayImage image);

// The tooltip shown with a tray image.
std::string_view tray_tooltip(TrayImage image);

}
