// Plain forms of the cross-fade rows: the table rows of the plain
// cross-fade and the plain CrossFadeBytes.
#include "transfer/cross_fade.h"

#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

// Each colour byte moves from a toward b by the table's step; a 32-bit
// pixel's fourth byte is neither read nor written.
template <class P>
void FadeRow(HugeAddress a, HugeAddress b, HugeAddress destination, HugeAddress table,
             uint32_t bytes) {
    const uint32_t pixels = bytes / P::kBytes;
    if (pixels == 0) return;
    const uint8_t* steps = HostPointer(table, kMixingTableBytes) + 255;
    const uint8_t* x = pixel::HostRun(a, pixels, P::kBytes);
    const uint8_t* y = pixel::HostRun(b, pixels, P::kBytes);
    uint8_t* out = pixel::HostRun(destination, pixels, P::kBytes);
    for (uint32_t i = 0; i < pixels; ++i, x += P::kBytes, y += P::kBytes, out += P::kBytes)
        for (uint32_t c = 0; c < 3; ++c) out[c] = uint8_t(x[c] + steps[int(y[c]) - int(x[c])]);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void BuildMixingTable(uint8_t* table, uint8_t weight) {
    const int half = weight / 2;
    // The right shift of a negative product rounds toward minus infinity.
    for (int i = 0; i < int(kMixingTableBytes); ++i) table[i] = uint8_t(((i - 255) * half) >> 7);
}

void FadeRow24(HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress table, uint32_t n) {
    FadeRow<Pixel24>(a, b, d, table, n);
}
void FadeRow32(HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress table, uint32_t n) {
    FadeRow<Pixel32>(a, b, d, table, n);
}

void CrossFadeBytes(HugeAddress a, HugeAddress b, HugeAddress destination, uint32_t bytes,
                    uint16_t weight) {
    const uint32_t run = bytes & ~3u;
    if (run == 0) return;
    const uint8_t* x = HostPointer(a, run);
    const uint8_t* y = HostPointer(b, run);
    uint8_t* out = HostPointer(destination, run);
    const uint32_t f = (256 - (weight & 0xFF)) & 0xFF;
    for (uint32_t i = 0; i < run; ++i) out[i] = MixByte(x[i], y[i], f);
}

}  // namespace orbex
