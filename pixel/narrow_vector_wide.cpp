// The undithered 32 -> 15 and 32 -> 16 narrowings with 256-bit vectors:
// sixteen pixels a step, the lanes of NarrowLaneConstants as in the 128-bit
// body, so the same pixels as the scalar body.  The narrowing is bound by
// its arithmetic, not by memory, and a wider step halves it.  A row's last
// step ends at the row's end, overlapping the one before; rows under 16
// pixels take the 128-bit steps of NarrowShort.
#include "pixel/narrow_vector.h"
#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::Wide;

template <int Depth, bool Swap>
ORBEX_WIDE inline Wide NarrowWideLanes(Wide x) {
    using namespace simd::wide;
    using K = NarrowLaneConstants<Depth, Swap>;
    const Wide redBlue = MultiplyAdd16(And(x, Splat32(K::kRedBlue)), Splat32(K::kMultipliers));
    return ShiftRightSigned32<16>(ShiftLeft32<K::kShift>(Or(redBlue, And(x, Splat32(K::kGreen)))));
}

template <int Depth, bool Swap>
ORBEX_WIDE inline void NarrowSixteen(const uint8_t* s, uint8_t* d) {
    const Wide low = NarrowWideLanes<Depth, Swap>(simd::wide::Load(s));
    const Wide high = NarrowWideLanes<Depth, Swap>(simd::wide::Load(s + 32));
    simd::wide::Store(d, simd::wide::PackSigned32To16(low, high));
}

// Rows from this length on align their destination after a first
// unaligned step, so that the stores between never cross a cache line.
constexpr uint32_t kAlignedRowPixels = 128;

template <int Depth, bool Swap>
ORBEX_WIDE inline void NarrowRow(const uint8_t* s, uint8_t* d, uint32_t pixels, NarrowScalar scalar) {
    if (pixels < 16) return NarrowShort<Depth, Swap>(s, d, pixels, scalar);
    uint32_t i = 0;
    if (pixels >= kAlignedRowPixels) {
        const uint32_t toAligned = simd::wide::BytesToAlignment(d);
        if (toAligned % 2 == 0 && toAligned != 0) {  // an odd destination never aligns
            NarrowSixteen<Depth, Swap>(s, d);
            i = toAligned / 2;
        }
    }
    for (; i + 16 <= pixels; i += 16) NarrowSixteen<Depth, Swap>(s + 4 * i, d + 2 * i);
    if (i < pixels) NarrowSixteen<Depth, Swap>(s + 4 * (pixels - 16), d + 2 * (pixels - 16));
}

}  // namespace

template <int Depth, bool Swap>
ORBEX_WIDE void NarrowWide(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t sourcePitch,
                           uint32_t destinationPitch, uint32_t rows, NarrowScalar scalar) {
    for (uint32_t r = 0; r < rows; ++r, s += sourcePitch, d += destinationPitch)
        NarrowRow<Depth, Swap>(s, d, pixels, scalar);
}

#else

template <int Depth, bool Swap>
void NarrowWide(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t sourcePitch, uint32_t destinationPitch,
                uint32_t rows, NarrowScalar scalar) {
    NarrowVector<Depth, Swap>(s, d, pixels, sourcePitch, destinationPitch, rows, scalar);
}

#endif

template void NarrowWide<15, false>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowWide<15, true>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowWide<16, false>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowWide<16, true>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);

}  // namespace orbex
