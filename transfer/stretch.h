// Scaled image transfer: an image drawn into a rectangle of any width and
// height, scaled along each axis on its own.
//
// Every destination row is made in two stages.  The first resamples one
// source row into a scratch row of the image's own format (the start of the
// graphic data buffer); the second moves the scratch row to the device with
// the routines of the put slots: colour key, raster operation, add,
// subtract, opacity or a row converter.  Two resampling methods exist:
// nearest pixel, and, with StretchSmooth in the mode, area weighting.
//
// Names carry operation and depth: NearestScaleRow16 serves 15 and 16 bits,
// which it only moves.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/image.h"
#include "memory/memory.h"
#include "transfer/transfer.h"

namespace orbex {

// The scratch row: the first 130048 bytes of the graphic data buffer.  A
// row whose pixels need more draws nothing.  The palette slots of an 8-bit
// image drawn onto 15 or 16 bits follow it in the buffer's last 1024 bytes.
inline constexpr uint32_t kStretchScratchBytes = 0x1FC00;
inline constexpr uint32_t kStretchSlotsOffset = 0x1FC00;

// --- first-stage rows ---------------------------------------------------------------
// All take host addresses, source first; the source is only read.

// Nearest pixel.  The source advances by a 16.16 step per destination pixel
// (integer part and fraction): destination pixel k takes source pixel
// floor(k * step / 65536).  At 15 to 32 bits a step below 1 (enlarging)
// takes floor((k + 1) * step / 65536) instead.  The count is in destination
// bytes, of which the whole pixels are made.
using NearestScaleRoutine = void (*)(HugeAddress source, HugeAddress destination,
                                     uint32_t destinationBytes, uint16_t stepInteger,
                                     uint16_t stepFraction);
void NearestScaleRow8(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                      uint16_t stepInteger, uint16_t stepFraction);
void NearestScaleRow16(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                       uint16_t stepInteger, uint16_t stepFraction);
void NearestScaleRow24(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                       uint16_t stepInteger, uint16_t stepFraction);
void NearestScaleRow32(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                       uint16_t stepInteger, uint16_t stepFraction);

// Area average of `count` destination pixels, each covering xRatio / 256
// source columns of source rows firstRow..lastRow (counted from `source`,
// sourcePitch bytes apart).  Every covered pixel's channels, widened to 16
// bits, count area-weighted: times 256 divided by `area`, then by the part
// of its column covered (left and right edge columns) and of its row
// (firstRowWeight for the first, lastRowWeight for the last), each /256;
// every division truncates and the sums wrap at 16 bits.  Nothing for an
// area or ratio of 0.
using SmoothShrinkRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t count,
                                     uint32_t sourcePitch, uint32_t lastRowWeight,
                                     uint32_t firstRowWeight, uint32_t xRatio, uint32_t area,
                                     uint32_t firstRow, uint32_t lastRow);
void SmoothShrinkRow15(HugeAddress source, HugeAddress destination, uint32_t count,
                       uint32_t sourcePitch, uint32_t lastRowWeight, uint32_t firstRowWeight,
                       uint32_t xRatio, uint32_t area, uint32_t firstRow, uint32_t lastRow);
void SmoothShrinkRow16(HugeAddress source, HugeAddress destination, uint32_t count,
                       uint32_t sourcePitch, uint32_t lastRowWeight, uint32_t firstRowWeight,
                       uint32_t xRatio, uint32_t area, uint32_t firstRow, uint32_t lastRow);
void SmoothShrinkRow24(HugeAddress source, HugeAddress destination, uint32_t count,
                       uint32_t sourcePitch, uint32_t lastRowWeight, uint32_t firstRowWeight,
                       uint32_t xRatio, uint32_t area, uint32_t firstRow, uint32_t lastRow);
void SmoothShrinkRow32(HugeAddress source, HugeAddress destination, uint32_t count,
                       uint32_t sourcePitch, uint32_t lastRowWeight, uint32_t firstRowWeight,
                       uint32_t xRatio, uint32_t area, uint32_t firstRow, uint32_t lastRow);

// Enlargement: a destination pixel covers at most two source columns and
// rows; where it covers two, each counts by the part of the pixel it lies
// under (8.8 weights, the row weights given).  The 15- and 16-bit rows add
// 127 to every term, the others add it unrounded.  Nothing for a ratio of 0.
using SmoothEnlargeRoutine = void (*)(HugeAddress source, HugeAddress destination,
                                      uint32_t count, uint32_t sourcePitch,
                                      uint32_t lowerRowWeight, uint32_t upperRowWeight,
                                      uint32_t xRatio, uint32_t firstRow, uint32_t lastRow);
void SmoothEnlargeRow15(HugeAddress source, HugeAddress destination, uint32_t count,
                        uint32_t sourcePitch, uint32_t lowerRowWeight, uint32_t upperRowWeight,
                        uint32_t xRatio, uint32_t firstRow, uint32_t lastRow);
void SmoothEnlargeRow16(HugeAddress source, HugeAddress destination, uint32_t count,
                        uint32_t sourcePitch, uint32_t lowerRowWeight, uint32_t upperRowWeight,
                        uint32_t xRatio, uint32_t firstRow, uint32_t lastRow);
void SmoothEnlargeRow24(HugeAddress source, HugeAddress destination, uint32_t count,
                        uint32_t sourcePitch, uint32_t lowerRowWeight, uint32_t upperRowWeight,
                        uint32_t xRatio, uint32_t firstRow, uint32_t lastRow);
void SmoothEnlargeRow32(HugeAddress source, HugeAddress destination, uint32_t count,
                        uint32_t sourcePitch, uint32_t lowerRowWeight, uint32_t upperRowWeight,
                        uint32_t xRatio, uint32_t firstRow, uint32_t lastRow);

// --- the slot -------------------------------------------------------------------------
// Draws `image` into the w x h rectangle at (x, y), relative to the
// viewport and clipped to it intersected with the device.  Draws nothing
// for w or h below 1, an invalid image, a row over the scratch row, a depth
// the method lacks (nearest: 8 to 32 bits; smooth: 15 to 32) or a mode and
// depth combination the put slots refuse.  StretchSmooth with one axis
// enlarged and the other reduced, or enlarged more than 256 times, samples
// the nearest pixel instead.
void StretchImageLinear(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device);
void StretchImageBanked(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device);

}  // namespace orbex
