// MMX forms of the match spans: 16 bytes are compared at once while every
// lane agrees; the vector where the run ends is finished one pixel at a
// time by the plain form, so both forms count the same pixels.
#include "draw/spans_match.h"
#include "pixel/simd.h"

namespace orbex {
namespace {

using simd::kVecBytes;
using simd::Vec;

// Counts, and in the fill forms overwrites, runs of pixels by testing 64 bytes at a time, then 16,
// then handing what is left to a plain routine. The vector tests only say whether a whole stretch
// agrees, so a failed test does not advance the count and the plain routine finds the exact end.
// Bytes sets the lane width throughout, and the plain routine comes in as a template argument that
// has to match it in pixel size and direction.
template <int Bytes>
Vec Splat(uint32_t value) {
    if constexpr (Bytes == 1) return simd::Splat8(uint8_t(value));
    else if constexpr (Bytes == 2) return simd::Splat16(uint16_t(value));
    else return simd::Splat32(value);
}

// Lanes must be as wide as the pixel. Compared by bytes, the 32-bit pixel 0x00FF0000 would show
// three equal lanes against 0, and a run of differing pixels would stop there too early.
template <int Bytes>
Vec Equal(Vec a, Vec b) {
    if constexpr (Bytes == 1) return simd::Equal8(a, b);
    else if constexpr (Bytes == 2) return simd::Equal16(a, b);
    else return simd::Equal32(a, b);
}

// Whether every lane of the 16 bytes at p agrees with `equal`.
template <int Bytes>
bool WholeVector(const uint8_t* p, Vec value, bool equal) {
    const Vec same = Equal<Bytes>(simd::Load(p), value);
    // Comparing value with itself gives all ones, and AndNot then leaves just the lanes that
    // differ; one such lane ends the run.
    if (equal) return !simd::AnyLaneSet(simd::AndNot(same, simd::Equal8(value, value)));
    return !simd::AnyLaneSet(same);
}

// The same for the 64 bytes at p, with one test: runs of open regions are
// long, and four loads per branch keep the loop at the speed of the loads.
template <int Bytes>
bool WholeVectors(const uint8_t* p, Vec value, bool equal) {
    const Vec a = Equal<Bytes>(simd::Load(p), value), b = Equal<Bytes>(simd::Load(p + kVecBytes), value);
    const Vec c = Equal<Bytes>(simd::Load(p + 2 * kVecBytes), value);
    const Vec d = Equal<Bytes>(simd::Load(p + 3 * kVecBytes), value);
    if (equal) {
        // The And keeps a lane only if it matched in all four vectors, so a single mismatch
        // anywhere shows up.
        const Vec all = simd::And(simd::And(a, b), simd::And(c, d));
        return !simd::AnyLaneSet(simd::AndNot(all, simd::Equal8(value, value)));
    }
    // For differing pixels the Or is needed instead: one equal lane in any of the four must fail
    // the test, and an And would miss it.
    return !simd::AnyLaneSet(simd::Or(simd::Or(a, b), simd::Or(c, d)));
}

// For 100 matching 8-bit pixels the first loop counts 64, the second 32, and the plain form the
// last 4. If pixel 70 is the first to disagree, the loops stop at 64 and the plain form adds 6.
template <int Bytes, MatchRoutine Plain>
uint32_t Forward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    constexpr uint32_t kLanes = kVecBytes / Bytes;
    const Vec splat = Splat<Bytes>(value);
    uint32_t n = 0;
    while (n + 4 * kLanes <= count && WholeVectors<Bytes>(p + n * Bytes, splat, equal)) n += 4 * kLanes;
    while (n + kLanes <= count && WholeVector<Bytes>(p + n * Bytes, splat, equal)) n += kLanes;
    // Since n never passes count here, count - n does not wrap; when it is 0 the plain form
    // returns 0.
    return n + Plain(p + n * Bytes, count - n, value, equal);
}

// Blocks are taken downwards from p but loaded upwards from their lowest address: with 32-bit
// pixels the first covers p - 64 to p - 1.
template <int Bytes, MatchRoutine Plain>
uint32_t Backward(const uint8_t* p, uint32_t count, uint32_t value, bool equal) {
    constexpr uint32_t kLanes = kVecBytes / Bytes;
    const Vec splat = Splat<Bytes>(value);
    uint32_t n = 0;
    while (n + 4 * kLanes <= count && WholeVectors<Bytes>(p - (n + 4 * kLanes) * Bytes, splat, equal))
        n += 4 * kLanes;
    while (n + kLanes <= count && WholeVector<Bytes>(p - (n + kLanes) * Bytes, splat, equal)) n += kLanes;
    // p - n * Bytes is again the end of the unread part, as the plain backward form expects.
    return n + Plain(p - n * Bytes, count - n, value, equal);
}

// The fill forms: each whole vector that matches is stored over with the
// fill before the next is tested, the rest goes to the plain form.
template <int Bytes, MatchFillRoutine Plain>
uint32_t FillForward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal, uint32_t fill) {
    constexpr uint32_t kLanes = kVecBytes / Bytes;
    const Vec splat = Splat<Bytes>(value), colour = Splat<Bytes>(fill);
    uint32_t n = 0;
    // All 64 bytes are tested before any is stored, so a block that fails is still untouched when
    // the 16-byte loop and the plain form look at it again.
    for (; n + 4 * kLanes <= count && WholeVectors<Bytes>(p + n * Bytes, splat, equal); n += 4 * kLanes) {
        for (uint32_t i = 0; i < 4; ++i) simd::Store(to + n * Bytes + i * kVecBytes, colour);
    }
    for (; n + kLanes <= count && WholeVector<Bytes>(p + n * Bytes, splat, equal); n += kLanes)
        simd::Store(to + n * Bytes, colour);
    // Both pointers move by the same n to keep the two windows in step. The call is skipped when
    // nothing is left.
    return n == count ? n : n + Plain(p + n * Bytes, to + n * Bytes, count - n, value, equal, fill);
}

