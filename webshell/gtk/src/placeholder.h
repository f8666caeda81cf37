#pragma once

#include "webshell/app.h"

#include <gdk/gdk.h>

namespace webshell::gtk {

// 0xRRGGBB as cairo and GDK take it, each channel from 0 to 1.
struct Channels {
    double red, green, blue;
};
Channels channels_of(std::uint32_t rgb);

void set_source_rgb(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0);

// Paints `placeholder` over `background_rgb` on a window `width` × `height`
// logical pixels. Its measures follow the splash page's (a 50-pixel header,
// a card at most 460 pixels wide with 24 pixels on each side), so that the
// page, when it paints, lands on the same places. `icon` may be null.
void paint_placeholder(cairo_t* cr, int width, int height, std::uint32_t background_rgb, const WindowPlaceholder& placeholder, GdkPixbuf* icon);

}
