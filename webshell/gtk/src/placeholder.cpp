/*
 * Paints a window placeholder with cairo and pango: a flat background, then a header band, then a
 * rounded card centred below it. paint_placeholder draws these in that order, so each layer covers
 * the one before. The header centres the optional icon and the name together as one group. The
 * card holds an accent ring and dot with a heading centred under them. Colours arrive as packed
 * 0xRRGGBB integers, which channels_of splits into cairo's 0–1 channels.
 */
#include "placeholder.h"

#include "gref.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace webshell::gtk {

namespace {

constexpr double kHeaderHeight = 50;
constexpr double kIconSide = 22;
constexpr double kIconGap = 10;
// The header's name is followed by an empty host name with a margin; the
// group is centred with both.
constexpr double kTrailingGap = 16;
constexpr double kCardMaxWidth = 460;
constexpr double kCardMargin = 24;
constexpr double kCardHeight = 246;
constexpr double kCardRadius = 14;
constexpr double kPulseCentre = 1 + 32 + 22 + 32; // from the card's top
constexpr double kHeadingTop = 1 + 32 + 22 + 64 + 18;

// Traces four quarter arcs clockwise from the top-right corner. The new sub-path keeps cairo from
// joining a line from the current point. The radius must not exceed half of w or h, which
// paint_card checks for the width.
void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The font size is absolute, in pixels, so it does not follow the screen's DPI. The description is
// freed right away because the layout keeps its own copy.
GRef<PangoLayout> text_layout(cairo_t* cr, const std::string& text, double pixels)
{
    auto layout = GRef<PangoLayout>::adopt(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_weight(font, PANGO_WEIGHT_SEMIBOLD);
    pango_font_description_set_absolute_size(font, pixels * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
    return layout;
}

struct TextSize {
    double width, height;
};

TextSize text_size(PangoLayout* layout)
{
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    return { static_cast<double>(w), static_cast<double>(h) };
}

void paint_header(cairo_t* cr, int width, const WindowPlaceholder& p, GdkPixbuf* icon)
{
    auto* gradient = cairo_pattern_create_linear(0, 0, width, 0);
    const double stops[] = { 0.0, 0.6, 1.0 };
    // Each header colour takes the stop at the same index, so the colours spread over 0, 0.6 and
    // 1.0 of the width.
    for (std::size_t i = 0; i < p.header_rgb.size(); ++i) {
        auto c = channels_of(p.header_rgb[i]);
        cairo_pattern_add_color_stop_rgb(gradient, stops[i], c.red, c.green, c.blue);
    }
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 0, 0, width, kHeaderHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    // A one-pixel line of 40% black just under the header marks its edge.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_rectangle(cr, 0, kHeaderHeight, width, 1);
    cairo_fill(cr);

    auto name = text_layout(cr, p.name, 16);
    TextSize name_size = text_size(name.get());
    // For example, with an icon and a name 100 pixels wide: group = 22 + 10 + 100 + 16 = 148. In
    // an 800-pixel window, x = 326, and the name starts at 358.
    double group = (icon ? kIconSide + kIconGap : 0) + name_size.width + kTrailingGap;
    double x = std::round((width - group) / 2);
    if (icon) {
        cairo_save(cr);
        cairo_translate(cr, x, (kHeaderHeight - kIconSide) / 2);
        // Scales an icon of any size to fill a 22 by 22 square.
        cairo_scale(cr, kIconSide / gdk_pixbuf_get_width(icon), kIconSide / gdk_pixbuf_get_height(icon));
        gdk_cairo_set_source_pixbuf(cr, icon, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        x += kIconSide + kIconGap;
    }
    set_source_rgb(cr, p.text_rgb);
    cairo_move_to(cr, x, std::round((kHeaderHeight - name_size.height) / 2));
    pango_cairo_show_layout(cr, name.get());
}

void paint_card(cairo_t* cr, int width, int height, const WindowPlaceholder& p)
{
    // A 400-pixel window gives min(460, 352) = 352. Any window 76 pixels wide or less leaves no
    // room for the corners, so no card is drawn.
    double card_width = std::min(kCardMaxWidth, width - 2 * kCardMargin);
    if (card_width <= 2 * kCardRadius)
        return;
    double below_header = kHeaderHeight + 1;
    double x = std::round((width - card_width) / 2);
    // With height 600: (600 − 51 − 246) / 2 = 151.5, so y = round(202.5) = 203. The card always
    // sits at least 24 pixels below the header line.
    double y = std::round(below_header + std::max(kCardMargin, (height - below_header - kCardHeight) / 2));
    // The half-pixel offset, with one pixel taken off the size, puts the one-pixel border on pixel
    // centres so it stays sharp.
    rounded_rectangle(cr, x + 0.5, y + 0.5, card_width - 1, kCardHeight - 1, kCardRadius);
    set_source_rgb(cr, p.card_rgb);
    // Keeps the path so the faint white border strokes the same outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    double cx = x + card_width / 2;
    double cy = y + kPulseCentre;
    set_source_rgb(cr, p.accent_rgb, 0.6);
    cairo_set_line_width(cr, 2);
    cairo_arc(cr, cx, cy, 23, 0, 2 * M_PI);
    cairo_stroke(cr);
    set_source_rgb(cr, p.accent_rgb);
    cairo_arc(cr, cx, cy, 8, 0, 2 * M_PI);
    cairo_fill(cr);

    auto heading = text_layout(cr, p.heading, 18);
    set_source_rgb(cr, p.text_rgb);
    cairo_move_to(cr, std::round(cx - text_size(heading.get()).width / 2), y + kHeadingTop);
    pango_cairo_show_layout(cr, heading.get());
}

}

Channels channels_of(std::uint32_t rgb)
{
    // For example, 0x336699 gives 0.2, 0.4 and 0.6.
    return { ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0 };
}

void set_source_rgb(cairo_t* cr, std::uint32_t rgb, double alpha)
{
    auto c = channels_of(rgb);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha);
}

void paint_placeholder(cairo_t* cr, int width, int height, std::uint32_t background_rgb, const WindowPlaceholder& placeholder, GdkPixbuf* icon)
{
    set_source_rgb(cr, background_rgb);
    cairo_paint(cr);
    paint_header(cr, width, placeholder, icon);
    paint_card(cr, width, height, placeholder);
}

}
