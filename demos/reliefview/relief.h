// reliefview's frame: a point light over a height map lights a picture.
//
// Kept in a header of its own so that the benchmark and the tests run the
// very loop the program runs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "device/device.h"
#include "device/image.h"
#include "demos/reliefview/relief_simd.h"
#include "pixel/color.h"

namespace reliefview {

// The light circles round the screen's centre.
inline constexpr int kCentreX = 320;
inline constexpr int kCentreY = 240;
inline constexpr double kRadius = 133;
inline constexpr double kPeriodX = 13;  // frames per radian
inline constexpr double kPeriodY = 23;
// The lit window, inclusive.  The loop reads one pixel more on every side,
// so the source images must be at least kMinWidth x kMinHeight.
inline constexpr int kLeft = 100, kRight = 510, kTop = 120, kBottom = 350;
inline constexpr uint32_t kMinWidth = kRight + 2, kMinHeight = kBottom + 2;
inline constexpr int kReach = 260;            // |dx|, |dy| below this are lit
inline constexpr int kBrightnessBase = 128;   // brightness above it lights
inline constexpr int kColourShift = 5;        // channel * f / 32

struct Light {
    int16_t x, y;
};

// The light of frame t: nearest integers (half to even) of the circle.
inline Light LightAt(int16_t t) {
    return {static_cast<int16_t>(std::lrint(std::cos(t / kPeriodX) * kRadius + kCentreX)),
            static_cast<int16_t>(std::lrint(std::sin(t / kPeriodY) * kRadius + kCentreY))};
}

// The brightness term of one axis: kFullTerm for a slope that faces the light.
inline constexpr int kFullTerm = 127;
inline int AxisTerm(int distance, int slope) {
    return kFullTerm - std::min(std::abs(distance - slope) / 2, kFullTerm);
}

inline bool LargeEnough(const orbex::Image& image) {
    return orbex::IsImage(image) && image.width >= kMinWidth && image.height >= kMinHeight;
}

namespace detail {

// The packed 16-bit frame formats that the loop packs inline: each channel
// 0..255 loses its low Drop bits and moves to bit Place.
template <int GreenBits>
struct Rgb16Format {
    static constexpr int kRedDrop = 3, kGreenDrop = 8 - GreenBits, kBlueDrop = 3;
    static constexpr int kBluePlace = 0, kGreenPlace = 5, kRedPlace = 5 + GreenBits;
    constexpr unsigned operator()(unsigned r, unsigned g, unsigned b) const {
        return ((r >> kRedDrop) << kRedPlace) | ((g >> kGreenDrop) << kGreenPlace) |
               ((b >> kBlueDrop) << kBluePlace);
    }
};
using Rgb565 = Rgb16Format<6>;
using Rgb555 = Rgb16Format<5>;
static_assert(Rgb565{}(255, 255, 255) == 0xFFFF && Rgb555{}(255, 255, 255) == 0x7FFF);
static_assert(Rgb565{}(8, 4, 8) == 0x0821 && Rgb555{}(8, 8, 8) == 0x0421);

// How far apart an image's neighbours lie: columns of the height map and
// the picture, rows of the height map.
struct Steps {
    uint32_t height, picture, heightRow;
};

// The pixels of one row of the window that the light reaches: pointers at
// its first column, its length, and the first column's distance from the
// light.
struct Span {
    const uint8_t* h;
    const uint8_t* p;
    uint16_t* f;
    int count, dx, dy;
};

// One pixel; a pixel that is left keeps the frame's value.
template <typename Pack>
inline void LightPixel(const uint8_t* h, const uint8_t* p, uint16_t* f, const Steps& steps,
                       int dx, int dy, Pack pack) {
    const int right = h[steps.height];
    if (right == 0) return;
    const int nx = right - h[-int(steps.height)];
    const int ny = h[steps.heightRow] - h[-int(steps.heightRow)];
    const int f8 = AxisTerm(dx, nx) + AxisTerm(dy, ny) - kBrightnessBase;
    if (f8 <= 0) return;
    const auto scale = [f8](uint8_t c) {
        return uint16_t(std::min((c * f8) >> kColourShift, 255));
    };
    *f = uint16_t(pack(scale(p[2]), scale(p[1]), scale(p[0])));
}

// The scalar form of a span, with any image steps and any packer.
template <typename Pack>
void LightSpan(const Span& span, const Steps& steps, Pack pack) {
    const uint8_t* h = span.h;
    const uint8_t* p = span.p;
    for (int i = 0; i < span.count; ++i, h += steps.height, p += steps.picture)
        LightPixel(h, p, span.f + i, steps, span.dx + i, span.dy, pack);
}

// Hands each row of the window that the light reaches to `lightSpan` as a
// Span.  Each image is reached through HostPointer once, for its whole
// block, and addressed through its own row pointer, advanced by its
// bytesPerPixel per column.
template <typename LightSpanFn>
void ForEachRow(const orbex::Image& heights, const orbex::Image& picture, orbex::Image& frame,
                Light light, LightSpanFn lightSpan) {
    using orbex::HostPointer;
    using orbex::ImagePixels;
    const uint32_t hPitch = heights.bytesPerLine, pPitch = picture.bytesPerLine;
    const uint32_t fPitch = frame.bytesPerLine;
    const uint8_t* hBase = HostPointer(ImagePixels(heights), hPitch * heights.height);
    const uint8_t* pBase = HostPointer(ImagePixels(picture), pPitch * picture.height);
    uint8_t* fBase = HostPointer(ImagePixels(frame), fPitch * frame.height);
    const Steps steps{heights.bytesPerPixel, picture.bytesPerPixel, hPitch};

    const int firstY = std::max(kTop, light.y - kReach + 1);
    const int lastY = std::min(kBottom, light.y + kReach - 1);
    const int firstX = std::max(kLeft, light.x - kReach + 1);
    const int lastX = std::min(kRight, light.x + kReach - 1);
    if (firstX > lastX) return;
    for (int y = firstY; y <= lastY; ++y) {
        const Span span{hBase + size_t(y) * hPitch + size_t(firstX) * steps.height,
                        pBase + size_t(y) * pPitch + size_t(firstX) * steps.picture,
                        reinterpret_cast<uint16_t*>(fBase + size_t(y) * fPitch) + firstX,
                        lastX - firstX + 1, firstX - light.x, y - light.y};
        lightSpan(span, steps);
    }
}

// One frame through the scalar loop.
template <typename Pack>
void LightRows(const orbex::Image& heights, const orbex::Image& picture, orbex::Image& frame,
               Light light, Pack pack) {
    ForEachRow(heights, picture, frame, light,
               [pack](const Span& span, const Steps& steps) { LightSpan(span, steps, pack); });
}

// Eight pixels of a span from h, p and f on, the step of LightPixel in
// lanes.  The frame's words are read back so that the pixels that are left
// keep their values.  Lit and left pixels mix finely over a height map, so
// a test that skips groups with nothing lit is mispredicted too often to
// pay: every group runs the same straight line.
template <typename Format>
inline void LightEight(const uint8_t* h, const uint8_t* p, uint16_t* f, uint32_t heightRow,
                       simd::Vec dx, simd::Vec dy) {
    using namespace simd;
    const Vec right = LoadBytes(h + 1);
    const Vec nx = Sub(right, LoadBytes(h - 1));
    const Vec ny = Sub(LoadBytes(h + heightRow), LoadBytes(h - heightRow));
    const Vec terms = Add(AxisTerms<kFullTerm>(dx, nx), AxisTerms<kFullTerm>(dy, ny));
    const Vec factor = Sub(terms, Splat(kBrightnessBase));
    const Vec lit = LitLanes(right, factor);
    const Channels c = LoadChannels(p);
    const Channels scaled{Scale<kColourShift>(c.red, factor), Scale<kColourShift>(c.green, factor),
                          Scale<kColourShift>(c.blue, factor)};
    StoreWords(f, Select(lit, Pack<Format>(scaled), LoadWords(f)));
}

// The vector form of a span: groups of eight, then the scalar loop for the
// last count % 8 pixels.  The groups read the images only inside the span's
// own neighbourhood (columns -1..count, rows -1..1), as the scalar loop
// does.  Needs a height map of one byte and a picture of four bytes a pixel.
template <typename Format>
void LightSpanVector(const Span& span, const Steps& steps) {
    const simd::Vec dy = simd::Splat(span.dy);
    int i = 0;
    for (; i + simd::kLanes <= span.count; i += simd::kLanes)
        LightEight<Format>(span.h + i, span.p + 4 * i, span.f + i, steps.heightRow,
                           simd::Ramp(span.dx + i), dy);
    const Span rest{span.h + i, span.p + 4 * i, span.f + i, span.count - i, span.dx + i, span.dy};
    LightSpan(rest, steps, Format{});
}

// One frame in a packed 16-bit format: the vector loop where the images
// have the loaded depths (8 and 32 bits), else the scalar loop with the same
// packer.
template <typename Format>
void LightRowsPacked(const orbex::Image& heights, const orbex::Image& picture,
                     orbex::Image& frame, Light light) {
    if (heights.bytesPerPixel == 1 && picture.bytesPerPixel == 4) {
        ForEachRow(heights, picture, frame, light, LightSpanVector<Format>);
        return;
    }
    LightRows(heights, picture, frame, light, Format{});
}

}  // namespace detail

// Lights the window of `frame` (15 or 16 bits) from the 8-bit height map and
// the 32-bit picture, packing as the frame device's PackColor slot does.
// Device creation binds that slot by depth and the program never replaces
// it, so the depth names the packer: 15 and 16 bits run their packers
// inline (and in vector form), any other depth calls the slot per pixel.
inline void LightFrame(const orbex::Image& heights, const orbex::Image& picture,
                       orbex::Image& frame, const orbex::Device& frameDevice, Light light) {
    switch (frameDevice.depth) {
        case 16: detail::LightRowsPacked<detail::Rgb565>(heights, picture, frame, light); break;
        case 15: detail::LightRowsPacked<detail::Rgb555>(heights, picture, frame, light); break;
        default: detail::LightRows(heights, picture, frame, light, frameDevice.PackColor); break;
    }
}

}  // namespace reliefview