template <int Bytes, MatchFillRoutine Plain>
uint32_t FillBackward(const uint8_t* p, uint8_t* to, uint32_t count, uint32_t value, bool equal, uint32_t fill) {
    constexpr uint32_t kLanes = kVecBytes / Bytes;
    const Vec splat = Splat<Bytes>(value), colour = Splat<Bytes>(fill);
    uint32_t n = 0;
    for (; n + 4 * kLanes <= count && WholeVectors<Bytes>(p - (n + 4 * kLanes) * Bytes, splat, equal);
         n += 4 * kLanes) {
        // The stores start at the block's low end, so for n = 0 they fill to - 64 up to to - 1.
        for (uint32_t i = 0; i < 4; ++i) simd::Store(to - (n + 4 * kLanes) * Bytes + i * kVecBytes, colour);
    }
    for (; n + kLanes <= count && WholeVector<Bytes>(p - (n + kLanes) * Bytes, splat, equal); n += kLanes)
        simd::Store(to - (n + kLanes) * Bytes, colour);
    // The plain form gets both ends moved down by n and stores just the pixels it counts.
    return n == count ? n : n + Plain(p - n * Bytes, to - n * Bytes, count - n, value, equal, fill);
}

}  // namespace

// A wrong pairing of size and plain routine would still compile, because all the plain routines
// share one function type.
uint32_t MatchForward8Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<1, MatchForward8>(p, n, v, e); }
uint32_t MatchForward16Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<2, MatchForward16>(p, n, v, e); }
uint32_t MatchForward32Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Forward<4, MatchForward32>(p, n, v, e); }
uint32_t MatchBackward8Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<1, MatchBackward8>(p, n, v, e); }
uint32_t MatchBackward16Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<2, MatchBackward16>(p, n, v, e); }
uint32_t MatchBackward32Mmx(const uint8_t* p, uint32_t n, uint32_t v, bool e) { return Backward<4, MatchBackward32>(p, n, v, e); }

// The fill wrappers pair size and direction in the same way, with the type MatchFillRoutine.
uint32_t MatchFillForward8Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<1, MatchFillForward8>(p, t, n, v, e, f);
}
uint32_t MatchFillForward16Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<2, MatchFillForward16>(p, t, n, v, e, f);
}
uint32_t MatchFillForward32Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillForward<4, MatchFillForward32>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward8Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<1, MatchFillBackward8>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward16Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<2, MatchFillBackward16>(p, t, n, v, e, f);
}
uint32_t MatchFillBackward32Mmx(const uint8_t* p, uint8_t* t, uint32_t n, uint32_t v, bool e, uint32_t f) {
    return FillBackward<4, MatchFillBackward32>(p, t, n, v, e, f);
}

}  // namespace orbex
