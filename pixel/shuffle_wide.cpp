// The byte-moving 24- and 32-bit converters with 256-bit vectors: eight
// pixels a step, four in each half of the vector, one byte shuffle putting
// each half's pixels in their destination places.  Four pixels of three
// bytes fill only twelve of a half's sixteen, so the halves of a 24-bit row
// are loaded and stored at addresses twelve bytes apart; the four bytes a
// store writes past its pixels are written again, rightly, by the next
// store.  The pixels are those of the plain forms.
#include "pixel/shuffle_wide.h"

#include <array>

#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::Wide;

constexpr uint8_t kZeroByte = 0x80;  // a shuffle index that gives 0

// Where each byte of four destination pixels comes from among four source
// pixels.  The bytes past the twelve of four 24-bit pixels are 0, as is
// the fourth byte of the widening's pixels (it keeps the destination's).
template <uint32_t S, uint32_t D, bool Swap>
constexpr std::array<uint8_t, 32> ShuffleIndices() {
    std::array<uint8_t, 32> indices{};
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t pixel = i / D, byte = i % D;
        uint8_t from = kZeroByte;
        if (pixel < 4 && byte < 3) from = uint8_t(S * pixel + (Swap ? 2 - byte : byte));
        if (pixel < 4 && byte == 3 && S == 4) from = uint8_t(S * pixel + 3);
        indices[i] = indices[16 + i] = from;
    }
    return indices;
}

template <uint32_t S, uint32_t D, bool Swap>
ORBEX_WIDE void ShuffleRun(const uint8_t* s, uint8_t* d, uint32_t pixels, PixelRun plain) {
    using namespace simd::wide;
    static constexpr std::array<uint8_t, 32> kIndices = ShuffleIndices<S, D, Swap>();
    const Wide indices = Load(kIndices.data());
    // The widening keeps the fourth byte of each destination pixel.
    constexpr bool kKeepsFourth = S == 3 && D == 4;
    const Wide fourth = Splat32(0xFF000000u);
    // A step reads 4 S + 16 bytes and writes 4 D + 16.
    uint32_t i = 0;
    for (; (i + 4) * S + 16 <= pixels * S && (i + 4) * D + 16 <= pixels * D; i += 8) {
        Wide x = ShuffleBytesInHalves(LoadHalves(s + S * i, s + S * (i + 4)), indices);
        if constexpr (kKeepsFourth) x = Or(x, And(LoadHalves(d + D * i, d + D * (i + 4)), fourth));
        StoreHalves(d + D * i, d + D * (i + 4), x);
    }
    if (i < pixels) plain(s + S * i, d + D * i, pixels - i);
}

}  // namespace

template <uint32_t S, uint32_t D, bool Swap>
void ShufflePixelsWide(const uint8_t* source, uint8_t* destination, uint32_t pixels, PixelRun plain) {
    ShuffleRun<S, D, Swap>(source, destination, pixels, plain);
}

#else

template <uint32_t S, uint32_t D, bool Swap>
void ShufflePixelsWide(const uint8_t* source, uint8_t* destination, uint32_t pixels, PixelRun plain) {
    plain(source, destination, pixels);
}

#endif

template void ShufflePixelsWide<3, 3, true>(const uint8_t*, uint8_t*, uint32_t, PixelRun);
template void ShufflePixelsWide<4, 4, true>(const uint8_t*, uint8_t*, uint32_t, PixelRun);
template void ShufflePixelsWide<3, 4, false>(const uint8_t*, uint8_t*, uint32_t, PixelRun);
template void ShufflePixelsWide<3, 4, true>(const uint8_t*, uint8_t*, uint32_t, PixelRun);
template void ShufflePixelsWide<4, 3, false>(const uint8_t*, uint8_t*, uint32_t, PixelRun);
template void ShufflePixelsWide<4, 3, true>(const uint8_t*, uint8_t*, uint32_t, PixelRun);

}  // namespace orbex
