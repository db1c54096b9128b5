// First-stage rows of the scaled transfer: nearest-pixel stepping and the
// area-weighted shrink and enlarge rows, one template per family.
#include <algorithm>
#include <cstring>

#include "core/variant_table.h"
#include "draw/primitives.h"
#include "machine/machine.h"
#include "pixel/simd.h"
#include "pixel/simd_wide.h"
#include "transfer/nearest_rows.h"
#include "transfer/scale_rows.h"

namespace orbex {
namespace transfer {
namespace {

using draw::Channel;
using draw::Pixel15;
using draw::Pixel16;
using draw::Pixel24;
using draw::Pixel32;
using draw::Pixel8;

// Host memory of `bytes` bytes at `offset` past `address`, both given in 64
// bits: a run that ends past 4 GiB lies in no block, and is the machine
// fault of any access outside one rather than an offset that wraps into
// the block's start.
const uint8_t* SourceRun(HugeAddress address, uint64_t offset, uint64_t bytes) {
    if (address.offset + offset + bytes > 0xFFFFFFFFull) machine::Fault("source run past 4 GiB");
    return HostPointer(Advance(address, uint32_t(offset)), uint32_t(bytes));
}

// --- nearest pixel ------------------------------------------------------------------

// The row through its addresses: the source resolved up to the last pixel
// it takes.  The 64-bit positions hold k * step exactly for any row the
// scratch can take, which is the 16.16 sum with its carries.
template <uint32_t Bytes>
void NearestRow(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                uint16_t stepInteger, uint16_t stepFraction) {
    const uint32_t count = destinationBytes / Bytes;
    if (count == 0) return;
    const NearestColumns c = ColumnsFor(count, uint64_t(stepInteger) << 16 | stepFraction, Bytes);
    const uint8_t* s = SourceRun(source, 0, (c.lastPixel + 1) * Bytes);
    PlainRow<Bytes>(s, HostPointer(destination, count * Bytes), c, c.lastPixel + 1);
}

template <uint32_t Bytes>
void PlainBlock(const NearestBlock& b) {
    const NearestColumns c = ColumnsFor(b.columns, b.step, Bytes);
    WalkNearestBlock<Bytes>(b, [&c](const uint8_t* s, uint8_t* d, const uint8_t* end) {
        PlainRow<Bytes>(s, d, c, uint64_t(end - s) / Bytes);
    });
}

// --- area weighting -----------------------------------------------------------------

// The channels a smooth row resamples.  A 32-bit pixel's fourth byte has no
// fixed meaning here; it is weighted like a colour, so an image with
// opacity keeps its opacity averaged.
template <class P>
struct SmoothChannels {
    static constexpr uint32_t kCount = P::kDepth == 32 ? 4 : 3;
    static constexpr Channel kList[4] = {P::kBlue, P::kGreen, P::kRed, Channel{24, 8}};

