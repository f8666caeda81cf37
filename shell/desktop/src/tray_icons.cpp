#include "vellmoor/desktop/tray_icons.h"

#include "webshell/panic.h"

#include <png.h>

#include <cstring>

namespace vellmoor::desktop {

webshell::Image decode_icon(std::span<const std::uint8_t> png)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&image, png.data(), png.size()))
        webshell::panic(std::string("the built-in icon could not be decoded: ") + (png.empty() ? "no image data" : image.message));
    image.format = PNG_FORMAT_RGBA;
    webshell::Image decoded;
    decoded.width = image.width;
    decoded.height = image.height;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr)) {
        std::string reason = image.message;
        png_image_free(&image);
        webshell::panic("the built-in icon could not be decoded: " + reason);
    }
    return decoded;
}

const webshell::Image& tray_image(TrayImage image)
{
    static const webshell::Image normal = decode_icon(tray_png(TrayImage::Normal));
    static const webshell::Image checking = decode_icon(tray_png(TrayImage::Checking));
    static const webshell::Image unreachable = decode_icon(tray_png(TrayImage::Unreachable));
    switch (image) {
    case TrayImage::Checking:
        return checking;
    case TrayImage::Unreachable:
        return unreachable;
    case TrayImage::Normal:
        break;
    }
    return normal;
}

std::string_view tray_tooltip(TrayImage image)
{
    switch (image) {
    case TrayImage::Checking:
        return "Vellmoor — checking API";
    case TrayImage::Unreachable:
        return "Vellmoor — API unreachable";
    case TrayImage::Normal:
        break;
    }
    return "Vellmoor";
}

}
