// The nearest-pixel rows of the scaled transfer on host memory, and the walk
// of a whole block of them, shared by the plain forms (scale_rows.cpp) and
// the wide ones (scale_rows_wide.cpp).  Internal to the transfer unit.
//
// Destination pixel k of a row takes source pixel (k + lead) * step >> 16
// of its source row, with the 16.16 step and the lead of scale_rows.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pixel/simd.h"
#include "transfer/scale_rows.h"

namespace orbex::transfer {

// The column rule of one transfer: every row of it takes the same columns.
struct NearestColumns {
    uint32_t count = 0;      // destination pixels a row
    uint64_t step = 0;       // 16.16
    uint64_t lead = 0;       // 0, or 1 where a step below one pixel enlarges
    uint64_t lastPixel = 0;  // the source pixel the row's last pixel takes
};
inline NearestColumns ColumnsFor(uint32_t count, uint64_t step, uint32_t pixelBytes) {
    const uint64_t lead = (pixelBytes > 1 && step < 65536) ? 1 : 0;
    return {count, step, lead, count ? ((count - 1 + lead) * step) >> 16 : 0};
}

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
inline constexpr int64_t kNearTwo = 4096;
inline constexpr uint32_t kNearTwoPixels = 16;  // the shortest row that takes the runs

inline bool NearTwo(const NearestColumns& c) {
    const int64_t e = int64_t(c.step) - 2 * 65536;
    return c.count >= kNearTwoPixels && e >= -kNearTwo && e <= kNearTwo;
}

// A 16- or 32-bit row whose step is nearly two pixels (NearTwo), in runs
// over which the source advances by exactly two a pixel: with the step
// 2 * 65536 + e, pixel k + j takes the source pixel of k plus 2j for as
// long as the fraction r of k's position plus j * e stays within 0 to
// 65535.  `readable`: source pixels from s on.
template <uint32_t Bytes>
inline void NearTwoRow(const uint8_t* s, uint8_t* d, const NearestColumns& c, uint64_t readable) {
    const int64_t e = int64_t(c.step) - 2 * 65536;
    auto within = [](int64_t fraction) { return fraction >= 0 && fraction <= 65535; };
    uint64_t position = c.lead * c.step;
    for (uint32_t k = 0; k < c.count;) {
        const uint64_t first = position >> 16, r = position & 0xFFFF;
        // The rest of the row in one run, or a run of one pixel, are the
        // common cases (a half-size row is one of each): no division.
        const uint32_t rest = c.count - k;
        uint32_t n = rest;
        if (!within(int64_t(r) + int64_t(rest - 1) * e)) {
            const uint64_t more = e > 0 ? (65535 - r) / uint64_t(e) : r / uint64_t(-e);
            n = within(int64_t(r) + e) ? uint32_t(std::min<uint64_t>(more + 1, rest)) : 1;
        }
        EvenPixels<Bytes>(s + Bytes * first, d + Bytes * uint64_t(k), n, readable - first);
        k += n;
        position += n * c.step;
    }
}

// Four pixels a step from four positions, so no load waits on the position
// sum of the one before.  Pixels are copied as bytes: a 24-bit pixel is
// exactly its three bytes, so the last one of an image never reads past its
// block.
template <uint32_t Bytes>
inline void StepRow(const uint8_t* s, uint8_t* d, const NearestColumns& c) {
    const uint64_t step = c.step;
    uint64_t position = c.lead * step;
    uint32_t k = 0;
    for (; k + 4 <= c.count; k += 4, position += 4 * step) {
        const uint64_t p0 = position >> 16, p1 = (position + step) >> 16;
        const uint64_t p2 = (position + 2 * step) >> 16, p3 = (position + 3 * step) >> 16;
        std::memcpy(d + (k + 0) * Bytes, s + p0 * Bytes, Bytes);
        std::memcpy(d + (k + 1) * Bytes, s + p1 * Bytes, Bytes);
        std::memcpy(d + (k + 2) * Bytes, s + p2 * Bytes, Bytes);
        std::memcpy(d + (k + 3) * Bytes, s + p3 * Bytes, Bytes);
    }
    for (; k < c.count; ++k, position += step)
        std::memcpy(d + k * Bytes, s + (position >> 16) * Bytes, Bytes);
}

// One row of the plain form: `readable` source pixels from s on, at least
// lastPixel + 1.
template <uint32_t Bytes>
inline void PlainRow(const uint8_t* s, uint8_t* d, const NearestColumns& c, uint64_t readable) {
    // Short rows (a small image's) gain nothing from the runs' set-up.
    if constexpr (Bytes == 2 || Bytes == 4)
        if (NearTwo(c)) return NearTwoRow<Bytes>(s, d, c, readable);
    StepRow<Bytes>(s, d, c);
}

// The rows of a block in order: row(source, destination, end) for each
// destination row whose source row differs from the one above (`end`: the
// end of the readable source), a copy of the row above where it does not.
// Inlined into each form's routine, so a row costs no call.
template <uint32_t Bytes, class Row>
[[gnu::always_inline]] inline void WalkNearestBlock(const NearestBlock& b, Row&& row) {
    if (b.rows == 0 || b.columns == 0) return;
    const size_t rowBytes = size_t(b.columns) * Bytes, pitch = b.sourcePitch;
    const size_t wholeBytes = size_t(b.rowWhole) * pitch, destinationPitch = b.destinationPitch;
    const uint64_t part = b.rowPart, divisor = b.rowDivisor;
    uint64_t remainder = b.rowRemainder;
    const uint8_t* s = b.source;
    const uint8_t* const end = b.source + b.sourceBytes;
    uint8_t* d = b.destination;
    row(s, d, end);
    if (part == 0) {
        // Source rows a whole number of rows apart (half size, say): no
        // remainder, and no row taken twice.
        for (uint32_t r = b.rows; --r != 0;) {
            s += wholeBytes;
            d += destinationPitch;
            row(s, d, end);
        }
        return;
    }
    for (uint32_t r = b.rows; --r != 0;) {
        uint8_t* const above = d;
        d += destinationPitch;
        const uint8_t* next = s + wholeBytes;
        remainder += part;
        if (remainder >= divisor) {
            remainder -= divisor;
            next += pitch;
        }
        if (next == s) {
            std::memcpy(d, above, rowBytes);
            continue;
        }
        s = next;
        row(s, d, end);
    }
}

}  // namespace orbex::transfer
