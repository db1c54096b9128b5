// The first-stage rows of the scaled transfer (defined in scale_rows.cpp):
// one source row resampled into a scratch row of the image's own format,
// by nearest pixel or by area weighting.
//
// Names carry operation and depth: NearestScaleRow16 serves 15 and 16 bits,
// which it only moves.
#pragma once

#include <cstdint>

#include "memory/memory.h"

namespace orbex {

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

// A whole rectangle of nearest-pixel rows made straight in host memory (a
// transfer whose rows are plain copies onto linear memory): every row takes
// the columns of the nearest rows above, destination row r its source row
// (first + r * rowsPerRow) with rowsPerRow = rowWhole + rowPart / rowDivisor
// (the first row's own fraction rowRemainder / rowDivisor), stepped rather
// than divided; a row whose source row is the one above's is a copy of it.
// Both pointers are resolved by the caller, once for the whole rectangle.
struct NearestBlock {
    const uint8_t* source;     // the first visible column of the first source row
    uint64_t sourceBytes;      // readable from `source` on: at least to the last pixel taken
    uint32_t sourcePitch;
    uint8_t* destination;      // the first pixel of the first row
    uint32_t destinationPitch;
    uint32_t columns, rows;    // destination pixels
    uint32_t step;             // 16.16 source columns a destination pixel
    uint32_t rowWhole;
    uint64_t rowPart, rowDivisor, rowRemainder;  // rowPart, rowRemainder < rowDivisor
};
using NearestBlockRoutine = void (*)(const NearestBlock& block);

// The block routines by pixel size, plain or wide (256-bit gathers of the
// 16- and 32-bit columns: the same pixels), bound by BindScaleRows.
struct ScaleRoutineTable {
    NearestBlockRoutine NearestBlock8;
    NearestBlockRoutine NearestBlock16;
    NearestBlockRoutine NearestBlock24;
    NearestBlockRoutine NearestBlock32;
};
extern ScaleRoutineTable ScaleRoutines;
// The wide forms where the host has 256-bit vectors, else the plain ones
// (their results agree, so the CPU's MMX bit plays no part).
void BindScaleRows(uint32_t features);

void NearestBlock8(const NearestBlock& block);
void NearestBlock16(const NearestBlock& block);
void NearestBlock24(const NearestBlock& block);
void NearestBlock32(const NearestBlock& block);
void NearestBlock16Wide(const NearestBlock& block);
void NearestBlock32Wide(const NearestBlock& block);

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

}  // namespace orbex
