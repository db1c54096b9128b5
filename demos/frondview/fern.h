// frondview's picture: a fern drawn by the random iteration of four affine
// maps, added point by point over a green gradient.
//
// Kept in a header of its own so that the tests step and place points with
// the very code the program runs.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "device/device.h"
#include "machine/machine.h"

namespace frondview {

// One affine map: (x, y) -> (xx x + xy y + dx, yx x + yy y + dy), chosen
// for the random numbers up to its threshold.
struct Map {
    double xx, xy, yx, yy, dx, dy;
    uint32_t threshold;
};

// The stem, the two lowest leaves and the rest of the frond, shrunk towards
// the tip.  Each map is chosen for the random numbers 0..999 above the
// previous threshold, so it gets a share of the points that suits its area.
inline constexpr std::array<Map, 4> kMaps = {{
    {0, 0, 0, 0.16, 0, 0, 10},
    {0.2, -0.26, 0.23, 0.22, 0, 1.6, 80},
    {-0.15, 0.28, 0.26, 0.24, 0, 0.44, 150},
    {0.85, 0.04, -0.04, 0.85, 0, 1.6, 1000},
}};
inline constexpr uint32_t kRandomRange = 1000;  // r is 0..999
static_assert(kMaps.back().threshold == kRandomRange, "every r must find a map");

inline constexpr int kPointsPerRow = 600;  // the fern gets H * 600 + 1 points
inline constexpr uint16_t kGreenStep = 8;  // green added at every visit

// The map that draws the point of random number r: the first whose
// threshold is at least r.
inline const Map& ChooseMap(uint32_t r) {
    for (const Map& map : kMaps)
        if (r <= map.threshold) return map;
    return kMaps.back();
}

struct Point {
    double x = 0, y = 0;
};

inline Point Apply(const Map& m, Point p) {
    return {m.xx * p.x + m.xy * p.y + m.dx, m.yx * p.x + m.yy * p.y + m.dy};
}

// Where fern coordinates land in the viewport: x = 0 on the centre column,
// y = 0 a sixteenth of the height above the bottom, and the fern's height
// of about 10 units a little less than the viewport's.
struct Mapping {
    int16_t centreX, baseY, scaleX, scaleY;
};

inline Mapping MappingOf(const orbex::Device& device) {
    const int32_t w = device.viewWidth32, h = device.viewHeight32;
    return {int16_t(w / 2), int16_t(h - h / 16), int16_t(w / 8), int16_t(h / 11)};
}

struct Pixel {
    int32_t x, y;
};

// The nearest pixel, a half going to the even neighbour.
inline Pixel PixelOf(const Mapping& m, Point p) {
    return {int32_t(std::lrint(m.scaleX * p.x + m.centreX)),
            int32_t(std::lrint(m.baseY - m.scaleY * p.y))};
}

// The gradient's green in row i of rows 0..h: black at the top, 255 at the
// bottom.
inline uint16_t BackgroundGreen(int32_t i, int32_t h) {
    return uint16_t(std::lrint(double(i) / h * 255));
}

// The gradient over the whole viewport, a run of the HLine slot per row.
inline void DrawBackground(orbex::Device& screen) {
    const int32_t w = screen.viewWidth32, h = screen.viewHeight32;
    for (int32_t i = 0; i <= h; ++i)
        screen.HLine(0, i, w + 1, screen.PackColor(0, BackgroundGreen(i, h), 0), screen);
}

// What every visit adds: one step of the green channel at 15 bits, two at
// 16 bits.
inline uint32_t VisitColour(const orbex::Device& screen) {
    return screen.PackColor(0, kGreenStep, 0);
}

// `count` points of the iteration from `point` on, each drawn from one
// random number of the runtime's generator and added to the screen through
// the AddPixel slot, which drops the points outside the viewport.
inline void DrawFern(orbex::Device& screen, const Mapping& mapping, Point& point,
                     uint32_t count) {
    const uint32_t green = VisitColour(screen);
    for (uint32_t n = 0; n < count; ++n) {
        point = Apply(ChooseMap(orbex::machine::Random(kRandomRange)), point);
        const Pixel pixel = PixelOf(mapping, point);
        screen.AddPixel(pixel.x, pixel.y, green, screen);
    }
}

// H * 600 + 1 for a viewport of height H.
inline uint32_t FernPoints(const orbex::Device& screen) {
    return uint32_t(screen.viewHeight32) * kPointsPerRow + 1;
}

}  // namespace frondview
