// The icons drawn by shell/icons/draw_icons, which the build embeds into the
// program (vellmoor_embed in shell/CMakeLists.txt).
#include "vellmoor/desktop/tray_icons.h"

#include <array>

namespace vellmoor::desktop {

namespace icons {

extern const std::span<const std::uint8_t> icon_32;
extern const std::span<const std::uint8_t> icon_128;
extern const std::span<const std::uint8_t> icon_256;
extern const std::span<const std::uint8_t> icon_512;
extern const std::span<const std::uint8_t> tray_normal;
extern const std::span<const std::uint8_t> tray_checking;
extern const std::span<const std::uint8_t> tray_unreachable;

}

std::span<const std::uint8_t> embedded_icon(std::string_view key)
{
    struct Entry {
        std::string_view key;
        std::span<const std::uint8_t> bytes;
    };
    const std::array<Entry, 4> bundle { {
        { "icons/32x32.png", icons::icon_32 },
        { "icons/128x128.png", icons::icon_128 },
        { "icons/128x128@2x.png", icons::icon_256 },
        { "icons/icon.png", icons::icon_512 },
    } };
    for (const auto& icon : bundle)
        if (icon.key == key)
            return icon.bytes;
    return {};
}

std::span<const std::uint8_t> tray_png(TrayImage image)
{
    switch (image) {
    case TrayImage::Checking:
        return icons::tray_checking;
    case TrayImage::Unreachable:
        return icons::tray_unreachable;
    case TrayImage::Normal:
        break;
    }
    return icons::tray_normal;
}

}
