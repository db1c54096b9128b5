// Wide fills: 256-bit stores, four a step (short rows from both ends), and
// the processor's string store for runs larger than a core's cache.  They
// store the bytes of the plain and the MMX fills, so one wide form stands
// in for both on a host with the wide vectors.  A fill is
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

// Rows of 32 to 128 bytes: four 256-bit stores, two from each end, and no
// branch (under 64 bytes the inner two repeat the outer two).  No loop and
// no call, so that the fixed cost of a short row stays that of the C
// library's fill.
ORBEX_WIDE inline void FillEnds4Wide(uint8_t* p, uint32_t bytes, Wide v) {
    constexpr uint32_t k = kWideBytes;
    const uint32_t inner = bytes > 2 * k ? k : 0;
    simd::wide::Store(p, v);
    simd::wide::Store(p + inner, v);
    simd::wide::Store(p + bytes - k - inner, v);
    simd::wide::Store(p + bytes - k, v);
}

// Rows of 128 to 256 bytes: four stores from each end, meeting or
// overlapping in the middle.
ORBEX_WIDE inline void FillEnds8Wide(uint8_t* p, uint32_t bytes, Wide v) {
    constexpr uint32_t k = kWideBytes;
    for (uint32_t i = 0; i < 4 * k; i += k) {
        simd::wide::Store(p + i, v);
        simd::wide::Store(p + bytes - k - i, v);
    }
}

// Longer rows, off the path of the short ones: from the first 32-byte
// boundary on, aligned stores four a step, then four last vectors ending at
// the last byte, and one unaligned vector at the first byte where the row
// does not start on a boundary.  An unaligned 32-byte store that crosses a
// cache line costs two, and an image's rows start on any 16-byte boundary:
// stored from the first byte on, rows of 512 to 1280 bytes at 16 bytes
// past a line took 1.1 to 1.25 times as long as from the boundary (and as
// on a screen's aligned rows, where nothing changes).  The ends' vector is
// the colour alone, so that the first store waits for nothing; the body's
// is the same unless the row starts between pixels, where it is the
// pattern seen from the boundary.
template <class Px>
ORBEX_WIDE inline void FillLongRowWide(uint8_t* p, uint32_t bytes, uint32_t value, Wide v) {
#if defined(ORBEX_STRING_STORE)
    if (bytes >= spans::kStringStoreBytes) {
        spans::StoreStringWords(p, bytes, spans::FillPattern<Px>(value));
        return simd::wide::Store(p + bytes - kWideBytes, v);
    }
#endif
    const uint32_t head = uint32_t(-reinterpret_cast<uintptr_t>(p) & (kWideBytes - 1));
    Wide body = v;
    if (head % Px::kBytes != 0) [[unlikely]]
        body = simd::wide::Splat32(spans::PatternFrom(spans::FillPattern<Px>(value), head));
    if (head != 0) simd::wide::Store(p, v);
    uint8_t* const q = p + head;
    const uint32_t n = bytes - head;  // past 224
    for (uint32_t i = 0; i + 4 * kWideBytes < n; i += 4 * kWideBytes) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(q + i), body);
        _mm256_store_si256(reinterpret_cast<__m256i*>(q + i + kWideBytes), body);
        _mm256_store_si256(reinterpret_cast<__m256i*>(q + i + 2 * kWideBytes), body);
        _mm256_store_si256(reinterpret_cast<__m256i*>(q + i + 3 * kWideBytes), body);
    }
    FillEnds4Wide(p + bytes - 4 * kWideBytes, 4 * kWideBytes, v);
}

// A fill's value over a vector, broadcast from the pixel itself.
template <class Px>
ORBEX_WIDE inline Wide FillWide(uint32_t value) {
    if constexpr (Px::kBytes == 1) return _mm256_set1_epi8(char(value));
    else if constexpr (Px::kBytes == 2) return simd::wide::Splat16(uint16_t(value));
    else return simd::wide::Splat32(value);
}

// A row of any length.  Rows of 32 to 128 bytes, the most common short
// ones, are told from the rest by one compare (below 32 the difference
// wraps round); 16 to 31 bytes take two 128-bit stores.  A functor, not a
// function: FillRow calls it from the wide entries, where it takes the
// wide target.
template <class Px>
struct WideFillRow {
    ORBEX_WIDE void operator()(uint8_t* p, uint32_t bytes, uint32_t value) const {
        constexpr uint32_t k = kWideBytes;
        const Wide v = FillWide<Px>(value);
        if (bytes - k <= 3 * k) [[likely]] return FillEnds4Wide(p, bytes, v);
        if (bytes < k) {
            if (bytes < k / 2) return spans::FillUnder16<Px>(p, bytes, value);
            const __m128i half = _mm256_castsi256_si128(v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), half);
            return _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - k / 2), half);
        }
        if (bytes > 8 * k) [[unlikely]] return FillLongRowWide<Px>(p, bytes, value, v);
        FillEnds8Wide(p, bytes, v);
    }
};

