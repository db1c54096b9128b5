// Wide forms of the match spans: four 256-bit compares per test while
// every lane agrees, then the MMX form for the rest, so all forms count
// the same pixels.  An open region's rows are long runs of one value, and
// the flood fill reads each once: the compare is its inner loop.
#include "draw/spans_match.h"
#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::kWideBytes;
using simd::wide::Wide;

template <int Bytes>
ORBEX_WIDE inline Wide Splat(uint32_t value) {
    if constexpr (Bytes == 1) return simd::wide::Splat8(uint8_t(value));
    else if constexpr (Bytes == 2) return simd::wide::Splat16(uint16_t(value));
    else return simd::wide::Splat32(value);
}

template <int Bytes>
ORBEX_WIDE inline Wide Equal(Wide a, Wide b) {
    if constexpr (Bytes == 1) return simd::wide::Equal8(a, b);
    else if constexpr (Bytes == 2) return simd::wide::Equal16(a, b);
    else return simd::wide::Equal32(a, b);
}

// Whether every lane of the 128 bytes at p agrees with `equal`.
template <int Bytes>
ORBEX_WIDE inline bool WholeBlock(const uint8_t* p, Wide value, bool equal) {
    const Wide a = Equal<Bytes>(simd::wide::Load(p), value);
    const Wide b = Equal<Bytes>(simd::wide::Load(p + kWideBytes), value);
    const Wide c = Equal<Bytes>(simd::wide::Load(p + 2 * kWideBytes), value);
    const Wide d = Equal<Bytes>(simd::wide::Load(p + 3 * kWideBytes), value);
    if (equal) {
        const Wide all = simd::wide::And(simd::wide::And(a, b), simd::wide::And(c, d));
        return !simd::wide::AnyLaneSet(simd::wide::AndNot(all, simd::wide::Equal8(value, value)));
    }
    return !simd::wide::AnyLaneSet(simd::wide::Or(simd::wide::Or(a, b), simd::wide::Or(c, d)));
}

template <int Bytes, MatchRoutine Mmx>
ORBEX_WIDE uint32_t Forward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    constexpr uint32_t kBlock = 4 * kWideBytes / Bytes;
    const Wide splat = Splat<Bytes>(value);
    uint32_t n = 0;
    while (n + kBlock <= count && WholeBlock<Bytes>(p + n * Bytes, splat, equal)) n += kBlock;
    return n + Mmx(p + n * Bytes, count - n, value, equal);
}

template <int Bytes, MatchRoutine Mmx>
ORBEX_WIDE uint32_t Backward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    constexpr uint32_t kBlock = 4 * kWideBytes / Bytes;
    const Wide splat = Splat<Bytes>(value);
    uint32_t n = 0;
    while (n + kBlock <= count && WholeBlock<Bytes>(p - (n + kBlock) * Bytes, splat, equal)) n += kBlock;
    return n + Mmx(p - n * Bytes, count - n, value, equal);
}

// Pixels before `to` reaches a 32-byte boundary (forwards) or past its last
// one (backwards), on long runs only: stores that straddle cache lines make
// a long fill (the flood's rows end to end) about a quarter slower, but on
// a row of ten blocks the extra call cost more than it saved.  None where
// the pixels do not meet a boundary.
template <int Bytes>
inline uint32_t HeadPixels(const uint8_t* to, uint32_t count, bool forwards) {
    constexpr uint32_t kLongRun = 64 * kWideBytes / Bytes;
    const uintptr_t address = reinterpret_cast<uintptr_t>(to);
    const uint32_t bytes = uint32_t(forwards ? 0 - address : address) & (kWideBytes - 1);
    return count >= kLongRun && bytes % Bytes == 0 ? bytes / Bytes : 0;
}

