// "MMX" forms of the 32-bit double-size and half-size rows over the vector
// operations of pixel/simd.h.  Both treat the fourth byte as a fourth
// channel; the pixels after the last whole vector step go through the
// per-pixel bodies of mix_ops.h with four channels, which give the same bytes.
#include "pixel/simd.h"
#include "transfer/resize_rows.h"
#include "transfer/mix_ops.h"

namespace orbex {
namespace transfer {
namespace {

using simd::Vec;

// floor((a + b) / 2) per byte: the common bits plus half the differing ones.
inline Vec Average2(Vec a, Vec b) {
    const Vec half = simd::And(simd::ShiftRight16<1>(simd::Xor(a, b)), simd::Splat16(0x7F7F));
    return simd::Add16(simd::And(a, b), half);
}

// floor((a + b + c + d) / 4) per byte, through 16-bit lanes.
inline Vec Average4(Vec a, Vec b, Vec c, Vec d) {
    auto sum = [](Vec w, Vec x, Vec y, Vec z) {
        return simd::ShiftRight16<2>(simd::Add16(simd::Add16(w, x), simd::Add16(y, z)));
    };
    using simd::WidenHigh8;
    using simd::WidenLow8;
    return simd::PackSigned16ToBytes(sum(WidenLow8(a), WidenLow8(b), WidenLow8(c), WidenLow8(d)),
                             sum(WidenHigh8(a), WidenHigh8(b), WidenHigh8(c), WidenHigh8(d)));
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void DoubleRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                    uint32_t sourcePitch) {
    const uint32_t pixels = sourceBytes / 4;
    if (pixels == 0) return;
    const uint8_t* top = pixel::HostRun(source, pixels + 1, 4);
    const uint8_t* below = pixel::HostRun(Advance(source, sourcePitch), pixels + 1, 4);
    uint8_t* out = pixel::HostRun(destination, pixels, 8);
    uint8_t* outBelow = pixel::HostRun(Advance(destination, 2 * sourcePitch), pixels, 8);
    uint32_t i = 0;
    // Four source pixels a step; their right neighbours end at pixel i + 4,
    // the one past the run at most.
    for (; i + 4 <= pixels; i += 4) {
        const Vec p = simd::Load(top + 4 * i), r = simd::Load(top + 4 * i + 4);
        const Vec d = simd::Load(below + 4 * i), e = simd::Load(below + 4 * i + 4);
        const Vec right = Average2(p, r), down = Average2(p, d), diagonal = Average4(p, r, d, e);
        simd::Store(out + 8 * i, simd::InterleaveLow32(p, right));
        simd::Store(out + 8 * i + 16, simd::InterleaveHigh32(p, right));
        simd::Store(outBelow + 8 * i, simd::InterleaveLow32(down, diagonal));
        simd::Store(outBelow + 8 * i + 16, simd::InterleaveHigh32(down, diagonal));
    }
    for (; i < pixels; ++i)
        DoublePixel<Pixel32, 4>(top + 4 * i, below + 4 * i, out + 8 * i, outBelow + 8 * i);
}

void HalveRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t pixels,
                   uint32_t sourcePitch) {
    if (pixels == 0) return;
    const uint8_t* top = pixel::HostRun(source, pixels, 8);
    const uint8_t* below = pixel::HostRun(Advance(source, sourcePitch), pixels, 8);
    uint8_t* out = pixel::HostRun(destination, pixels, 4);
    // Two source vectors (eight pixels) a row make four destination pixels:
    // the vertical sums in 16-bit lanes hold two pixels each, and pairing
    // their 64-bit halves lines every left pixel up with its right one.
    auto pairs = [](Vec t, Vec b) {
        const Vec a = simd::Add16(simd::WidenLow8(t), simd::WidenLow8(b));    // pixels 0, 1
        const Vec c = simd::Add16(simd::WidenHigh8(t), simd::WidenHigh8(b));  // pixels 2, 3
        return simd::ShiftRight16<2>(
            simd::Add16(simd::InterleaveLow64(a, c), simd::InterleaveHigh64(a, c)));
    };
    uint32_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const uint8_t* t = top + 8 * i;
        const uint8_t* b = below + 8 * i;
        const Vec first = pairs(simd::Load(t), simd::Load(b));
        const Vec second = pairs(simd::Load(t + 16), simd::Load(b + 16));
        simd::Store(out + 4 * i, simd::PackSigned16ToBytes(first, second));
    }
    for (; i < pixels; ++i) HalvePixel<Pixel32, 4>(top + 8 * i, below + 8 * i, out + 4 * i);
}

}  // namespace orbex