// The first and the last `Count` vectors of a row of n bytes, all loaded
// before any is stored, meeting or overlapping in the middle.  Named
// values, not arrays: GCC kept arrays of vectors in memory and moved them
// through the stack in 16-byte halves, which made a 64 x 64 copy at 32 bits
// 0.55 times memcpy of its rows.
ORBEX_WIDE inline void CopyEnds1(const uint8_t* s, uint8_t* d, uint32_t n) {
    using simd::wide::Load;
    using simd::wide::Store;
    const Wide h0 = Load(s), t0 = Load(s + n - kWideBytes);
    Store(d, h0);
    Store(d + n - kWideBytes, t0);
}
ORBEX_WIDE inline void CopyEnds2(const uint8_t* s, uint8_t* d, uint32_t n) {
    using simd::wide::Load;
    using simd::wide::Store;
    const Wide h0 = Load(s), h1 = Load(s + kWideBytes);
    const Wide t0 = Load(s + n - 2 * kWideBytes), t1 = Load(s + n - kWideBytes);
    Store(d, h0);
    Store(d + kWideBytes, h1);
    Store(d + n - 2 * kWideBytes, t0);
    Store(d + n - kWideBytes, t1);
}
ORBEX_WIDE inline void CopyEnds4(const uint8_t* s, uint8_t* d, uint32_t n) {
    using simd::wide::Load;
    using simd::wide::Store;
    const Wide h0 = Load(s), h1 = Load(s + kWideBytes), h2 = Load(s + 2 * kWideBytes),
               h3 = Load(s + 3 * kWideBytes);
    const Wide t0 = Load(s + n - 4 * kWideBytes), t1 = Load(s + n - 3 * kWideBytes),
               t2 = Load(s + n - 2 * kWideBytes), t3 = Load(s + n - kWideBytes);
    Store(d, h0);
    Store(d + kWideBytes, h1);
    Store(d + 2 * kWideBytes, h2);
    Store(d + 3 * kWideBytes, h3);
    Store(d + n - 4 * kWideBytes, t0);
    Store(d + n - 3 * kWideBytes, t1);
    Store(d + n - 2 * kWideBytes, t2);
    Store(d + n - kWideBytes, t3);
}

// A row of a block: 32 to 256 bytes from both ends, the rest as the MMX
// form copies it (the C library from 256 bytes on).  A functor, not a
// lambda: a lambda would not take the wide target.
struct WideRowCopy {
    ORBEX_WIDE void operator()(const uint8_t* s, uint8_t* d, uint32_t n) const {
        if (n < kWideBytes || n > 8 * kWideBytes) return (void)std::memcpy(d, s, n);
        if (n <= 2 * kWideBytes) return CopyEnds1(s, d, n);
        if (n <= 4 * kWideBytes) return CopyEnds2(s, d, n);
        CopyEnds4(s, d, n);
    }
};

}  // namespace

ORBEX_WIDE void CopyRectMmxWide(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                                uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    spans::BlockPointers block;
    if (!spans::ResolveBlock(source, destination, rowBytes, sourcePitch, destinationPitch, rows, block))
        return CopyRectMmx(source, destination, rowBytes, sourcePitch, destinationPitch, rows);
    if (block.oneRun) return (void)std::memcpy(block.destination, block.source, size_t(rowBytes) * rows);
    // The rows' loop is here, not in CopyBlock: a wide body is not inlined
    // into a function without the target, and a call a row cost a 16 x 16
    // copy a quarter of its time.
    const uint8_t* s = block.source;
    uint8_t* d = block.destination;
    for (uint32_t y = 0; y < rows; ++y, s += sourcePitch, d += destinationPitch) WideRowCopy{}(s, d, rowBytes);
}

ORBEX_FILL_ENTRY [[gnu::flatten]] ORBEX_WIDE void FillSpan8Wide(HugeAddress d, uint32_t n, uint32_t v) {
    spans::FillRow<pixel::Pixel8, WideFillRow<pixel::Pixel8>>(d, n, v);
}
ORBEX_FILL_ENTRY [[gnu::flatten]] ORBEX_WIDE void FillSpan16Wide(HugeAddress d, uint32_t n, uint32_t v) {
    spans::FillRow<pixel::Pixel16, WideFillRow<pixel::Pixel16>>(d, n, v);
}
ORBEX_FILL_ENTRY [[gnu::flatten]] ORBEX_WIDE void FillSpan32Wide(HugeAddress d, uint32_t n, uint32_t v) {
    spans::FillRow<pixel::Pixel32, WideFillRow<pixel::Pixel32>>(d, n, v);
}

#else

void CopyRectMmxWide(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                     uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    CopyRectMmx(source, destination, rowBytes, sourcePitch, destinationPitch, rows);
}
void FillSpan8Wide(HugeAddress d, uint32_t n, uint32_t v) { FillSpan8(d, n, v); }
void FillSpan16Wide(HugeAddress d, uint32_t n, uint32_t v) { FillSpan16Mmx(d, n, v); }
void FillSpan32Wide(HugeAddress d, uint32_t n, uint32_t v) { FillSpan32Mmx(d, n, v); }

#endif

}  // namespace orbex