// The fill forms: each matching block is stored over before the next test.
// `p` and `to` may be the same row (the flood fills in place): no pixel is
// read after a store over it.
template <int Bytes, MatchFillRoutine Mmx>
ORBEX_WIDE uint32_t FillForward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                uint32_t fill) {
    constexpr uint32_t kBlock = 4 * kWideBytes / Bytes;
    const Wide splat = Splat<Bytes>(value), colour = Splat<Bytes>(fill);
    const uint32_t head = HeadPixels<Bytes>(to, count, true);
    uint32_t n = head ? Mmx(p, to, head, value, equal, fill) : 0;
    if (n < head) return n;
    for (; n + kBlock <= count && WholeBlock<Bytes>(p + n * Bytes, splat, equal); n += kBlock) {
        for (uint32_t i = 0; i < 4; ++i) simd::wide::Store(to + n * Bytes + i * kWideBytes, colour);
    }
    return n == count ? n : n + Mmx(p + n * Bytes, to + n * Bytes, count - n, value, equal, fill);
}

template <int Bytes, MatchFillRoutine Mmx>
ORBEX_WIDE uint32_t FillBackward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                 uint32_t fill) {
    constexpr uint32_t kBlock = 4 * kWideBytes / Bytes;
    const Wide splat = Splat<Bytes>(value), colour = Splat<Bytes>(fill);
    const uint32_t head = HeadPixels<Bytes>(to, count, false);
    uint32_t n = head ? Mmx(p, to, head, value, equal, fill) : 0;
    if (n < head) return n;
    for (; n + kBlock <= count && WholeBlock<Bytes>(p - (n + kBlock) * Bytes, splat, equal); n += kBlock) {
        for (uint32_t i = 0; i < 4; ++i) simd::wide::Store(to - (n + kBlock) * Bytes + i * kWideBytes, colour);
    }
    return n == count ? n : n + Mmx(p - n * Bytes, to - n * Bytes, count - n, value, equal, fill);
}

}  // namespace

uint32_t MatchForward8MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<1, MatchForward8Mmx>(p, n, v, e); }
uint32_t MatchForward16MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<2, MatchForward16Mmx>(p, n, v, e); }
uint32_t MatchForward32MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<4, MatchForward32Mmx>(p, n, v, e); }
uint32_t MatchBackward8MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<1, MatchBackward8Mmx>(p, n, v, e); }
uint32_t MatchBackward16MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<2, MatchBackward16Mmx>(p, n, v, e); }
uint32_t MatchBackward32MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<4, MatchBackward32Mmx>(p, n, v, e); }

uint32_t MatchFillForward8MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<1, MatchFillForward8Mmx>(p, t, n, v, e, f);
}
uint32_t MatchFillForward16MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<2, MatchFillForward16Mmx>(p, t, n, v, e, f);
}
uint32_t MatchFillForward32MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<4, MatchFillForward32Mmx>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward8MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<1, MatchFillBackward8Mmx>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward16MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<2, MatchFillBackward16Mmx>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward32MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<4, MatchFillBackward32Mmx>(p, t, n, v, e, f);
}

#else

uint32_t MatchForward8MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchForward8Mmx(p, n, v, e); }
uint32_t MatchForward16MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchForward16Mmx(p, n, v, e); }
uint32_t MatchForward32MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchForward32Mmx(p, n, v, e); }
uint32_t MatchBackward8MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchBackward8Mmx(p, n, v, e); }
uint32_t MatchBackward16MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchBackward16Mmx(p, n, v, e); }
uint32_t MatchBackward32MmxWide(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return MatchBackward32Mmx(p, n, v, e); }

uint32_t MatchFillForward8MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillForward8Mmx(p, t, n, v, e, f);
}
uint32_t MatchFillForward16MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillForward16Mmx(p, t, n, v, e, f);
}
uint32_t MatchFillForward32MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillForward32Mmx(p, t, n, v, e, f);
}
uint32_t MatchFillBackward8MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillBackward8Mmx(p, t, n, v, e, f);
}
uint32_t MatchFillBackward16MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillBackward16Mmx(p, t, n, v, e, f);
}
uint32_t MatchFillBackward32MmxWide(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return MatchFillBackward32Mmx(p, t, n, v, e, f);
}

#endif

}  // namespace orbex
