// "MMX" forms of the row colour effects over the vector operations of
// pixel/simd.h.  The 32-bit forms treat the fourth byte as a fourth
// channel (saturated, copied or blurred, as effects.h lists); the pixels
// after the last whole vector step go through the per-pixel bodies of
// mix_ops.h under the same rule, so the step size never shows.
#include "pixel/simd.h"
#include "transfer/effects.h"
#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

using simd::Vec;

template <Vec (*Op)(Vec, Vec), void (*Pixel)(uint8_t*, uint32_t)>
void SaturateRow32(HugeAddress row, uint32_t bytes, uint32_t colour) {
    const uint32_t pixels = bytes / 4;
    if (pixels == 0) return;
    uint8_t* p = pixel::HostRun(row, pixels, 4);
    const Vec c = simd::Splat32(colour);
    uint32_t i = 0;
    // Two vectors a step: the loads of one overlap the other's stores.
    for (; i + 8 <= pixels; i += 8) {
        const Vec x = simd::Load(p + 4 * i), y = simd::Load(p + 4 * i + 16);
        simd::Store(p + 4 * i, Op(x, c));
        simd::Store(p + 4 * i + 16, Op(y, c));
    }
    for (; i + 4 <= pixels; i += 4) simd::Store(p + 4 * i, Op(simd::Load(p + 4 * i), c));
    for (; i < pixels; ++i) Pixel(p + 4 * i, colour);
}

// floor(c * factor / 256) in 16-bit lanes (the product is below 65536).  At
// 32 bits the fourth lane of each pixel is multiplied by 256, which copies it.
template <class P>
void ScaleRowVector(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor) {
    constexpr uint32_t B = P::kBytes;
    const uint32_t pixels = bytes / B;
    if (pixels == 0) return;
    const uint32_t run = pixels * B;
    const uint8_t* s = pixel::HostRun(source, pixels, B);
    uint8_t* d = pixel::HostRun(destination, pixels, B);
    const uint32_t f = factor;
    const Vec scale = B == 4 ? simd::Splat32(f | f << 16) : simd::Splat16(uint16_t(f));
    const Vec fourth = B == 4 ? simd::Splat32(f | 256u << 16) : scale;
    const Vec low = simd::InterleaveLow32(scale, fourth);  // lanes f f f 256, twice
    auto times = [&](Vec x) { return simd::ShiftRight16<8>(simd::MultiplyLow16(x, low)); };
    uint32_t i = 0;  // bytes
    for (; i + simd::kVecBytes <= run; i += simd::kVecBytes) {
        const Vec v = simd::Load(s + i);
        simd::Store(d + i, simd::PackSigned16ToBytes(times(simd::WidenLow8(v)), times(simd::WidenHigh8(v))));
    }
    if constexpr (B == 3) {
        for (; i < run; ++i) d[i] = uint8_t(s[i] * f >> 8);
    } else {
        for (; i < run; i += B) ScalePixel<P, true>(s + i, d + i, f);
    }
}

// Four middle pixels a step: the sums self + right + below need no running
// value and are formed for all four at once; the chain through the left
// neighbour is two operations a pixel.  `left` holds the last replaced pixel
// in its low four 16-bit lanes.
void BlurRow32Vector(HugeAddress row, uint32_t bytes) {
    const uint32_t pixels = bytes / 4;
    if (pixels < 3) return;
    uint8_t* p = pixel::HostRun(row, pixels, 4);
    const uint8_t* below = pixel::HostRun(Advance(row, bytes), pixels, 4);
    auto middle = [p, below](uint32_t first, uint32_t count) {
        uint32_t done = 0;
        Vec left = simd::WidenLow8(simd::Splat32(pixel::LoadAs<uint32_t>(p + 4 * (first - 1))));
        for (; done + 4 <= count; done += 4) {
            const uint32_t at = 4 * (first + done);
            const Vec self = simd::Load(p + at), right = simd::Load(p + at + 4),
                      down = simd::Load(below + at);
            const Vec sums01 = simd::Add16(simd::Add16(simd::WidenLow8(self), simd::WidenLow8(right)),
                                           simd::WidenLow8(down));
            const Vec sums23 = simd::Add16(simd::Add16(simd::WidenHigh8(self), simd::WidenHigh8(right)),
                                           simd::WidenHigh8(down));
            const Vec n0 = simd::ShiftRight16<2>(simd::Add16(left, sums01));
            const Vec n1 = simd::ShiftRight16<2>(simd::Add16(n0, simd::InterleaveHigh64(sums01, sums01)));
            const Vec n2 = simd::ShiftRight16<2>(simd::Add16(n1, sums23));
            const Vec n3 = simd::ShiftRight16<2>(simd::Add16(n2, simd::InterleaveHigh64(sums23, sums23)));
            simd::Store(p + at, simd::PackSigned16ToBytes(simd::InterleaveLow64(n0, n1),
                                                  simd::InterleaveLow64(n2, n3)));
            left = n3;
        }
        return done;
    };
    BlurRun<Pixel32, 4>(p, below, pixels, middle);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void ScaleRow24Mmx(HugeAddress s, HugeAddress d, uint32_t bytes, uint8_t factor) {
    ScaleRowVector<Pixel24>(s, d, bytes, factor);
}
void ScaleRow32Mmx(HugeAddress s, HugeAddress d, uint32_t bytes, uint8_t factor) {
    ScaleRowVector<Pixel32>(s, d, bytes, factor);
}
void AddColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour) {
    SaturateRow32<simd::AddSaturate8, AddColorPixel<4>>(row, bytes, colour);
}
void SubColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour) {
    SaturateRow32<simd::SubSaturate8, SubColorPixel<4>>(row, bytes, colour);
}
void BlurRow32Mmx(HugeAddress row, uint32_t bytes) { BlurRow32Vector(row, bytes); }

}  // namespace orbex
