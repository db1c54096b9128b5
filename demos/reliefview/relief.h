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

// The brightness term of one axis: 127 for a slope that faces the light.
inline int AxisTerm(int distance, int slope) {
    return 127 - std::min(std::abs(distance - slope) / 2, 127);
}

inline bool LargeEnough(const orbex::Image& image) {
    return orbex::IsImage(image) && image.width >= kMinWidth && image.height >= kMinHeight;
}

namespace detail {

// One frame with a given packing.  Each image is addressed through its own
// row pointer, advanced by its bytesPerPixel per column.
template <typename Pack>
void LightRows(const orbex::Image& heights, const orbex::Image& picture, orbex::Image& frame,
               Light light, Pack pack) {
    using orbex::HostPointer;
    using orbex::ImagePixels;
    const uint32_t hPitch = heights.bytesPerLine, pPitch = picture.bytesPerLine;
    const uint32_t fPitch = frame.bytesPerLine;
    const uint8_t* hBase = HostPointer(ImagePixels(heights), hPitch * heights.height);
    const uint8_t* pBase = HostPointer(ImagePixels(picture), pPitch * picture.height);
    uint8_t* fBase = HostPointer(ImagePixels(frame), fPitch * frame.height);
    const uint32_t hStep = heights.bytesPerPixel, pStep = picture.bytesPerPixel;

    const int firstY = std::max(kTop, light.y - kReach + 1);
    const int lastY = std::min(kBottom, light.y + kReach - 1);
    const int firstX = std::max(kLeft, light.x - kReach + 1);
    const int lastX = std::min(kRight, light.x + kReach - 1);
    for (int y = firstY; y <= lastY; ++y) {
        const int dy = y - light.y;
        const uint8_t* h = hBase + size_t(y) * hPitch + size_t(firstX) * hStep;
        const uint8_t* p = pBase + size_t(y) * pPitch + size_t(firstX) * pStep;
        uint16_t* f = reinterpret_cast<uint16_t*>(fBase + size_t(y) * fPitch) + firstX;
        for (int x = firstX; x <= lastX; ++x, h += hStep, p += pStep, ++f) {
            const int right = h[hStep];
            if (right == 0) continue;
            const int nx = right - h[-int(hStep)];
            const int ny = h[hPitch] - h[-int(hPitch)];
            const int f8 = AxisTerm(x - light.x, nx) + AxisTerm(dy, ny) - kBrightnessBase;
            if (f8 <= 0) continue;
            const auto scale = [f8](uint8_t c) {
                return uint16_t(std::min((c * f8) >> kColourShift, 255));
            };
            *f = uint16_t(pack(scale(p[2]), scale(p[1]), scale(p[0])));
        }
    }
}

}  // namespace detail

// Lights the window of `frame` (15 or 16 bits) from the 8-bit height map and
// the 32-bit picture, packing through the frame device's PackColor slot.
// The slot is looked at once per frame: the known packers run inline.
inline void LightFrame(const orbex::Image& heights, const orbex::Image& picture,
                       orbex::Image& frame, const orbex::Device& frameDevice, Light light) {
    const orbex::PackColorSlot slot = frameDevice.PackColor;
    if (slot == orbex::PackColor16) {
        detail::LightRows(heights, picture, frame, light, [](unsigned r, unsigned g, unsigned b) {
            return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        });
    } else if (slot == orbex::PackColor15) {
        detail::LightRows(heights, picture, frame, light, [](unsigned r, unsigned g, unsigned b) {
            return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        });
    } else {
        detail::LightRows(heights, picture, frame, light, slot);
    }
}

}  // namespace reliefview
