// The 128-bit vector operations every "MMX" form of an inner loop is
// written in.  On x86-64 they are SSE2 intrinsics (every x86-64 processor
// has SSE2); elsewhere, or with ORBEX_PORTABLE_SIMD, the same operations
// come from the compiler's generic vector extensions, so the forms build
// and give the same results on any host.  One step moves 128 bits, twice
// what the original 64-bit MMX registers held; results do not depend on the
// step size.
//
// Names carry the operation and the lane width in bits: Add16 adds eight
// 16-bit lanes, Equal32 compares four 32-bit lanes.  Comparisons give all
// ones in a lane that holds, zeros elsewhere.  "Signed" lanes are read as
// two's complement numbers; all others are unsigned.
//
// Wider vectors: pixel/simd_wide.h holds the 256-bit forms of those of
// these operations that the routines gaining from wider steps need, each
// compiled for that target; the units bind those routines once at start-up,
// as a further overlay of their variant tables, on hosts that have them.
// Nothing here is chosen per call.
//
// SSE has no shared state with the x87 unit, so nothing like EMMS is needed
// after these loops before floating-point code runs.
#pragma once

#include <algorithm>
#include <cmath>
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
// The low 8 bytes from p, the rest 0.
inline Vec LoadLow64(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void StoreAligned(uint8_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
inline Vec Zero() { return _mm_setzero_si128(); }
inline Vec Splat8(uint8_t v) { return _mm_set1_epi8(char(v)); }
inline Vec Splat16(uint16_t v) { return _mm_set1_epi16(int16_t(v)); }
inline Vec Splat32(uint32_t v) { return _mm_set1_epi32(int32_t(v)); }
// Lanes 0..3 (0..7), lane 0 at the lowest address.
inline Vec Make32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_setr_epi32(int32_t(a), int32_t(b), int32_t(c), int32_t(d));
}
inline Vec Make16(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f,
                  uint16_t g, uint16_t h) {
    return _mm_setr_epi16(int16_t(a), int16_t(b), int16_t(c), int16_t(d), int16_t(e), int16_t(f),
                          int16_t(g), int16_t(h));
}
// Lane 0 of four 32-bit lanes, the others 0; and back.
inline Vec FromLow32(uint32_t v) { return _mm_cvtsi32_si128(int32_t(v)); }
inline uint32_t Low32(Vec v) { return uint32_t(_mm_cvtsi128_si32(v)); }
// The low and the high 64 bits as numbers.
inline uint64_t Low64(Vec v) { return uint64_t(_mm_cvtsi128_si64(v)); }
inline uint64_t High64(Vec v) { return Low64(_mm_unpackhi_epi64(v, v)); }

inline Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
inline Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
// The bits of v where mask is clear.
inline Vec AndNot(Vec mask, Vec v) { return _mm_andnot_si128(mask, v); }

inline Vec Add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
inline Vec Sub8(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
inline Vec Sub16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
inline Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
inline Vec AddSaturate8(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
inline Vec SubSaturate8(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
// (a + b + 1) >> 1 per byte.
inline Vec AverageRoundingUp8(Vec a, Vec b) { return _mm_avg_epu8(a, b); }
// Low 16 bits of each lane's product.
inline Vec MultiplyLow16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
// Each 32-bit lane: low half of a times low half of b plus high half of a
// times high half of b, the halves taken as signed 16-bit numbers.
inline Vec MultiplyAdd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
inline Vec MinSigned16(Vec a, Vec b) { return _mm_min_epi16(a, b); }
inline Vec MaxSigned16(Vec a, Vec b) { return _mm_max_epi16(a, b); }

inline Vec Equal8(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
inline Vec Equal16(Vec a, Vec b) { return _mm_cmpeq_epi16(a, b); }
inline Vec Equal32(Vec a, Vec b) { return _mm_cmpeq_epi32(a, b); }
inline Vec GreaterSigned16(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }

template <int N>
inline Vec ShiftRight16(Vec v) { return _mm_srli_epi16(v, N); }
template <int N>
inline Vec ShiftLeft16(Vec v) { return _mm_slli_epi16(v, N); }
template <int N>
inline Vec ShiftRight32(Vec v) { return _mm_srli_epi32(v, N); }
template <int N>
inline Vec ShiftLeft32(Vec v) { return _mm_slli_epi32(v, N); }
template <int N>
inline Vec ShiftRightSigned32(Vec v) { return _mm_srai_epi32(v, N); }

// The low (high) eight bytes, each widened to a 16-bit lane.
inline Vec WidenLow8(Vec v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline Vec WidenHigh8(Vec v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// The low (high) eight bytes of a and b interleaved: 16-bit lane i is
// a[i] | b[i] << 8 (a[8 + i] | b[8 + i] << 8).
inline Vec InterleaveLow8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
inline Vec InterleaveHigh8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
// Eight 16-bit lanes from two vectors of four 32-bit lanes holding values
// -32768..32767, saturating the rest.
inline Vec PackSigned32To16(Vec low, Vec high) { return _mm_packs_epi32(low, high); }
// Sixteen bytes from two vectors of eight signed 16-bit lanes, each clamped
// to 0..255.
inline Vec PackSigned16ToBytes(Vec low, Vec high) { return _mm_packus_epi16(low, high); }
// Lanes 0 and 1 exchanged, and lanes 2 and 3.
inline Vec SwapNeighbours32(Vec v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)); }
// 32-bit lane i + N takes lane i, the lowest N lanes 0 (a running sum's
// step: v + Up32<1>(v), then + Up32<2> of that, sums lanes 0 ... i).
template <int N>
inline Vec Up32(Vec v) { return _mm_slli_si128(v, 4 * N); }
// Every 16-bit lane takes lane 3 of its group of four (of each 64-bit half).
inline Vec SplatFourth16(Vec v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}
// 32-bit lanes a0 b0 a1 b1 (Low) or a2 b2 a3 b3 (High).
inline Vec InterleaveLow32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
inline Vec InterleaveHigh32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
// 64-bit halves a0 b0 (Low) or a1 b1 (High).
inline Vec InterleaveLow64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
inline Vec InterleaveHigh64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
// `v` with 16-bit lane N replaced by `value` (from memory, one instruction
// that loads and inserts).
template <int N>
inline Vec Insert16(Vec v, uint16_t value) { return _mm_insert_epi16(v, value, N); }

// Whether any lane of a comparison's result holds.
inline bool AnyLaneSet(Vec mask) { return _mm_movemask_epi8(mask) != 0; }

#else

using Vec = uint32_t __attribute__((vector_size(16)));
using Bytes = uint8_t __attribute__((vector_size(16)));
using Words = uint16_t __attribute__((vector_size(16)));
using SignedWords = int16_t __attribute__((vector_size(16)));

template <class Lanes>
inline Lanes As(Vec v) {
    Lanes lanes;
    std::memcpy(&lanes, &v, sizeof v);
    return lanes;
}
template <class Lanes>
inline Vec From(Lanes lanes) {
    Vec v;
    std::memcpy(&v, &lanes, sizeof v);
    return v;
}

inline Vec Load(const uint8_t* p) {
    Vec v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline Vec LoadAligned(const uint8_t* p) { return Load(p); }
inline Vec LoadLow64(const uint8_t* p) {
    Vec v = {};
    std::memcpy(&v, p, 8);
    return v;
}
inline void Store(uint8_t* p, Vec v) { std::memcpy(p, &v, sizeof v); }
inline void StoreAligned(uint8_t* p, Vec v) { Store(p, v); }
inline Vec Zero() { return Vec{}; }
inline Vec Splat32(uint32_t v) { return Vec{v, v, v, v}; }
inline Vec Splat8(uint8_t v) { return Splat32(v * 0x01010101u); }
inline Vec Splat16(uint16_t v) { return Splat32(v * 0x00010001u); }
inline Vec Make32(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return Vec{a, b, c, d}; }
inline Vec Make16(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f,
                  uint16_t g, uint16_t h) {
    return From(Words{a, b, c, d, e, f, g, h});
}
inline Vec FromLow32(uint32_t v) { return Vec{v, 0, 0, 0}; }
inline uint32_t Low32(Vec v) { return v[0]; }
inline uint64_t Low64(Vec v) { return v[0] | uint64_t(v[1]) << 32; }
inline uint64_t High64(Vec v) { return v[2] | uint64_t(v[3]) << 32; }

inline Vec Xor(Vec a, Vec b) { return a ^ b; }
inline Vec And(Vec a, Vec b) { return a & b; }
inline Vec Or(Vec a, Vec b) { return a | b; }
inline Vec AndNot(Vec mask, Vec v) { return ~mask & v; }

inline Vec Add8(Vec a, Vec b) { return From(As<Bytes>(a) + As<Bytes>(b)); }
inline Vec Sub8(Vec a, Vec b) { return From(As<Bytes>(a) - As<Bytes>(b)); }
inline Vec Add16(Vec a, Vec b) { return From(As<Words>(a) + As<Words>(b)); }
inline Vec Sub16(Vec a, Vec b) { return From(As<Words>(a) - As<Words>(b)); }
inline Vec Add32(Vec a, Vec b) { return a + b; }
inline Vec AddSaturate8(Vec a, Vec b) {
    const Bytes x = As<Bytes>(a), sum = x + As<Bytes>(b);
    return From(sum | Bytes(sum < x));  // a lane that wrapped becomes 255
}
inline Vec SubSaturate8(Vec a, Vec b) {
    const Bytes x = As<Bytes>(a), y = As<Bytes>(b);
    return From((x - y) & Bytes(x >= y));  // a lane that would go below 0 becomes 0
}
inline Vec AverageRoundingUp8(Vec a, Vec b) {
    const Bytes x = As<Bytes>(a), y = As<Bytes>(b);
    return From(Bytes((x | y) - ((x ^ y) >> 1)));
}
inline Vec MultiplyLow16(Vec a, Vec b) { return From(Words(As<Words>(a) * As<Words>(b))); }
inline Vec MultiplyAdd16(Vec a, Vec b) {
    Vec r;
    for (int i = 0; i < 4; ++i)
        r[i] = uint32_t(int32_t(int16_t(a[i])) * int16_t(b[i]) +
                        int32_t(int16_t(a[i] >> 16)) * int16_t(b[i] >> 16));
    return r;
}
inline Vec GreaterSigned16(Vec a, Vec b) { return From(As<SignedWords>(a) > As<SignedWords>(b)); }
inline Vec Select(Vec mask, Vec yes, Vec no);
inline Vec MinSigned16(Vec a, Vec b) { return Select(GreaterSigned16(a, b), b, a); }
inline Vec MaxSigned16(Vec a, Vec b) { return Select(GreaterSigned16(a, b), a, b); }

inline Vec Equal8(Vec a, Vec b) { return From(As<Bytes>(a) == As<Bytes>(b)); }
inline Vec Equal16(Vec a, Vec b) { return From(As<Words>(a) == As<Words>(b)); }
inline Vec Equal32(Vec a, Vec b) { return Vec(a == b); }

template <int N>
inline Vec ShiftRight16(Vec v) { return From(Words(As<Words>(v) >> N)); }
template <int N>
inline Vec ShiftLeft16(Vec v) { return From(Words(As<Words>(v) << N)); }
template <int N>
inline Vec ShiftRight32(Vec v) { return v >> N; }
template <int N>
inline Vec ShiftLeft32(Vec v) { return v << N; }
template <int N>
inline Vec ShiftRightSigned32(Vec v) {
    using Signed = int32_t __attribute__((vector_size(16)));
    return Vec(Signed(v) >> N);
}

inline Vec WidenLow8(Vec v) {
    const Bytes b = As<Bytes>(v);
    Words w{};
    for (int i = 0; i < 8; ++i) w[i] = b[i];
    return From(w);
}
inline Vec WidenHigh8(Vec v) {
    const Bytes b = As<Bytes>(v);
    Words w{};
    for (int i = 0; i < 8; ++i) w[i] = b[8 + i];
    return From(w);
}
inline Vec InterleaveLow8(Vec a, Vec b) {
    return Or(WidenLow8(a), ShiftLeft16<8>(WidenLow8(b)));
}
inline Vec InterleaveHigh8(Vec a, Vec b) {
    return Or(WidenHigh8(a), ShiftLeft16<8>(WidenHigh8(b)));
}
inline Vec PackSigned32To16(Vec low, Vec high) {
    Words w;
    auto clamp = [](uint32_t v) { return uint16_t(std::clamp(int32_t(v), -32768, 32767)); };
    for (int i = 0; i < 4; ++i) {
        w[i] = clamp(low[i]);
        w[4 + i] = clamp(high[i]);
    }
    return From(w);
}
inline Vec PackSigned16ToBytes(Vec low, Vec high) {
    const SignedWords a = As<SignedWords>(low), b = As<SignedWords>(high);
    Bytes r;
    for (int i = 0; i < 8; ++i) {
        r[i] = uint8_t(std::clamp<int>(a[i], 0, 255));
        r[8 + i] = uint8_t(std::clamp<int>(b[i], 0, 255));
    }
    return From(r);
}
inline Vec SwapNeighbours32(Vec v) { return Vec{v[1], v[0], v[3], v[2]}; }
template <int N>
inline Vec Up32(Vec v) {
    Vec r{};
    for (int i = N; i < 4; ++i) r[i] = v[i - N];
    return r;
}
inline Vec SplatFourth16(Vec v) {
    const Words w = As<Words>(v);
    return From(Words{w[3], w[3], w[3], w[3], w[7], w[7], w[7], w[7]});
}
inline Vec InterleaveLow32(Vec a, Vec b) { return Vec{a[0], b[0], a[1], b[1]}; }
inline Vec InterleaveHigh32(Vec a, Vec b) { return Vec{a[2], b[2], a[3], b[3]}; }
inline Vec InterleaveLow64(Vec a, Vec b) { return Vec{a[0], a[1], b[0], b[1]}; }
inline Vec InterleaveHigh64(Vec a, Vec b) { return Vec{a[2], a[3], b[2], b[3]}; }
template <int N>
inline Vec Insert16(Vec v, uint16_t value) {
    Words w = As<Words>(v);
    w[N] = value;
    return From(w);
}

inline bool AnyLaneSet(Vec mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

#endif

static_assert(sizeof(Vec) == kVecBytes);

// Two doubles a step.  Each lane is the IEEE operation the scalar code does,
// rounded the same, so a loop written in them gives the same bits in every
// form (the smoothed ellipse's sample lines).
#if defined(ORBEX_SIMD_SSE2)
using Doubles = __m128d;
inline Doubles SplatDouble(double v) { return _mm_set1_pd(v); }
inline Doubles MakeDoubles(double low, double high) { return _mm_set_pd(high, low); }
inline void StoreDoubles(double* p, Doubles v) { _mm_storeu_pd(p, v); }
inline Doubles AddDoubles(Doubles a, Doubles b) { return _mm_add_pd(a, b); }
inline Doubles SubDoubles(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
inline Doubles MulDoubles(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
inline Doubles DivDoubles(Doubles a, Doubles b) { return _mm_div_pd(a, b); }
// std::max(0.0, lane): the lane where it is above 0, else 0 (also for NaN).
inline Doubles PositivePart(Doubles a) { return _mm_max_pd(a, _mm_setzero_pd()); }
inline Doubles SqrtDoubles(Doubles a) { return _mm_sqrt_pd(a); }
#else
using Doubles = double __attribute__((vector_size(16)));
inline Doubles SplatDouble(double v) { return Doubles{v, v}; }
inline Doubles MakeDoubles(double low, double high) { return Doubles{low, high}; }
inline void StoreDoubles(double* p, Doubles v) { std::memcpy(p, &v, sizeof v); }
inline Doubles AddDoubles(Doubles a, Doubles b) { return a + b; }
inline Doubles SubDoubles(Doubles a, Doubles b) { return a - b; }
inline Doubles MulDoubles(Doubles a, Doubles b) { return a * b; }
inline Doubles DivDoubles(Doubles a, Doubles b) { return a / b; }
inline Doubles PositivePart(Doubles a) { return Doubles{std::max(0.0, a[0]), std::max(0.0, a[1])}; }
inline Doubles SqrtDoubles(Doubles a) { return Doubles{std::sqrt(a[0]), std::sqrt(a[1])}; }
#endif

// Lanes where `mask` is set take `yes`, the others `no`.
inline Vec Select(Vec mask, Vec yes, Vec no) { return Or(And(mask, yes), AndNot(mask, no)); }

// Bytes from p up to the next vector boundary of host memory (0 when aligned).
inline uint32_t BytesToAlignment(const uint8_t* p) {
    return uint32_t(-reinterpret_cast<uintptr_t>(p) & (kVecBytes - 1));
}

}  // namespace orbex::simd
