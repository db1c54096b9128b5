// MMX forms of the undithered 32 -> 15 and 32 -> 16 narrowings: eight
// pixels per step over the vector operations of draw/spans_simd.h, the last
// few pixels through the plain form, so both forms give identical pixels.
#include "draw/spans_simd.h"
#include "pixel/pixel_traits.h"
#include "pixel/row_converter.h"

namespace orbex {

namespace {

using simd::Vec;

// Each field is the channel's top bits moved into place:
// (pixel >> (channel shift + 8 - field bits - field shift)) masked.
template <int Depth, bool Swap>
inline Vec NarrowLanes(Vec x) {
    using simd::And;
    using simd::Or;
    using simd::ShiftLeft32;
    using simd::ShiftRight32;
    using simd::Splat32;
    if constexpr (Depth == 16 && !Swap)
        return Or(Or(And(ShiftRight32<8>(x), Splat32(0xF800)), And(ShiftRight32<5>(x), Splat32(0x07E0))),
                  And(ShiftRight32<3>(x), Splat32(0x001F)));
    if constexpr (Depth == 16 && Swap)
        return Or(Or(And(ShiftLeft32<8>(x), Splat32(0xF800)), And(ShiftRight32<5>(x), Splat32(0x07E0))),
                  And(ShiftRight32<19>(x), Splat32(0x001F)));
    if constexpr (Depth == 15 && !Swap)
        return Or(Or(And(ShiftRight32<9>(x), Splat32(0x7C00)), And(ShiftRight32<6>(x), Splat32(0x03E0))),
                  And(ShiftRight32<3>(x), Splat32(0x001F)));
    if constexpr (Depth == 15 && Swap)
        return Or(Or(And(ShiftLeft32<7>(x), Splat32(0x7C00)), And(ShiftRight32<6>(x), Splat32(0x03E0))),
                  And(ShiftRight32<19>(x), Splat32(0x001F)));
}

template <int Depth, bool Swap>
void NarrowVector(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter tail) {
    const uint32_t pixels = count / 4;
    if (pixels == 0) return;
    const uint8_t* s = pixel::HostRun(source, pixels, 4);
    uint8_t* d = pixel::HostRun(destination, pixels, 2);
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const Vec low = NarrowLanes<Depth, Swap>(simd::Load(s + 4 * i));
        const Vec high = NarrowLanes<Depth, Swap>(simd::Load(s + 4 * i + 16));
        simd::Store(d + 2 * i, simd::Narrow32To16(low, high));
    }
    if (i < pixels) tail(Advance(source, 4 * i), Advance(destination, 2 * i), 4 * (pixels - i));
}

}  // namespace

void Narrow32To15Mmx(HugeAddress s, HugeAddress d, uint32_t n) {
    NarrowVector<15, false>(s, d, n, Narrow32To15);
}
void Narrow32To15SwappedMmx(HugeAddress s, HugeAddress d, uint32_t n) {
    NarrowVector<15, true>(s, d, n, Narrow32To15Swapped);
}
void Narrow32To16Mmx(HugeAddress s, HugeAddress d, uint32_t n) {
    NarrowVector<16, false>(s, d, n, Narrow32To16);
}
void Narrow32To16SwappedMmx(HugeAddress s, HugeAddress d, uint32_t n) {
    NarrowVector<16, true>(s, d, n, Narrow32To16Swapped);
}

}  // namespace orbex
