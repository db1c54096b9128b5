// The vector bodies of the undithered 32 -> 15 and 32 -> 16 narrowings:
// 128 bits (pixel/narrow_vector.cpp), which their plain forms run, and 256
// bits (pixel/narrow_vector_wide.cpp), their wide forms.
#pragma once

#include <cstdint>

#include "pixel/pixel_traits.h"
#include "pixel/simd.h"

namespace orbex {

// Four pixels 0x??RRGGBB to 15 or 16 bits in a lane each, the result in the
// high half of the lane.  Green's top bits, masked in place, sit `kAbove`
// bits above their field (5 at 16 bits, 6 at 15).  Red and blue are masked
// to their top five bits and moved the same distance above their fields by
// one multiply-add of the lane's 16-bit halves (blue in the low half, red in
// the high one; Swap exchanges the multipliers and so the fields), so a
// single left shift by kShift lifts the whole pixel into the high half.
// The pixel then comes down by a signed shift, sign-extended, so that the
// saturating pack to 16 bits keeps it whole.
template <int Depth, bool Swap>
struct NarrowLaneConstants {
    static constexpr uint32_t kRedBlue = 0x00F800F8;
    static constexpr uint32_t kGreen = Depth == 16 ? 0xFC00 : 0xF800;
    static constexpr int kAbove = Depth == 16 ? 5 : 6;
    static constexpr uint32_t kToHighField = 1u << 13;           // bits 3-7 to bits 16-20
    static constexpr uint32_t kToLowField = 1u << (kAbove - 3);  // bits 3-7 to the blue field + kAbove
    // Multipliers of the low (blue) and high (red) halves.
    static constexpr uint32_t kMultipliers =
        Swap ? kToLowField << 16 | kToHighField : kToHighField << 16 | kToLowField;
    static constexpr int kShift = 16 - kAbove;
};

// The lanes of NarrowLaneConstants in 128 bits.
template <int Depth, bool Swap>
inline simd::Vec NarrowLanes(simd::Vec x) {
    using simd::Splat32;
    using K = NarrowLaneConstants<Depth, Swap>;
    const simd::Vec redBlue = simd::MultiplyAdd16(simd::And(x, Splat32(K::kRedBlue)), Splat32(K::kMultipliers));
    const simd::Vec lanes = simd::ShiftLeft32<K::kShift>(simd::Or(redBlue, simd::And(x, Splat32(K::kGreen))));
    return simd::ShiftRightSigned32<16>(lanes);
}

// The scalar body: `pixels` pixels on host pointers.
using NarrowScalar = void (*)(const uint8_t* source, uint8_t* destination, uint32_t pixels);

// Eight pixels from s to d; four pixels (half a vector stored).
template <int Depth, bool Swap>
inline void NarrowEight(const uint8_t* s, uint8_t* d) {
    const simd::Vec low = NarrowLanes<Depth, Swap>(simd::Load(s));
    const simd::Vec high = NarrowLanes<Depth, Swap>(simd::Load(s + 16));
    simd::Store(d, simd::PackSigned32To16(low, high));
}
template <int Depth, bool Swap>
inline void NarrowFour(const uint8_t* s, uint8_t* d) {
    const simd::Vec v = NarrowLanes<Depth, Swap>(simd::Load(s));
    pixel::StoreAs<uint64_t>(d, simd::Low64(simd::PackSigned32To16(v, v)));
}

// A row of under 16 pixels: two steps of eight (or of four) that overlap
// where the row is shorter than both, so a row of four pixels or more has
// no scalar part.  Storing a pixel twice writes the same value twice; the
// runs must not share bytes (the second step reads its source again).
template <int Depth, bool Swap>
inline void NarrowShort(const uint8_t* s, uint8_t* d, uint32_t pixels, NarrowScalar scalar) {
    if (pixels >= 8) {
        NarrowEight<Depth, Swap>(s, d);
        NarrowEight<Depth, Swap>(s + 4 * (pixels - 8), d + 2 * (pixels - 8));
    } else if (pixels >= 4) {
        NarrowFour<Depth, Swap>(s, d);
        NarrowFour<Depth, Swap>(s + 4 * (pixels - 4), d + 2 * (pixels - 4));
    } else {
        scalar(s, d, pixels);
    }
}

// Narrows `rows` rows of `pixels` pixels, their starts the pitches apart,
// on host pointers whose runs share no byte; `scalar` takes rows of under
// four pixels.  Depth 15 or 16; Swap exchanges red and blue.  A row is
// rows 1.
template <int Depth, bool Swap>
void NarrowVector(const uint8_t* source, uint8_t* destination, uint32_t pixels, uint32_t sourcePitch,
                  uint32_t destinationPitch, uint32_t rows, NarrowScalar scalar);
// The same sixteen pixels a step with 256-bit vectors, for hosts that have
// them.
template <int Depth, bool Swap>
void NarrowWide(const uint8_t* source, uint8_t* destination, uint32_t pixels, uint32_t sourcePitch,
                uint32_t destinationPitch, uint32_t rows, NarrowScalar scalar);

}  // namespace orbex
