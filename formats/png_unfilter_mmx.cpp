// The "MMX" forms of the row filters, over the vector operations of
// pixel/simd.h: the Up filter 16 bytes at a time, and Sub, Average and
// Paeth one whole pixel at a time for pixels of 3, 4, 6 and 8 bytes (the
// channels of a pixel are independent; each pixel depends on the one
// before, so pixels stay in order).  Pixels of 1 and 2 bytes vectorise Up only.
// Results are those of the plain forms, byte for byte.
#include <cstring>

#include "formats/png_internal.h"
#include "pixel/simd.h"
#include "pixel/simd_wide.h"

namespace orbex::png {
namespace {

using simd::Vec;

// A pixel of B bytes in the low bytes of a vector; loads and stores touch
// exactly B bytes, so the row's last pixel never reaches past the row.  The
// bytes are put together in a general register: a 3-byte copy through
// memory would stall the load that follows its byte stores.
template <unsigned B>
Vec LoadPixel(const uint8_t* p) {
    if constexpr (B > 4) {  // 16-bit samples: 6 or 8 bytes
        uint32_t low, high = 0;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, B - 4);
        return simd::Make32(low, high, 0, 0);
    }
    uint32_t v;
    if constexpr (B == 4) {
        std::memcpy(&v, p, 4);
    } else {
        uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | uint32_t(p[2]) << 16;
    }
    return simd::FromLow32(v);
}
template <unsigned B>
void StorePixel(uint8_t* p, Vec x) {
    if constexpr (B > 4) {
        const uint64_t v = simd::Low64(x);
        const uint32_t low = uint32_t(v), high = uint32_t(v >> 32);
        std::memcpy(p, &low, 4);
        std::memcpy(p + 4, &high, B - 4);
        return;
    }
    const uint32_t v = simd::Low32(x);
    if constexpr (B == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const uint16_t low = uint16_t(v);
        std::memcpy(p, &low, 2);
        p[2] = uint8_t(v >> 16);
    }
}
static_assert(sizeof(uint16_t) == 2);

// Each form reads the stored bytes `s` and writes `row`, which may be `s`
// itself: a step reads its stored bytes before it writes them.
void UpMmx(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    uint32_t i = 0;
    for (; i + simd::kVecBytes <= count; i += simd::kVecBytes)
        simd::Store(row + i, simd::Add8(simd::Load(s + i), simd::Load(prev + i)));
    for (; i < count; ++i) row[i] = uint8_t(s[i] + prev[i]);
}

template <unsigned B>
void SubMmx(const uint8_t* s, uint8_t* row, uint32_t count) {
    Vec a = simd::Zero();
    for (uint32_t i = 0; i + B <= count; i += B) {
        a = simd::Add8(LoadPixel<B>(s + i), a);
        StorePixel<B>(row + i, a);
    }
}

template <unsigned B>
void AverageMmx(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    const Vec one = simd::Splat8(1);
    Vec a = simd::Zero();
    for (uint32_t i = 0; i + B <= count; i += B) {
        const Vec b = LoadPixel<B>(prev + i);
        // (a + b) >> 1 without the rounding of the byte average.
        const Vec average =
            simd::Sub8(simd::AverageRoundingUp8(a, b), simd::And(simd::Xor(a, b), one));
        a = simd::Add8(LoadPixel<B>(s + i), average);
        StorePixel<B>(row + i, a);
    }
}

// The Paeth predictor in the form with the shortest chain through a (the
// pixel just reconstructed), with t = 3c - a - b:
//   lo, hi = min(a, b), max(a, b); t0 = hi <= t ? lo : c; result = t <= lo ? hi : t0
// which picks the same byte as the standard's distances for every a, b, c.
// The pixel stays in 16-bit lanes from one step to the next.
template <unsigned B>
void PaethMmx(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    using namespace simd;
    Vec a = Zero(), c = Zero();  // 16-bit lanes
    for (uint32_t i = 0; i + B <= count; i += B) {
        const Vec b = WidenLow8(LoadPixel<B>(prev + i));
        const Vec x = WidenLow8(LoadPixel<B>(s + i));
        const Vec threeCMinusB = Sub16(Add16(c, Add16(c, c)), b);
        const Vec t = Sub16(threeCMinusB, a);
        const Vec lo = MinSigned16(a, b), hi = MaxSigned16(a, b);
        const Vec t0 = Select(GreaterSigned16(hi, t), c, lo);
        const Vec predictor = Select(GreaterSigned16(t, lo), t0, hi);
        // Both lanes' high bytes are 0, so a byte add gives the sum modulo
        // 256 with the high byte still 0: one step less on the chain.
        a = Add8(x, predictor);
        StorePixel<B>(row + i, PackSigned16ToBytes(a, Zero()));
        c = b;
    }
}

template <unsigned B>
void UnfilterMmx(uint8_t filter, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    switch (filter) {
        case 1: return SubMmx<B>(s, row, count);
        case 2: return UpMmx(s, row, prev, count);
        case 3: return AverageMmx<B>(s, row, prev, count);
        case 4: return PaethMmx<B>(s, row, prev, count);
        default:
            if (s != row) std::memcpy(row, s, count);
            return;
    }
}

#if defined(ORBEX_SIMD_WIDE) && defined(ORBEX_SIMD_SSE2)
// Paeth where the host has the wide operations: the same steps, each
// selection by one byte blend in place of three steps, so two steps fewer
// on the chain from one pixel to the next, which bounds the filter.
template <unsigned B>
ORBEX_WIDE void PaethWide(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    using namespace simd;
    using wide::SelectBytes128;
    Vec a = Zero(), c = Zero();  // 16-bit lanes
    for (uint32_t i = 0; i + B <= count; i += B) {
        const Vec b = WidenLow8(LoadPixel<B>(prev + i));
        const Vec x = WidenLow8(LoadPixel<B>(s + i));
        const Vec t = Sub16(Sub16(Add16(c, Add16(c, c)), b), a);
        const Vec lo = MinSigned16(a, b), hi = MaxSigned16(a, b);
        const Vec t0 = SelectBytes128(GreaterSigned16(hi, t), c, lo);
        a = Add8(x, SelectBytes128(GreaterSigned16(t, lo), t0, hi));
        StorePixel<B>(row + i, PackSigned16ToBytes(a, Zero()));
        c = b;
    }
}
#endif

// The wide forms: the MMX forms with the wide Paeth.
template <unsigned B, UnfilterRoutine Mmx>
void UnfilterWide(uint8_t filter, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
#if defined(ORBEX_SIMD_WIDE) && defined(ORBEX_SIMD_SSE2)
    if (filter == 4) return PaethWide<B>(s, row, prev, count);
#endif
    Mmx(filter, s, row, prev, count);
}

}  // namespace

