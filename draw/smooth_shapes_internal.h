// Antialiased fills: the coverage of every pixel by the exact shape,
// full pixels stored as runs, partly covered ones blended with BlendPixel.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/device.h"
#include "draw/shapes.h"
#include "draw/spans_coverage.h"

namespace orbex::draw {

// Sub-rows per pixel row: each samples the shape along a line and weighs
// the columns it covers exactly, to 1/256 of a pixel.
inline constexpr int kCoverageSubRows = 16;
inline constexpr int32_t kCoverageOne = 256;                       // one sub-row, whole pixel
inline constexpr int32_t kCoverageFull = kCoverageOne * kCoverageSubRows;
static_assert(kCoverageFull == kCoverageSpanFull, "the coverage spans' full pixel");

// Depths with a blend: 8-bit devices draw the plain fill instead.
inline bool CanSmooth(const Device& device) { return device.depth != 8; }

// Absolute centre; radii already checked.
void SmoothEllipse(Device& device, int64_t cx, int64_t cy, int32_t rx, int32_t ry, uint32_t colour);
ErrorCode SmoothPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                        bool nonZero);

}  // namespace orbex::draw