    // Each channel widened to 16 bits (its bits at the top, zeros below).
    static void Widen(uint32_t pixel, uint32_t (&wide)[4]) {
        for (uint32_t c = 0; c < kCount; ++c)
            wide[c] = kList[c].Get(pixel) << (16 - kList[c].bits);
    }
    static uint32_t Pack(const uint16_t (&sums)[4]) {
        uint32_t pixel = 0;
        for (uint32_t c = 0; c < kCount; ++c)
            pixel |= uint32_t(sums[c] >> (16 - kList[c].bits)) << kList[c].shift;
        return pixel;
    }
};

// The source columns under destination pixel j: c0..c1, and the 8.8 parts
// of the first and last of them that the pixel covers.
struct Columns {
    uint32_t c0, c1, leftWeight, rightWeight;
};
Columns ColumnsUnder(uint64_t j, uint32_t xRatio) {
    const uint64_t left = j * xRatio, right = left + xRatio;
    const uint64_t c0 = left >> 8;
    const uint64_t c1 = (right >> 8) - ((right & 0xFF) == 0 ? 1 : 0);
    return {uint32_t(c0), uint32_t(c1), uint32_t((c0 + 1) * 256 - left),
            uint32_t(right - c1 * 256)};
}

// The covered source rows of one call, resolved as one run.
const uint8_t* CoveredRows(HugeAddress source, uint32_t pitch, uint32_t firstRow,
                           uint32_t lastRow, uint32_t lastColumn, uint32_t pixelBytes) {
    const uint64_t extent = uint64_t(lastRow - firstRow) * pitch + (uint64_t(lastColumn) + 1) * pixelBytes;
    return SourceRun(source, uint64_t(firstRow) * pitch, extent);
}

// A widened channel (a multiple of 256) times 256 divided by the area, for
// each of its 256 values: the shrink rows divide by one area for a whole
// transfer, so the quotients are looked up rather than divided per pixel.
// Kept for the last area used (the rows are not re-entrant anyway).
class AreaQuotients {
public:
    const uint32_t* For(uint32_t area) {
        if (area != area_) {
            for (uint32_t i = 0; i < 256; ++i) table_[i] = (i << 16) / area;
            area_ = area;
        }
        return table_;
    }

private:
    uint32_t area_ = 0;
    uint32_t table_[256] = {};
};
AreaQuotients areaQuotients;

// The weight of a row or column that is not an edge: 256, which the
// weighting step (x * 256 / 256) leaves exact.
constexpr uint32_t kWhole = 256;

// A footprint of whole source pixels (a ratio of whole columns, first and
// last rows weighing 256): every weighting step leaves its term as it is, so
// a pixel is the 16-bit sum of its quotients.
template <class P>
void ShrinkWholePixels(const uint8_t* rows, uint8_t* d, uint32_t count, uint32_t pitch,
                       uint32_t columns, uint32_t rowCount, const uint32_t* quotient) {
    using C = SmoothChannels<P>;
    for (uint32_t j = 0; j < count; ++j) {
        uint16_t sums[4] = {};
        const uint8_t* first = rows + uint64_t(j) * columns * P::kBytes;
        for (uint32_t r = 0; r < rowCount; ++r, first += pitch)
            for (uint32_t c = 0; c < columns; ++c) {
                uint32_t wide[4];
                C::Widen(P::Load(first + c * P::kBytes), wide);
                for (uint32_t k = 0; k < C::kCount; ++k) sums[k] = uint16_t(sums[k] + quotient[wide[k] >> 8]);
            }
        P::Store(d + j * P::kBytes, C::Pack(sums));
    }
}

template <class P>
void ShrinkRow(HugeAddress source, HugeAddress destination, uint32_t count, uint32_t pitch,
               uint32_t lastRowWeight, uint32_t firstRowWeight, uint32_t xRatio, uint32_t area,
               uint32_t firstRow, uint32_t lastRow) {
    using C = SmoothChannels<P>;
    if (count == 0 || xRatio == 0 || area == 0 || lastRow < firstRow) return;
    const uint8_t* rows = CoveredRows(source, pitch, firstRow, lastRow,
                                      ColumnsUnder(count - 1, xRatio).c1, P::kBytes);
    uint8_t* d = HostPointer(destination, count * P::kBytes);
    const uint32_t* quotient = areaQuotients.For(area);
    if (xRatio % 256 == 0 && firstRowWeight == kWhole && lastRowWeight == kWhole)
        return ShrinkWholePixels<P>(rows, d, count, pitch, xRatio / 256, lastRow - firstRow + 1, quotient);
    for (uint32_t j = 0; j < count; ++j) {
        const Columns col = ColumnsUnder(j, xRatio);
        uint16_t sums[4] = {};
        for (uint32_t r = firstRow; r <= lastRow; ++r) {
            const uint32_t rowWeight = r == firstRow ? firstRowWeight : r == lastRow ? lastRowWeight : kWhole;
            const uint8_t* row = rows + uint64_t(r - firstRow) * pitch;
            for (uint32_t c = col.c0; c <= col.c1; ++c) {
                const uint32_t columnWeight = c == col.c0 ? col.leftWeight : c == col.c1 ? col.rightWeight : kWhole;
                uint32_t wide[4];
                C::Widen(P::Load(row + c * P::kBytes), wide);
                for (uint32_t k = 0; k < C::kCount; ++k) {
                    const uint32_t term = quotient[wide[k] >> 8] * columnWeight / 256;
                    sums[k] = uint16_t(sums[k] + term * rowWeight / 256);
                }
            }
        }
        P::Store(d + j * P::kBytes, C::Pack(sums));
    }
}

// The 15- and 16-bit enlarging rows round each term.
template <class P>
inline constexpr uint32_t kEnlargeTermBias = P::kBytes == 2 ? 127 : 0;

template <class P>
void EnlargeRow(HugeAddress source, HugeAddress destination, uint32_t count, uint32_t pitch,
                uint32_t lowerRowWeight, uint32_t upperRowWeight, uint32_t xRatio,
                uint32_t firstRow, uint32_t lastRow) {
    using C = SmoothChannels<P>;
    if (count == 0 || xRatio == 0 || lastRow < firstRow) return;
    const uint8_t* rows = CoveredRows(source, pitch, firstRow, lastRow,
                                      ColumnsUnder(count - 1, xRatio).c1, P::kBytes);
    uint8_t* d = HostPointer(destination, count * P::kBytes);
    const bool twoRows = firstRow != lastRow;
    for (uint32_t j = 0; j < count; ++j) {
        Columns col = ColumnsUnder(j, xRatio);
        if (!twoRows && col.c0 == col.c1) {
            // One term, unweighted: the pixel's own channels (the 15- and
            // 16-bit rounding of 127 stays below their lowest bit).
            uint32_t wide[4];
            uint16_t sums[4] = {};
            C::Widen(P::Load(rows + uint64_t(col.c0) * P::kBytes), wide);
            for (uint32_t k = 0; k < C::kCount; ++k) sums[k] = uint16_t(wide[k] + kEnlargeTermBias<P>);
            P::Store(d + j * P::kBytes, C::Pack(sums));
            continue;
        }
        if (col.c0 != col.c1) {
            // Where source column c1 begins, in 8.8 destination columns.
            const uint64_t edge = (uint64_t(col.c1) << 16) / xRatio;
            col.leftWeight = uint32_t(edge - uint64_t(j) * 256);
            col.rightWeight = uint32_t(uint64_t(j + 1) * 256 - edge);
        } else {
            col.leftWeight = kWhole;
        }
        uint16_t sums[4] = {};
        for (uint32_t r = firstRow; r <= lastRow; ++r) {
            const uint32_t rowWeight =
                !twoRows ? kWhole : r == firstRow ? upperRowWeight : r == lastRow ? lowerRowWeight : kWhole;
            const uint8_t* row = rows + uint64_t(r - firstRow) * pitch;
            for (uint32_t c = col.c0; c <= col.c1; ++c) {
                const uint32_t columnWeight = c == col.c0 ? col.leftWeight : c == col.c1 ? col.rightWeight : kWhole;
                uint32_t wide[4];
                C::Widen(P::Load(row + c * P::kBytes), wide);
                for (uint32_t k = 0; k < C::kCount; ++k) {
                    const uint32_t term = wide[k] * columnWeight / 256 * rowWeight / 256;
                    sums[k] = uint16_t(sums[k] + term + kEnlargeTermBias<P>);
                }
            }
        }
        P::Store(d + j * P::kBytes, C::Pack(sums));
    }
}

}  // namespace
}  // namespace transfer

using namespace transfer;

// Each named row is its family's template over the depth's pixel traits.
#define ORBEX_NEAREST_ROW(name, P)                                                                 \
    void name(HugeAddress s, HugeAddress d, uint32_t n, uint16_t i, uint16_t f) {                  \
        NearestRow<P::kBytes>(s, d, n, i, f);                                                      \
    }
#define ORBEX_SMOOTH_ROWS(depth, P)                                                                \
    void SmoothShrinkRow##depth(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch,          \
                                uint32_t lastW, uint32_t firstW, uint32_t xr, uint32_t area,       \
                                uint32_t first, uint32_t last) {                                   \
        ShrinkRow<P>(s, d, n, pitch, lastW, firstW, xr, area, first, last);                        \
    }                                                                                              \
    void SmoothEnlargeRow##depth(HugeAddress s, HugeAddress d, uint32_t n, uint32_t pitch,         \
                                 uint32_t lowerW, uint32_t upperW, uint32_t xr, uint32_t first,    \
                                 uint32_t last) {                                                  \
        EnlargeRow<P>(s, d, n, pitch, lowerW, upperW, xr, first, last);                            \
    }
