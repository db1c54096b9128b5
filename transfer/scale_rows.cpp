// First-stage rows of the scaled transfer: nearest-pixel stepping and the
// area-weighted shrink and enlarge rows, one template per family.
#include <algorithm>
#include <cstring>

#include "draw/primitives.h"
#include "machine/machine.h"
#include "pixel/simd.h"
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

// Source pixels 0, 2, 4 ... of `s` into the `n` pixels at `d`: a vector of
// them a step, the even lanes of two vectors, while the second vector ends
// within the `readable` pixels from s on; the rest one by one.
template <uint32_t Bytes>
inline void EvenPixels(const uint8_t* s, uint8_t* d, uint32_t n, uint64_t readable) {
    constexpr uint32_t kStep = simd::kVecBytes / Bytes;  // pixels a store
    uint32_t j = 0;
    for (; j + kStep <= n && 2 * uint64_t(j) + 2 * kStep <= readable; j += kStep) {
        const uint8_t* at = s + 2 * Bytes * j;
        const simd::Vec a = simd::Load(at), b = simd::Load(at + simd::kVecBytes);
        if constexpr (Bytes == 4) {
            // {a0 b0 a1 b1} and {a2 b2 a3 b3} give {a0 a2 b0 b2}.
            simd::Store(d + 4 * j, simd::InterleaveLow32(simd::InterleaveLow32(a, b),
                                                         simd::InterleaveHigh32(a, b)));
        } else {
            // The low half of each 32-bit lane, sign-extended, packs back whole.
            auto even = [](simd::Vec v) {
                return simd::ShiftRightSigned32<16>(simd::ShiftLeft32<16>(v));
            };
            simd::Store(d + 2 * j, simd::PackSigned32To16(even(a), even(b)));
        }
    }
    for (; j < n; ++j) std::memcpy(d + Bytes * j, s + 2 * Bytes * j, Bytes);
}

// Steps within this many 65536ths of two pixels: a half-size shrink steps
// by (2w * 65536 - 1) / w, one short of two.
constexpr int64_t kNearTwo = 4096;
constexpr uint32_t kNearTwoPixels = 16;  // the shortest row that takes the runs

// A 16- or 32-bit row whose step is nearly two pixels, in runs over which the
// source advances by exactly two a pixel: with the step 2 * 65536 + e, pixel
// k + j takes the source pixel of k plus 2j for as long as the fraction r of
// k's position plus j * e stays within 0 to 65535.  False for other steps.
template <uint32_t Bytes>
bool NearTwoRow(const uint8_t* s, uint8_t* d, uint32_t count, uint64_t lastPixel, uint64_t step,
                uint64_t position) {
    const int64_t e = int64_t(step) - 2 * 65536;
    if (e < -kNearTwo || e > kNearTwo) return false;
    auto within = [](int64_t fraction) { return fraction >= 0 && fraction <= 65535; };
    for (uint32_t k = 0; k < count;) {
        const uint64_t first = position >> 16, r = position & 0xFFFF;
        // The rest of the row in one run, or a run of one pixel, are the
        // common cases (a half-size row is one of each): no division.
        const uint32_t rest = count - k;
        uint32_t n = rest;
        if (!within(int64_t(r) + int64_t(rest - 1) * e)) {
            const uint64_t more = e > 0 ? (65535 - r) / uint64_t(e) : r / uint64_t(-e);
            n = within(int64_t(r) + e) ? uint32_t(std::min<uint64_t>(more + 1, rest)) : 1;
        }
        EvenPixels<Bytes>(s + Bytes * first, d + Bytes * uint64_t(k), n, lastPixel + 1 - first);
        k += n;
        position += n * step;
    }
    return true;
}

// Pixel k comes from floor((k + lead) * step / 65536), lead 0 or 1.  The
// 64-bit position holds k * step exactly for any row the scratch can take,
// which is the 16.16 sum with its carries.  Pixels are copied as bytes: a
// 24-bit pixel is exactly its three bytes, so the last one of an image never
// reads past its block.
template <class P>
void NearestRow(HugeAddress source, HugeAddress destination, uint32_t destinationBytes,
                uint16_t stepInteger, uint16_t stepFraction) {
    constexpr uint32_t kBytes = P::kBytes;
    const uint32_t count = destinationBytes / kBytes;
    if (count == 0) return;
    const uint64_t step = uint64_t(stepInteger) << 16 | stepFraction;
    const uint64_t lead = (kBytes > 1 && stepInteger == 0) ? 1 : 0;
    const uint64_t lastPixel = ((count - 1 + lead) * step) >> 16;
    const uint8_t* s = SourceRun(source, 0, (lastPixel + 1) * kBytes);
    uint8_t* d = HostPointer(destination, count * kBytes);
    // Short rows (a small image's) gain nothing from the runs' set-up.
    if constexpr (kBytes == 2 || kBytes == 4)
        if (count >= kNearTwoPixels &&
            NearTwoRow<kBytes>(s, d, count, lastPixel, step, lead * step))
            return;
    // Four pixels a step from four positions, so no load waits on the
    // position sum of the one before.
    uint64_t position = lead * step;
    uint32_t k = 0;
    for (; k + 4 <= count; k += 4, position += 4 * step) {
        const uint64_t p0 = position >> 16, p1 = (position + step) >> 16;
        const uint64_t p2 = (position + 2 * step) >> 16, p3 = (position + 3 * step) >> 16;
        std::memcpy(d + (k + 0) * kBytes, s + p0 * kBytes, kBytes);
        std::memcpy(d + (k + 1) * kBytes, s + p1 * kBytes, kBytes);
        std::memcpy(d + (k + 2) * kBytes, s + p2 * kBytes, kBytes);
        std::memcpy(d + (k + 3) * kBytes, s + p3 * kBytes, kBytes);
    }
    for (; k < count; ++k, position += step)
        std::memcpy(d + k * kBytes, s + (position >> 16) * kBytes, kBytes);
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
        NearestRow<P>(s, d, n, i, f);                                                              \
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

}  // namespace orbex
