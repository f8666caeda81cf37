// The icons drawn by shell/icons/draw_icons, carried in the program image.
#include "vellmoor/desktop/tray_icons.h"

#include <array>

// Each icon becomes a pair of symbols around its bytes.
#define VELLMOOR_EMBED_ICON(symbol, file)                           \
    __asm__(".section .rodata\n"                                    \
            ".balign 16\n"                                          \
            #symbol "_start:\n"                                     \
            ".incbin \"" VELLMOOR_ICON_DIR "/" file "\"\n" #symbol "_end:\n" \
            ".previous\n");                                         \
    extern "C" const std::uint8_t symbol##_start[] __asm__(#symbol "_start"); \
    extern "C" const std::uint8_t symbol##_end[] __asm__(#symbol "_end")

VELLMOOR_EMBED_ICON(vellmoor_icon_32, "32x32.png");
VELLMOOR_EMBED_ICON(vellmoor_icon_128, "128x128.png");
VELLMOOR_EMBED_ICON(vellmoor_icon_256, "128x128@2x.png");
VELLMOOR_EMBED_ICON(vellmoor_icon_512, "icon.png");
VELLMOOR_EMBED_ICON(vellmoor_tray_normal, "tray-normal.png");
VELLMOOR_EMBED_ICON(vellmoor_tray_checking, "tray-checking.png");
VELLMOOR_EMBED_ICON(vellmoor_tray_unreachable, "tray-unreachable.png");

namespace vellmoor::desktop {

namespace {

std::span<const std::uint8_t> bytes(const std::uint8_t* start, const std::uint8_t* end)
{
    return { start, static_cast<std::size_t>(end - start) };
}

}

std::span<const std::uint8_t> embedded_icon(std::string_view key)
{
    struct Entry {
        std::string_view key;
        const std::uint8_t* start;
        const std::uint8_t* end;
    };
    const std::array<Entry, 4> icons { {
        { "icons/32x32.png", vellmoor_icon_32_start, vellmoor_icon_32_end },
        { "icons/128x128.png", vellmoor_icon_128_start, vellmoor_icon_128_end },
        { "icons/128x128@2x.png", vellmoor_icon_256_start, vellmoor_icon_256_end },
        { "icons/icon.png", vellmoor_icon_512_start, vellmoor_icon_512_end },
    } };
    for (const auto& icon : icons)
        if (icon.key == key)
            return bytes(icon.start, icon.end);
    return {};
}

std::span<const std::uint8_t> tray_png(TrayImage image)
{
    switch (image) {
    case TrayImage::Checking:
        return bytes(vellmoor_tray_checking_start, vellmoor_tray_checking_end);
    case TrayImage::Unreachable:
        return bytes(vellmoor_tray_unreachable_start, vellmoor_tray_unreachable_end);
    case TrayImage::Normal:
        break;
    }
    return bytes(vellmoor_tray_normal_start, vellmoor_tray_normal_end);
}

}
