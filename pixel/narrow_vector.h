// The vector bodies of the undithered 32 -> 15 and 32 -> 16 narrowings:
// 128 bits (pixel/narrow_vector.cpp), which their plain forms run, and 256
// bits (pixel/narrow_vector_wide.cpp), their wide forms.
#pragma once

#include <cstdint>

#include "pixel/row_converter.h"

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

// Narrows count / 4 pixels eight at a time; `scalar` takes the pixels
// before the first aligned destination vector and after the last step.
// Depth 15 or 16; Swap exchanges red and blue.
template <int Depth, bool Swap>
void NarrowVector(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter scalar);
// The same sixteen at a time with 256-bit vectors, for hosts that have them.
template <int Depth, bool Swap>
void NarrowWide(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter scalar);

}  // namespace orbex
