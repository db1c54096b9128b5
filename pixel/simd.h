// The few 128-bit vector operations the "MMX" forms of the inner loops are
// written in.  On x86-64 they are SSE2 intrinsics (every x86-64 processor
// has SSE2); elsewhere the same operations come from the compiler's generic
// vector extensions, so the forms build and give the same results on any
// host.  One step moves 128 bits, twice what the original 64-bit MMX
// registers held; results do not depend on the step size.
//
// SSE has no shared state with the x87 unit, so nothing like EMMS is needed
// after these loops before floating-point code runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(ORBEX_PORTABLE_SIMD)
#include <emmintrin.h>
#define ORBEX_SIMD_SSE2 1
#endif

namespace orbex::simd {

inline constexpr uint32_t kVecBytes = 16;

#if defined(ORBEX_SIMD_SSE2)

using Vec = __m128i;

inline Vec Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Vec LoadAligned(const uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreAligned(uint8_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec Splat32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
// Lanes 0..3, lane 0 at the lowest address.
inline Vec Make32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
}
inline Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
inline Vec AddSaturate8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec SubSaturate8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
template <int N>
inline Vec ShiftRight32(Vec v) { return _mm_srli_epi32(v, N); }
template <int N>
inline Vec ShiftLeft32(Vec v) { return _mm_slli_epi32(v, N); }
template <int N>
inline Vec ShiftRightSigned32(Vec v) { return _mm_srai_epi32(v, N); }
// Each 32-bit lane: low half of a times low half of b plus high half of a
// times high half of b, the halves taken as signed 16-bit numbers.
inline Vec MultiplyAdd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
// Eight 16-bit lanes from two vectors of four 32-bit lanes holding values
// -32768..32767, saturating the rest.
inline Vec PackSigned32To16(Vec low, Vec high) { return _mm_packs_epi32(low, high); }

#else

using Vec = uint32_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(16)));

inline Vec Load(const uint8_t* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Vec LoadAligned(const uint8_t* p) { return Load(p); }
inline void Store(uint8_t* p, Vec v) { std::memcpy(p, &v, sizeof v); }
inline void StoreAligned(uint8_t* p, Vec v) { Store(p, v); }
inline Vec Splat32(uint32_t v) { return Vec{v, v, v, v}; }
inline Vec Make32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Vec{a, b, c, d}; }
inline Vec Xor(Vec a, Vec b) { return a ^ b; }
inline Vec And(Vec a, Vec b) { return a & b; }
inline Vec Or(Vec a, Vec b) { return a | b; }
inline Vec AddSaturate8(Vec a, Vec b) {
    const Bytes x = Bytes(a), sum = x + Bytes(b);
    return Vec(sum | Bytes(sum < x));  // a lane that wrapped becomes 255
}
inline Vec SubSaturate8(Vec a, Vec b) {
    const Bytes x = Bytes(a), y = Bytes(b);
    return Vec((x - y) & Bytes(x >= y));  // a lane that would go below 0 becomes 0
}
template <int N>
inline Vec ShiftRight32(Vec v) { return v >> N; }
template <int N>
inline Vec ShiftLeft32(Vec v) { return v << N; }
template <int N>
inline Vec ShiftRightSigned32(Vec v) {
    using Signed = int32_t __attribute__((vector_size(16)));
    return Vec(Signed(v) >> N);
}
inline Vec MultiplyAdd16(Vec a, Vec b) {
    Vec r;
    for (int i = 0; i < 4; ++i)
        r[i] = uint32_t(int32_t(int16_t(a[i])) * int16_t(b[i]) +
                        int32_t(int16_t(a[i] >> 16)) * int16_t(b[i] >> 16));
    return r;
}
inline Vec PackSigned32To16(Vec low, Vec high) {
    uint16_t lanes[8];
    auto clamp = [](uint32_t v) { return uint16_t(std::clamp(int32_t(v), -32768, 32767)); };
    for (int i = 0; i < 4; ++i) {
        lanes[i] = clamp(low[i]);
        lanes[4 + i] = clamp(high[i]);
    }
    Vec v;
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

#endif

static_assert(sizeof(Vec) == kVecBytes);

// Bytes from p up to the next vector boundary of host memory (0 when aligned).
inline uint32_t BytesToAlignment(const uint8_t* p) {
    return uint32_t(-reinterpret_cast<uintptr_t>(p) & (kVecBytes - 1));
}

}  // namespace orbex::simd
