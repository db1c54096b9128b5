// The "MMX" CrossFadeBytes over the vector operations of pixel/simd.h.
//
// The 64-bit form mixed eight bytes per step and left a last part smaller
// than eight bytes alone; a 128-bit step is two such steps, and a last
// group of eight goes through the scalar mix, which gives the same bytes.
#include "pixel/simd.h"
#include "transfer/cross_fade.h"
#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

using simd::Vec;

// Eight bytes widened to 16-bit lanes: (a * f + b * (256 - f)) >> 8, the
// scalar MixByte; every product and the sum are below 65536, so the low
// half of each product is exact.
inline Vec MixLanes(Vec a, Vec b, Vec f, Vec g) {
    return simd::ShiftRight16<8>(simd::Add16(simd::MultiplyLow16(a, f), simd::MultiplyLow16(b, g)));
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void CrossFadeBytesMmx(HugeAddress a, HugeAddress b, HugeAddress destination, uint32_t bytes,
                       uint16_t weight) {
    const uint32_t run = bytes & ~7u;
    if (run == 0) return;
    const uint8_t* x = HostPointer(a, run);
    const uint8_t* y = HostPointer(b, run);
    uint8_t* out = HostPointer(destination, run);
    const uint32_t f = 255 - (weight & 0xFF);
    const Vec vf = simd::Splat16(uint16_t(f)), vg = simd::Splat16(uint16_t(256 - f));
    uint32_t i = 0;
    for (; i + simd::kVecBytes <= run; i += simd::kVecBytes) {
        const Vec va = simd::Load(x + i), vb = simd::Load(y + i);
        const Vec low = MixLanes(simd::WidenLow8(va), simd::WidenLow8(vb), vf, vg);
        const Vec high = MixLanes(simd::WidenHigh8(va), simd::WidenHigh8(vb), vf, vg);
        simd::Store(out + i, simd::PackSigned16ToBytes(low, high));
    }
    for (; i < run; ++i) out[i] = MixByte(x[i], y[i], f);
}

}  // namespace orbex
