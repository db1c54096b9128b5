// Palette lookups with 256-bit vectors: eight indices widened to 32-bit
// lanes gather their slots at once; 32-bit pixels are the slots as they
// are, 24-bit ones the low three bytes of each, shuffled together within
// each half of the vector and stored twelve bytes apart (the second store
// writes again, rightly, the four bytes the first wrote past its pixels).
#include "pixel/palette_wide.h"

#include <array>

#include "pixel/simd_wide.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

constexpr std::array<uint8_t, 32> kLowThreeBytes = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80,
                                                    0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0x80, 0x80, 0x80, 0x80};

template <uint32_t SlotBytes>
ORBEX_WIDE void LookUpRun(const uint8_t* indices, const uint8_t* slots, uint8_t* pixels, uint32_t count,
                          SlotLookup plain) {
    using namespace simd::wide;
    const Wide lowThree = Load(kLowThreeBytes.data());
    // A step writes 32 bytes, of 24-bit pixels 28 (twelve past its first 16).
    constexpr uint32_t kWritten = SlotBytes == 4 ? 32 : 28;
    uint32_t i = 0;
    for (; i + 8 <= count && SlotBytes * i + kWritten <= SlotBytes * count; i += 8) {
        const Wide v = Gather32(slots, WidenBytes32(indices + i));
        if constexpr (SlotBytes == 4) {
            Store(pixels + 4 * i, v);
        } else {
            StoreHalves(pixels + 3 * i, pixels + 3 * i + 12, ShuffleBytesInHalves(v, lowThree));
        }
    }
    if (i < count) plain(indices + i, slots, pixels + SlotBytes * i, count - i);
}

}  // namespace

template <uint32_t SlotBytes>
void LookUpSlotsWide(const uint8_t* indices, const uint8_t* slots, uint8_t* pixels, uint32_t count,
                     SlotLookup plain) {
    LookUpRun<SlotBytes>(indices, slots, pixels, count, plain);
}

#else

template <uint32_t SlotBytes>
void LookUpSlotsWide(const uint8_t* indices, const uint8_t* slots, uint8_t* pixels, uint32_t count,
                     SlotLookup plain) {
    plain(indices, slots, pixels, count);
}

#endif

template void LookUpSlotsWide<3>(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, SlotLookup);
template void LookUpSlotsWide<4>(const uint8_t*, const uint8_t*, uint8_t*, uint32_t, SlotLookup);

}  // namespace orbex
