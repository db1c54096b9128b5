// The undithered 32 -> 15 and 32 -> 16 narrowings with 256-bit vectors:
// sixteen pixels a step, the lanes of NarrowLaneConstants as in the 128-bit
// body, so the same pixels as the scalar body.  The narrowing is bound by
// its arithmetic, not by memory, and a wider step halves it.
#include <algorithm>

#include "pixel/narrow_vector.h"
#include "pixel/pixel_traits.h"
#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::Wide;

template <int Depth, bool Swap>
ORBEX_WIDE inline Wide NarrowLanes(Wide x) {
    using namespace simd::wide;
    using K = NarrowLaneConstants<Depth, Swap>;
    const Wide redBlue = MultiplyAdd16(And(x, Splat32(K::kRedBlue)), Splat32(K::kMultipliers));
    return ShiftRightSigned32<16>(ShiftLeft32<K::kShift>(Or(redBlue, And(x, Splat32(K::kGreen)))));
}

template <int Depth, bool Swap>
ORBEX_WIDE void NarrowRun(HugeAddress source, HugeAddress destination, uint32_t count,
                          RowConverter plain) {
    const uint32_t pixels = count / 4;
    if (pixels == 0) return;
    const uint8_t* s = pixel::HostRun(source, pixels, 4);
    uint8_t* d = pixel::HostRun(destination, pixels, 2);
    // The plain form takes the pixels up to the first aligned destination
    // vector (a destination at an odd address never aligns) and the rest.
    const uint32_t toAligned = simd::wide::BytesToAlignment(d);
    size_t i = toAligned % 2 ? 0 : std::min(toAligned / 2, pixels);
    if (i) plain(source, destination, uint32_t(4 * i));
    for (; i + 16 <= pixels; i += 16) {
        const Wide low = NarrowLanes<Depth, Swap>(simd::wide::Load(s + 4 * i));
        const Wide high = NarrowLanes<Depth, Swap>(simd::wide::Load(s + 4 * i + 32));
        simd::wide::Store(d + 2 * i, simd::wide::PackSigned32To16(low, high));
    }
    if (i < pixels)
        plain(Advance(source, uint32_t(4 * i)), Advance(destination, uint32_t(2 * i)),
              uint32_t(4 * (pixels - i)));
}

}  // namespace

template <int Depth, bool Swap>
void NarrowWide(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter plain) {
    NarrowRun<Depth, Swap>(source, destination, count, plain);
}

#else

template <int Depth, bool Swap>
void NarrowWide(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter plain) {
    NarrowVector<Depth, Swap>(source, destination, count, plain);
}

#endif

template void NarrowWide<15, false>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowWide<15, true>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowWide<16, false>(HugeAddress, HugeAddress, uint32_t, RowConverter);
template void NarrowWide<16, true>(HugeAddress, HugeAddress, uint32_t, RowConverter);

}  // namespace orbex
