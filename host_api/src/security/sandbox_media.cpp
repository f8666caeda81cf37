/*
 * Draws the sandbox's 640×360 JPEG frames and synthesises its WAV clips entirely from code.
 * draw_frame_jpeg paints a Canvas with a scene chosen by FrameScene, tinted by FrameTone and
 * shifted by a variant folded into eight phases. encode then hands the RGB buffer to libjpeg
 * through encode_rgb. synthesise_wav builds 16 kHz mono 16-bit PCM samples and wraps them in a
 * RIFF header.
 */
#include "security/sandbox_media.h"

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace vellmoor::host_api {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Rgb {
    int r, g, b;
};

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library's default error handler ends the process. Only plain C
// objects live in this frame, so jumping out of it on an error is sound.
bool encode_rgb(const unsigned char* pixels, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo {};
    JpegErrors errors {};
    cinfo.err = jpeg_std_error(&errors.manager);
    // c->err points at errors.manager, the first member of JpegErrors, so the cast recovers the
    // struct and its jump buffer.
    errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); };
    // setjmp returns 0 when first armed. A libjpeg error lands back here with 1, and the partly
    // built compressor is destroyed before failure is reported.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer and sets *out and *size; the caller frees it with free,
    // even after a failure.
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 82, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(&pixels[static_cast<std::size_t>(cinfo.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

class Canvas {
public:
    Canvas()
        : m_pixels(static_cast<std::size_t>(kWidth * kHeight * 3))
    {
    }

    // Points off the canvas are ignored and channels are clamped to 0–255, so the shapes below may
    // overrun the edges and colours may be computed past range.
    void put(int x, int y, Rgb c)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        auto* p = &m_pixels[static_cast<std::size_t>((y * kWidth + x) * 3)];
        p[0] = static_cast<unsigned char>(std::clamp(c.r, 0, 255));
        p[1] = static_cast<unsigned char>(std::clamp(c.g, 0, 255));
        p[2] = static_cast<unsigned char>(std::clamp(c.b, 0, 255));
    }

    void vertical_gradient(int y0, int y1, Rgb top, Rgb bottom)
    {
        for (int y = y0; y < y1; ++y) {
            // t runs from 0 at y0 to exactly 1 at y1 - 1: for rows 0 to 260, the last row 259 gets
            // the bottom colour, and a one-row band takes the top colour.
            double t = y1 > y0 + 1 ? double(y - y0) / double(y1 - y0 - 1) : 0.0;
            Rgb c { int(top.r + (bottom.r - top.r) * t), int(top.g + (bottom.g - top.g) * t), int(top.b + (bottom.b - top.b) * t) };
            for (int x = 0; x < kWidth; ++x)
                put(x, y, c);
        }
    }

    void rect(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(x, y, c);
    }

    void disc(int cx, int cy, int radius, Rgb c)
    {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    put(x, y, c);
    }

    void frame(int width, Rgb c)
    {
        rect(0, 0, kWidth, width, c);
        rect(0, kHeight - width, kWidth, kHeight, c);
        rect(0, 0, width, kHeight, c);
        rect(kWidth - width, 0, kWidth, kHeight, c);
    }

    // A soft light moving across: brightens a band of columns.
    void light(int centre, int half_width, int amount)
    {
        for (int y = 0; y < kHeight; ++y)
            for (int x = std::max(0, centre - half_width); x < std::min(kWidth, centre + half_width); ++x) {
                auto* p = &m_pixels[static_cast<std::size_t>((y * kWidth + x) * 3)];
                // The brightening falls off linearly: with half_width 90 and amount 40, a pixel 45
                // columns from centre gains 40 × 45 / 90 = 20, and channels stop at 255. With
                // half_width 0 the column range is empty, so the division never runs.
                int add = amount * (half_width - std::abs(x - centre)) / half_width;
                for (int i = 0; i < 3; ++i)
                    p[i] = static_cast<unsigned char>(std::min(255, p[i] + add));
            }
    }

    std::string encode() const
    {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // On failure this frees whatever libjpeg had allocated and then throws; on success it
        // copies the bytes into a string and frees the buffer.
        if (!encode_rgb(m_pixels.data(), &out, &size)) {
            std::free(out);
            throw std::runtime_error("JPEG encoding failed");
        }
        std::string bytes(reinterpret_cast<const char*>(out), size);
        std::free(out);
        return bytes;
    }

private:
    std::vector<unsigned char> m_pixels;
};

Rgb tone_colour(FrameTone tone)
{
    switch (tone) {
    case FrameTone::Owner:
        return { 16, 185, 129 };
    case FrameTone::Alert:
        return { 239, 68, 68 };
    case FrameTone::Warn:
        return { 245, 158, 11 };
    case FrameTone::Neutral:
        break;
    }
    return { 120, 120, 130 };
}

void draw_doorway(Canvas& c, int shift)
{
    c.vertical_gradient(0, 260, { 92, 98, 110 }, { 70, 74, 84 });
    c.vertical_gradient(260, kHeight, { 60, 52, 46 }, { 38, 33, 30 });
    // shift moves the whole door horizontally; every caller passes 0, which puts the door between
    // x 250 and 390.
    int x0 = 250 + shift;
    c.rect(x0 - 12, 40, x0 + 152, 262, { 200, 196, 186 });
    c.rect(x0, 52, x0 + 140, 262, { 112, 72, 44 });
    c.rect(x0 + 14, 70, x0 + 126, 150, { 126, 84, 52 });
    c.rect(x0 + 14, 164, x0 + 126, 246, { 126, 84, 52 });
    c.disc(x0 + 118, 160, 6, { 214, 180, 90 });
    c.rect(x0 - 40, 262, x0 + 180, 276, { 150, 146, 140 });
}

void draw_person(Canvas& c, int x, Rgb coat)
{
    c.disc(x, 120, 26, { 224, 188, 160 });
    c.rect(x - 38, 150, x + 38, 262, coat);
    c.rect(x - 30, 262, x - 6, 330, { 40, 44, 60 });
    c.rect(x + 6, 262, x + 30, 330, { 40, 44, 60 });
}

}

std::string draw_frame_jpeg(FrameScene scene, FrameTone tone, int variant)
{
    Canvas c;
    // The phase is variant mod 8, kept non-negative: variant 9 gives 1 and variant -1 gives 7.
    int phase = ((variant % 8) + 8) % 8;
    switch (scene) {
    case FrameScene::Door:
        draw_doorway(c, 0);
        c.light(80 + phase * 70, 90, 40);
        c.disc(kWidth - 28, 24, 8, { 220, 38, 38 });
        break;
    case FrameScene::Privacy:
        c.vertical_gradient(0, kHeight, { 18, 20, 26 }, { 8, 9, 12 });
        c.rect(300, 160, 340, 200, { 40, 44, 52 });
        break;
    case FrameScene::Person:
        draw_doorway(c, 0);
        c.light(320, 160, 30);
        // The figure stands 30 pixels further right per phase: variant 1 puts it at x 210, variant
        // 4 at 300.
        draw_person(c, 180 + phase * 30, tone_colour(tone));
        c.frame(6, tone_colour(tone));
        break;
    case FrameScene::Empty:
        draw_doorway(c, 0);
        c.light(60 + phase * 60, 60, 55);
        c.frame(6, tone_colour(tone));
        break;
    case FrameScene::Yard:
        c.vertical_gradient(0, 200, { 120, 164, 210 }, { 190, 210, 228 });
        c.vertical_gradient(200, kHeight, { 76, 120, 64 }, { 48, 84, 40 });
        c.rect(380 + phase * 10, 120, 560 + phase * 10, 240, { 150, 110, 80 });
        c.rect(420 + phase * 10, 170, 470 + phase * 10, 240, { 80, 60, 44 });
        c.disc(90, 60, 26, { 250, 236, 170 });
        break;
    }
    return c.encode();
}

std::string synthesise_wav(ClipKind kind, double seconds)
{
    constexpr int rate = 16000;
    // 2.0 seconds gives 32000 samples, 64000 data bytes and a 64044-byte file.
    const int count = static_cast<int>(seconds * rate);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    const double pi = std::acos(-1.0);
    // A fixed seed makes the background noise, and so each clip, the same on every run.
    std::uint32_t noise = 0x12345678;
    for (int i = 0; i < count; ++i) {
        double t = double(i) / rate;
        double v = 0;
        if (kind == ClipKind::Chime) {
            // The chime is two strikes, 660 Hz for the first half and 520 Hz for the second, each
            // decaying as e^(-3s) from its own start.
            double f = t < seconds / 2 ? 660.0 : 520.0;
            double since = t < seconds / 2 ? t : t - seconds / 2;
            v = 0.5 * std::sin(2 * pi * f * t) * std::exp(-3.0 * since);
        } else {
            // A carrier near a voice's pitch with syllable-rate swells.
            double envelope = 0.5 + 0.5 * std::sin(2 * pi * 3.2 * t);
            // The pitch wobbles between 110 and 170 Hz at 0.7 Hz, with a second harmonic at 0.4
            // strength.
            double pitch = 140 + 30 * std::sin(2 * pi * 0.7 * t);
            v = 0.35 * envelope * (std::sin(2 * pi * pitch * t) + 0.4 * std::sin(4 * pi * pitch * t));
        }
        noise = noise * 1664525u + 1013904223u;
        // noise >> 16 lies in 0 to 65535, so the added noise spans -0.01 to just under +0.01.
        v += 0.01 * (double(noise >> 16) / 32768.0 - 1.0);
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::clamp(v, -1.0, 1.0) * 32000);
    }
    auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [](std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    };
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(count * 2);
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the samples.
    u32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    u32(out, 16);
    u16(out, 1); // PCM
    u16(out, 1); // mono
    u32(out, rate);
    u32(out, rate * 2);
    u16(out, 2);
    u16(out, 16);
    out += "data";
    u32(out, data_bytes);
    for (auto s : samples)
        u16(out, static_cast<std::uint16_t>(s));
    return out;
}

}
