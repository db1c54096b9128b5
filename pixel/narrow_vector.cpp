// The undithered 32 -> 15 and 32 -> 16 narrowings: eight pixels per step
// over the vector operations of pixel/simd.h; the few pixels before the
// first aligned destination vector and after the last whole step go through
// the scalar body.  The pixels are those of the scalar body, so the plain
// forms run this vector body (every x86-64 host has SSE2, and the portable
// vectors build anywhere).
#include <algorithm>

#include "pixel/narrow_vector.h"
#include "pixel/simd.h"
#include "pixel/pixel_traits.h"
#include "pixel/row_converter.h"

namespace orbex {

namespace {

using simd::Vec;

// The lanes of NarrowLaneConstants.
template <int Depth, bool Swap>
inline Vec NarrowLanes(Vec x) {
    using simd::Splat32;
    using K = NarrowLaneConstants<Depth, Swap>;
    const Vec redBlue = simd::MultiplyAdd16(simd::And(x, Splat32(K::kRedBlue)), Splat32(K::kMultipliers));
    const Vec lanes = simd::ShiftLeft32<K::kShift>(simd::Or(redBlue, simd::And(x, Splat32(K::kGreen))));
    return simd::ShiftRightSigned32<16>(lanes);
}

}  // namespace

template <int Depth, bool Swap>
void NarrowVector(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter plain) {
    const uint32_t pixels = count / 4;
    if (pixels == 0) return;
    const uint8_t* s = pixel::HostRun(source, pixels, 4);
    uint8_t* d = pixel::HostRun(destination, pixels, 2);
    // The plain form takes the pixels up to the first aligned destination
    // vector (a destination at an odd address never aligns) and the rest.
    const uint32_t toAligned = simd::BytesToAlignment(d);
    uint32_t i = toAligned % 2 ? 0 : std::min(toAligned / 2, pixels);
    if (i) plain(source, destination, 4 * i);
    for (; i + 8 <= pixels; i += 8) {
        const Vec low = NarrowLanes<Depth, Swap>(simd::Load(s + 4 * i));
        const Vec high = NarrowLanes<Depth, Swap>(simd::Load(s + 4 * i + 16));
        simd::Store(d + 2 * i, simd::PackSigned32To16(low, high));  // aligned unless d is odd
    }
    if (i < pixels) plain(Advance(source, 4 * i), Advance(destination, 2 * i), 4 * (pixels - i));
}

template void NarrowVector<15, false>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowVector<15, true>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowVector<16, false>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowVector<16, true>(HugeAddress, HugeAddress, uint32_t, RowConverter);

}  // namespace orbex
