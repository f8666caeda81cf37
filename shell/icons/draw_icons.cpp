// Draws the application's icons: the mark (a light-red "V" on a near-black
// rounded square, the same drawing as the splash page's header) at the
// bundle sizes, and the three tray images that double as the host API's
// health light. Built with the shell but run by hand; its output is kept in
// this folder and embedded into the program.
//
//   draw_icons <output folder>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Rgb {
    double r, g, b;
};

constexpr Rgb hex(std::uint32_t value)
{
    return { ((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0 };
}

constexpr Rgb kSquare = hex(0x0a0a0a);
constexpr Rgb kLetter = hex(0xdc2626);
constexpr Rgb kAmber = hex(0xf59e0b);
constexpr Rgb kRed = hex(0xff2d2d);

// The letterform of the splash page's mark, in its 32-unit square:
// M8.5 8.5h3.7L16 19.6l3.8-11.1h3.7L18 23.5h-4z
constexpr std::array<std::array<double, 2>, 7> kLetterform { {
    { 8.5, 8.5 },
    { 12.2, 8.5 },
    { 16.0, 19.6 },
    { 19.8, 8.5 },
    { 23.5, 8.5 },
    { 18.0, 23.5 },
    { 14.0, 23.5 },
} };

bool in_letterform(double x, double y)
{
    bool inside = false;
    for (std::size_t i = 0, j = kLetterform.size() - 1; i < kLetterform.size(); j = i++) {
        auto [xi, yi] = kLetterform[i];
        auto [xj, yj] = kLetterform[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Corner radius 7 of 32, as on the splash page.
bool in_rounded_square(double x, double y)
{
    constexpr double radius = 7.0;
    if (x < 0 || y < 0 || x > 32 || y > 32)
        return false;
    double cx = std::clamp(x, radius, 32 - radius);
    double cy = std::clamp(y, radius, 32 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

struct Dot {
    Rgb colour;
};

// The colour at a point of the 32-unit square, or nothing where the icon is
// transparent. The status dot sits at the lower right inside a ring of the
// square's colour, so that it stays apart from the letterform.
std::optional<Rgb> colour_at(double x, double y, std::optional<Dot> dot)
{
    if (dot) {
        constexpr double cx = 24.5, cy = 24.5, ring = 7.0, inner = 5.5;
        double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 <= inner * inner)
            return dot->colour;
        if (d2 <= ring * ring)
            return kSquare;
    }
    if (!in_rounded_square(x, y))
        return std::nullopt;
    if (in_letterform(x, y))
        return kLetter;
    return kSquare;
}

std::vector<std::uint8_t> render(std::uint32_t size, std::optional<Dot> dot)
{
    // 4 x 4 samples per pixel smooth the edges.
    constexpr int kSamples = 4;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const double unit = 32.0 / size;
    for (std::uint32_t py = 0; py < size; ++py) {
        for (std::uint32_t px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    double x = (px + (sx + 0.5) / kSamples) * unit;
                    double y = (py + (sy + 0.5) / kSamples) * unit;
                    if (auto colour = colour_at(x, y, dot)) {
                        r += colour->r;
                        g += colour->g;
                        b += colour->b;
                        a += 1;
                    }
                }
            }
            auto* out = &rgba[(static_cast<std::size_t>(py) * size + px) * 4];
            if (a > 0) {
                out[0] = static_cast<std::uint8_t>(std::lround(r / a * 255));
                out[1] = static_cast<std::uint8_t>(std::lround(g / a * 255));
                out[2] = static_cast<std::uint8_t>(std::lround(b / a * 255));
            }
            out[3] = static_cast<std::uint8_t>(std::lround(a / (kSamples * kSamples) * 255));
        }
    }
    return rgba;
}

void write_png(const fs::path& path, std::uint32_t size, const std::vector<std::uint8_t>& rgba)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot encode " + path.string());
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (std::uint32_t row = 0; row < size; ++row)
        png_write_row(png, &rgba[static_cast<std::size_t>(row) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: draw_icons <output folder>\n";
        return 2;
    }
    fs::path out = argv[1];
    struct Icon {
        const char* name;
        std::uint32_t size;
        std::optional<Dot> dot;
    };
    const Icon icons[] = {
        { "32x32.png", 32, std::nullopt },
        { "128x128.png", 128, std::nullopt },
        { "128x128@2x.png", 256, std::nullopt },
        { "icon.png", 512, std::nullopt },
        { "tray-normal.png", 512, std::nullopt },
        { "tray-checking.png", 512, Dot { kAmber } },
        { "tray-unreachable.png", 512, Dot { kRed } },
    };
    try {
        fs::create_directories(out);
        for (const auto& icon : icons) {
            write_png(out / icon.name, icon.size, render(icon.size, icon.dot));
            std::cout << (out / icon.name).string() << "\n";
        }
    } catch (const std::exception& error) {
        std::cerr << "draw_icons: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