// Up is the same for every pixel size; the others need whole pixels of 3,
// 4, 6 or 8 bytes, which every stored row of such pixels is made of.
void Unfilter8Mmx(uint8_t filter, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    if (filter == 2) return UpMmx(s, row, prev, count);
    Unfilter8(filter, s, row, prev, count);
}
void Unfilter16Mmx(uint8_t filter, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    if (filter == 2) return UpMmx(s, row, prev, count);
    Unfilter16(filter, s, row, prev, count);
}
void Unfilter24Mmx(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterMmx<3>(f, s, row, prev, n);
}
void Unfilter32Mmx(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterMmx<4>(f, s, row, prev, n);
}
void Unfilter48Mmx(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterMmx<6>(f, s, row, prev, n);
}
// Sub on 8-byte pixels is faster in the plain form (one pixel is a word
// the compiler adds in place); the others gain from the vector steps.
void Unfilter64Mmx(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    if (f == 1) return Unfilter64(f, s, row, prev, n);
    UnfilterMmx<8>(f, s, row, prev, n);
}

void Unfilter24Wide(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterWide<3, Unfilter24Mmx>(f, s, row, prev, n);
}
void Unfilter32Wide(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterWide<4, Unfilter32Mmx>(f, s, row, prev, n);
}
void Unfilter48Wide(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterWide<6, Unfilter48Mmx>(f, s, row, prev, n);
}
void Unfilter64Wide(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    UnfilterWide<8, Unfilter64Mmx>(f, s, row, prev, n);
}

}  // namespace orbex::png
