// The vector steps of reliefview's lighting loop: eight pixels a step, one
// 16-bit lane each.  Every quantity of the loop fits such a lane: heights
// and colour channels are 0..255, slopes -255..255, |distance - slope| is
// at most 259 + 255 = 514, and a channel times the factor at most
// 255 * 126 = 32130, so the vector form computes exactly what the scalar
// loop computes.
//
// SSE2 is part of every x86-64 processor; on other hosts RELIEFVIEW_SIMD
// stays undefined and the scalar loop lights every pixel.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RELIEFVIEW_SIMD 1

namespace reliefview::simd {

using Vec = __m128i;

inline constexpr int kLanes = 8;  // pixels per step

inline Vec Splat(int value) { return _mm_set1_epi16(static_cast<int16_t>(value)); }
inline Vec Add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }

// Lane i holds first + i: the distances of eight neighbouring columns.
inline Vec Ramp(int first) {
    return Add(Splat(first), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
}

// Eight bytes, zero-extended to eight lanes.
inline Vec LoadBytes(const uint8_t* p) {
    const Vec bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
}

inline Vec LoadWords(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void StoreWords(uint16_t* p, Vec words) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), words);
}

// top - min(|distance - slope| / 2, top).  The difference is a magnitude
// when halved, so the halving is a logical shift, as the scalar division of
// a non-negative number is.
template <int Top>
inline Vec AxisTerms(Vec distance, Vec slope) {
    const Vec difference = Sub(distance, slope);
    const Vec magnitude = _mm_max_epi16(difference, Sub(_mm_setzero_si128(), difference));
    return Sub(Splat(Top), _mm_min_epi16(_mm_srli_epi16(magnitude, 1), Splat(Top)));
}

// All ones in the lanes that are lit: a nonzero height to the right and a
// positive factor.  The others keep the frame's pixel.
inline Vec LitLanes(Vec right, Vec factor) {
    const Vec zero = _mm_setzero_si128();
    return _mm_andnot_si128(_mm_cmpeq_epi16(right, zero), _mm_cmpgt_epi16(factor, zero));
}

struct Channels {
    Vec red, green, blue;
};

// One byte of each 32-bit pixel of two vectors (four pixels each) as eight
// lanes.  The bytes are 0..255, so the signed pack keeps them unchanged.
template <int Shift>
inline Vec Channel(Vec low, Vec high) {
    const Vec byte = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, Shift), byte),
                           _mm_and_si128(_mm_srli_epi32(high, Shift), byte));
}

// Eight 32-bit pixels, bytes blue, green, red and one unused.
inline Channels LoadChannels(const uint8_t* p) {
    const Vec low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));        // pixels 0..3
    const Vec high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));  // pixels 4..7
    return {Channel<16>(low, high), Channel<8>(low, high), Channel<0>(low, high)};
}

// min(channel * factor >> Shift, 255).  In lit lanes the factor is 1..126,
// so the product is a non-negative signed 16-bit number and the logical
// shift divides it; other lanes give values that are never stored.
template <int Shift>
inline Vec Scale(Vec channel, Vec factor) {
    return _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(channel, factor), Shift), Splat(255));
}

// One channel 0..255 cut to its field's width and moved to its place.
template <int Drop, int Place>
inline Vec Field(Vec channel) {
    return _mm_slli_epi16(_mm_srli_epi16(channel, Drop), Place);
}

// The channels packed into the frame's 16-bit words, field by field as the
// format's scalar packer does.
template <typename Format>
inline Vec Pack(const Channels& c) {
    return _mm_or_si128(_mm_or_si128(Field<Format::kRedDrop, Format::kRedPlace>(c.red),
                                     Field<Format::kGreenDrop, Format::kGreenPlace>(c.green)),
                        Field<Format::kBlueDrop, Format::kBluePlace>(c.blue));
}

// The lit lanes of `lit` from `packed`, the others from `old`.
inline Vec Select(Vec lit, Vec packed, Vec old) {
    return _mm_or_si128(_mm_and_si128(lit, packed), _mm_andnot_si128(lit, old));
}

}  // namespace reliefview::simd

#endif  // __SSE2__
