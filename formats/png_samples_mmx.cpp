// The "MMX" forms of the 16-bit sample narrowing, eight samples a step.
// A sample v = 256 h + l rounds to (v + 128) / 257 = h + (l - h + 128) / 257,
// and with t = l - h + 128 in -127..383 that is h - 1 for t < 0, h + 1 for
// t > 256 and h otherwise: two compares of 16-bit lanes, no division.  The
// results are the plain forms' bytes.
#include "formats/png_internal.h"
#include "pixel/simd.h"

namespace orbex::png {
namespace {

using simd::Vec;

// Eight big-endian samples: the high bytes are the even bytes, the low
// bytes the odd ones, each in the low half of its 16-bit lane.
struct Halves {
    Vec high, low;
};
Halves Split(const uint8_t* p) {
    const Vec x = simd::Load(p);
    return {simd::And(x, simd::Splat16(0x00FF)), simd::ShiftRight16<8>(x)};
}

Vec Scaled(const uint8_t* p) {
    const Halves s = Split(p);
    const Vec t = simd::Add16(simd::Sub16(s.low, s.high), simd::Splat16(128));
    const Vec below = simd::GreaterSigned16(simd::Zero(), t);        // -1 where t < 0
    const Vec above = simd::GreaterSigned16(t, simd::Splat16(256));  // -1 where t > 256
    return simd::Sub16(simd::Add16(s.high, below), above);
}
Vec High(const uint8_t* p) { return Split(p).high; }

template <Vec (*Narrow)(const uint8_t*), void (*Tail)(const uint8_t*, uint8_t*, uint32_t)>
void NarrowRow(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const Vec first = Narrow(samples + 2 * i), second = Narrow(samples + 2 * i + 16);
        simd::Store(bytes + i, simd::PackSigned16ToBytes(first, second));
    }
    Tail(samples + 2 * i, bytes + i, count - i);
}

}  // namespace

void NarrowSamples16Mmx(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    NarrowRow<Scaled, NarrowSamples16>(samples, bytes, count);
}
void NarrowSamples16HighMmx(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    NarrowRow<High, NarrowSamples16High>(samples, bytes, count);
}

}  // namespace orbex::png
