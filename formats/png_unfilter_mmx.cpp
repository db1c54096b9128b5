// The "MMX" forms of the row filters, written with SSE2: the Up filter 16
// bytes at a time, and Sub, Average and Paeth one whole pixel at a time for
// pixels of 3 and 4 bytes (the channels of a pixel are independent; each
// pixel depends on the one before, so pixels stay in order).  Pixels of 1
// and 2 bytes keep the plain forms.  Results are those of the plain forms,
// byte for byte.
#include <cstring>

#include "formats/png_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orbex::png {

#if defined(__SSE2__)
namespace {

// A pixel of B bytes in the low bytes of a register; loads and stores touch
// exactly B bytes, so the row's last pixel never reaches past the row.  The
// bytes are put together in a general register: a 3-byte copy through
// memory would stall the load that follows its byte stores.
template <unsigned B>
__m128i LoadPixel(const uint8_t* p) {
    uint32_t v;
    if constexpr (B == 4) {
        std::memcpy(&v, p, 4);
    } else {
        uint16_t low;
        std::memcpy(&low, p, 2);
        v = low | uint32_t(p[2]) << 16;
    }
    return _mm_cvtsi32_si128(int(v));
}
template <unsigned B>
void StorePixel(uint8_t* p, __m128i x) {
    const uint32_t v = uint32_t(_mm_cvtsi128_si32(x));
    if constexpr (B == 4) {
        std::memcpy(p, &v, 4);
    } else {
        const uint16_t low = uint16_t(v);
        std::memcpy(p, &low, 2);
        p[2] = uint8_t(v >> 16);
    }
}
static_assert(sizeof(uint16_t) == 2);

void UpMmx(uint8_t* row, const uint8_t* prev, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi8(x, b));
    }
    for (; i < count; ++i) row[i] = uint8_t(row[i] + prev[i]);
}

template <unsigned B>
void SubMmx(uint8_t* row, uint32_t count) {
    __m128i a = _mm_setzero_si128();
    for (uint32_t i = 0; i + B <= count; i += B) {
        a = _mm_add_epi8(LoadPixel<B>(row + i), a);
        StorePixel<B>(row + i, a);
    }
}

template <unsigned B>
void AverageMmx(uint8_t* row, const uint8_t* prev, uint32_t count) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (uint32_t i = 0; i + B <= count; i += B) {
        const __m128i b = LoadPixel<B>(prev + i);
        // (a + b) >> 1 without the rounding of the byte average.
        const __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<B>(row + i), average);
        StorePixel<B>(row + i, a);
    }
}

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor in the form with the shortest chain through a (the
// pixel just reconstructed), with t = 3c - a - b:
//   lo, hi = min(a, b), max(a, b); t0 = hi <= t ? lo : c; result = t <= lo ? hi : t0
// which picks the same byte as the standard's distances for every a, b, c.
// The pixel stays in 16-bit lanes from one step to the next.
template <unsigned B>
void PaethMmx(uint8_t* row, const uint8_t* prev, uint32_t count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    __m128i a = zero, c = zero;  // 16-bit lanes
    for (uint32_t i = 0; i + B <= count; i += B) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<B>(prev + i), zero);
        const __m128i x = _mm_unpacklo_epi8(LoadPixel<B>(row + i), zero);
        const __m128i threeCMinusB = _mm_sub_epi16(_mm_add_epi16(c, _mm_add_epi16(c, c)), b);
        const __m128i t = _mm_sub_epi16(threeCMinusB, a);
        const __m128i lo = _mm_min_epi16(a, b), hi = _mm_max_epi16(a, b);
        const __m128i t0 = Select(_mm_cmpgt_epi16(hi, t), c, lo);
        const __m128i predictor = Select(_mm_cmpgt_epi16(t, lo), t0, hi);
        a = _mm_and_si128(_mm_add_epi16(x, predictor), lowBytes);
        StorePixel<B>(row + i, _mm_packus_epi16(a, zero));
        c = b;
    }
}

template <unsigned B>
void UnfilterMmx(uint8_t filter, uint8_t* row, const uint8_t* prev, uint32_t count) {
    switch (filter) {
        case 1: return SubMmx<B>(row, count);
        case 2: return UpMmx(row, prev, count);
        case 3: return AverageMmx<B>(row, prev, count);
        case 4: return PaethMmx<B>(row, prev, count);
        default: return;
    }
}

}  // namespace

// Up is the same for every pixel size; the others need whole pixels of 3
// or 4 bytes, which every stored row of such pixels is made of.
void Unfilter8Mmx(uint8_t filter, uint8_t* row, const uint8_t* prev, uint32_t count) {
    if (filter == 2) return UpMmx(row, prev, count);
    Unfilter8(filter, row, prev, count);
}
void Unfilter16Mmx(uint8_t filter, uint8_t* row, const uint8_t* prev, uint32_t count) {
    if (filter == 2) return UpMmx(row, prev, count);
    Unfilter16(filter, row, prev, count);
}
void Unfilter24Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { UnfilterMmx<3>(f, row, prev, n); }
void Unfilter32Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { UnfilterMmx<4>(f, row, prev, n); }

#else

void Unfilter8Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { Unfilter8(f, row, prev, n); }
void Unfilter16Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { Unfilter16(f, row, prev, n); }
void Unfilter24Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { Unfilter24(f, row, prev, n); }
void Unfilter32Mmx(uint8_t f, uint8_t* row, const uint8_t* prev, uint32_t n) { Unfilter32(f, row, prev, n); }

#endif

}  // namespace orbex::png
