/// \file
/// Lines on top of the device slots: DrawLine clips viewport-relative end
/// points and draws a plain line through the Line slot or a smoothed one
/// built from BlendPixel pairs; DrawHLine and DrawVLine wrap the run slots.
#pragma once

#include <cstdint>

#include "device/device.h"

namespace orbex {

inline constexpr uint32_t kLineSmooth = 1u << 0;  ///< DrawLine flags bit 0

/// Region code of a point against a clip rectangle: 8 below, else 4 above;
/// then 2 right of it, else 1 left of it; 0 inside.
uint8_t LineOutcode(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);

/// Viewport-relative end points, clipped to the viewport (as far as it lies
/// on the device); a line wholly outside draws nothing.
void DrawLine(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t flags);

/// Absolute end points, not clipped: BlendPixel clips each pixel.  `colour`
/// is a pixel value of the device's depth.
void SmoothLine(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);

/// The 16.16 value v - 1 rounded half up to an integer, in 16 bits.
constexpr uint16_t RoundFixed(uint32_t v) {
    const uint32_t w = v - 1;
    return uint16_t((w >> 16) + ((w >> 15) & 1u));
}

/// A horizontal run of `length` pixels from the viewport-relative (x, y)
/// rightwards, through the device's HLine slot (clipped there).
void DrawHLine(Device& device, int32_t x, int32_t y, int32_t length, uint32_t colour);
/// A vertical run of `length` pixels from the viewport-relative (x, y)
/// downwards, through the VLine slot; passes the low 16 bits of x, y and
/// length.
void DrawVLine(Device& device, int32_t x, int32_t y, int32_t length, uint32_t colour);

}  // namespace orbex
