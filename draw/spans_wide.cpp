// Wide forms of the MMX fills: 256-bit stores, four a step, and the
// processor's string store for runs larger than a core's cache.  A fill is
// bound by its stores, and for rows of a screen (a few hundred to a few
// thousand bytes) these outrun the C library's fill, whose size checks and
// call cost weigh on every row.  The wide block copy: rows of 32 to 256
// bytes (a small image's) in 256-bit vectors from both ends, where the
// 128-bit form's stores were its limit.
#include <cstring>

#include "draw/spans.h"
#include "draw/spans_internal.h"
#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::kWideBytes;
using simd::wide::Wide;

// Unaligned stores from the first byte on, and one last vector ending at the
// last byte (it starts at a whole pixel, so in phase with the pattern).  A
// row of a few hundred bytes takes only tens of cycles, so what its first
// store waits for shows: the stored vector comes from the colour alone, in
// one broadcast (not from the address, as an aligned body's rotated
// pattern would), and a screen's rows are aligned in practice anyway.
//
// Rows under 32 bytes take two overlapping stores from each end, and rows
// of up to 128 bytes two 32-byte ones from each end: no loop, so that the
// fixed cost of a short row stays that of the C library's fill.
template <class Px>
ORBEX_WIDE inline void FillSpanWide(HugeAddress destination, uint32_t count, uint32_t value) {
    const uint32_t bytes = count - count % Px::kBytes;
    if (bytes == 0) return;
    uint8_t* p = HostPointer(destination, bytes);
    if (bytes < kWideBytes) return spans::FillUnder32(p, bytes, spans::Repeat32<Px>(value));
    const Wide v = Px::kBytes == 2 ? simd::wide::Splat16(uint16_t(value)) : simd::wide::Splat32(value);
    if (bytes <= 4 * kWideBytes) {
        simd::wide::Store(p, v);
        simd::wide::Store(p + bytes - kWideBytes, v);
        if (bytes <= 2 * kWideBytes) return;
        simd::wide::Store(p + kWideBytes, v);
        simd::wide::Store(p + bytes - 2 * kWideBytes, v);
        return;
    }
    uint32_t i = 0;
#if defined(ORBEX_STRING_STORE)
    if (bytes >= spans::kStringStoreBytes) {
        spans::StoreStringWords(p, bytes, spans::Repeat32<Px>(value));
        i = bytes;
    }
#endif
    for (; i + 4 * kWideBytes <= bytes; i += 4 * kWideBytes) {
        simd::wide::Store(p + i, v);
        simd::wide::Store(p + i + kWideBytes, v);
        simd::wide::Store(p + i + 2 * kWideBytes, v);
        simd::wide::Store(p + i + 3 * kWideBytes, v);
    }
    for (; i + kWideBytes <= bytes; i += kWideBytes) simd::wide::Store(p + i, v);
    simd::wide::Store(p + bytes - kWideBytes, v);
}

// The first and the last `Count` vectors of a row of n bytes, all loaded
// before any is stored, meeting or overlapping in the middle.
template <uint32_t Count>
ORBEX_WIDE inline void CopyEnds(const uint8_t* s, uint8_t* d, uint32_t n) {
    Wide head[Count], tail[Count];
    for (uint32_t k = 0; k < Count; ++k) {
        head[k] = simd::wide::Load(s + k * kWideBytes);
        tail[k] = simd::wide::Load(s + n - (Count - k) * kWideBytes);
    }
    for (uint32_t k = 0; k < Count; ++k) {
        simd::wide::Store(d + k * kWideBytes, head[k]);
        simd::wide::Store(d + n - (Count - k) * kWideBytes, tail[k]);
    }
}

// A row of a block: 32 to 256 bytes from both ends, the rest as the MMX
// form copies it (the C library from 256 bytes on).  A functor, not a
// lambda: a lambda would not take the wide target.
struct WideRowCopy {
    ORBEX_WIDE void operator()(const uint8_t* s, uint8_t* d, uint32_t n) const {
        if (n < kWideBytes || n > 8 * kWideBytes) return (void)std::memcpy(d, s, n);
        if (n <= 2 * kWideBytes) return CopyEnds<1>(s, d, n);
        if (n <= 4 * kWideBytes) return CopyEnds<2>(s, d, n);
        CopyEnds<4>(s, d, n);
    }
};

}  // namespace

ORBEX_WIDE void CopyRectMmxWide(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                                uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    spans::BlockPointers block;
    if (spans::ResolveBlock(source, destination, rowBytes, sourcePitch, destinationPitch, rows, block))
        return spans::CopyBlock(block, rowBytes, sourcePitch, destinationPitch, rows, WideRowCopy{});
    CopyRectMmx(source, destination, rowBytes, sourcePitch, destinationPitch, rows);
}

ORBEX_WIDE void FillSpan16MmxWide(HugeAddress d, uint32_t n, uint32_t v) {
    FillSpanWide<pixel::Pixel16>(d, n, v);
}
ORBEX_WIDE void FillSpan32MmxWide(HugeAddress d, uint32_t n, uint32_t v) {
    FillSpanWide<pixel::Pixel32>(d, n, v);
}

#else

void CopyRectMmxWide(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                     uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    CopyRectMmx(source, destination, rowBytes, sourcePitch, destinationPitch, rows);
}
void FillSpan16MmxWide(HugeAddress d, uint32_t n, uint32_t v) { FillSpan16Mmx(d, n, v); }
void FillSpan32MmxWide(HugeAddress d, uint32_t n, uint32_t v) { FillSpan32Mmx(d, n, v); }

#endif

}  // namespace orbex