ORBEX_NEAREST_ROW(NearestScaleRow8, Pixel8)
ORBEX_NEAREST_ROW(NearestScaleRow16, Pixel16)
ORBEX_NEAREST_ROW(NearestScaleRow24, Pixel24)
ORBEX_NEAREST_ROW(NearestScaleRow32, Pixel32)
ORBEX_SMOOTH_ROWS(15, Pixel15)
ORBEX_SMOOTH_ROWS(16, Pixel16)
ORBEX_SMOOTH_ROWS(24, Pixel24)
ORBEX_SMOOTH_ROWS(32, Pixel32)
#undef ORBEX_SMOOTH_ROWS
#undef ORBEX_NEAREST_ROW

void NearestBlock8(const NearestBlock& block) { PlainBlock<1>(block); }
void NearestBlock16(const NearestBlock& block) { PlainBlock<2>(block); }
void NearestBlock24(const NearestBlock& block) { PlainBlock<3>(block); }
void NearestBlock32(const NearestBlock& block) { PlainBlock<4>(block); }

namespace {

constexpr ScaleRoutineTable kPlainScaleRoutines = {
    .NearestBlock8 = NearestBlock8,
    .NearestBlock16 = NearestBlock16,
    .NearestBlock24 = NearestBlock24,
    .NearestBlock32 = NearestBlock32,
};
static_assert(EveryEntrySet(kPlainScaleRoutines));

constexpr ScaleRoutineTable WithWideForms(ScaleRoutineTable table) {
    table.NearestBlock16 = NearestBlock16Wide;
    table.NearestBlock32 = NearestBlock32Wide;
    return table;
}
constexpr ScaleRoutineTable kWideScaleRoutines = WithWideForms(kPlainScaleRoutines);

}  // namespace

ScaleRoutineTable ScaleRoutines = kPlainScaleRoutines;

void BindScaleRows(uint32_t) {
    ScaleRoutines = simd::wide::HostHasWideVectors() ? kWideScaleRoutines : kPlainScaleRoutines;
}

}  // namespace orbex
