// 256-bit forms of the vector operations of pixel/simd.h, for the few inner
// loops whose speed is bound by the number of steps rather than by memory:
// fills, the 32-bit add and subtract rows, the 32 -> 15/16 narrowings, the
// byte shuffles of 24- and 32-bit rows, the palette lookups, the PNG
// checksums and Paeth filter.
//
// They are compiled for AVX2 whatever the build's own target: every
// operation below carries the target attribute, and so must every routine
// that uses them (the attribute lets the compiler inline them there).  Such
// a routine may run only where the processor executing the program reports
// AVX2, which HostHasWideVectors() tells.  Units bind their wide forms once,
// at start-up, as a further overlay of their variant tables; nothing is
// chosen per call.  Results never depend on the step size, so a wide form
// writes exactly the bytes of the form it stands in for.
//
// Where the compiler cannot target AVX2 (another architecture, or the
// portable build), ORBEX_SIMD_WIDE is undefined, the host never has wide
// vectors, and a unit's wide forms are its 128-bit ones.
//
// Names and lane rules are those of pixel/simd.h.  AVX2 packs work within
// each 128-bit half; PackSigned32To16 here puts the halves back in order, so
// lane i of the result still comes from lane i of the inputs taken in turn.
#pragma once

#include <cstdint>

#include "machine/machine.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORBEX_PORTABLE_SIMD)
#include <immintrin.h>
#define ORBEX_SIMD_WIDE 1
#define ORBEX_WIDE __attribute__((target("avx2")))
#else
#define ORBEX_WIDE
#endif

namespace orbex::simd::wide {

inline constexpr uint32_t kWideBytes = 32;

// Whether the processor running the program (the host, not the machine's
// profile) has the 256-bit integer operations and its system saves them,
// and the machine's settings let the library use them (ORBEX_WIDE).
inline bool HostHasWideVectors() {
#if defined(ORBEX_SIMD_WIDE)
    return machine::WideVectorsAllowed() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

#if defined(ORBEX_SIMD_WIDE)

using Wide = __m256i;

ORBEX_WIDE inline Wide Load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ORBEX_WIDE inline void Store(uint8_t* p, Wide v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
ORBEX_WIDE inline Wide Zero() { return _mm256_setzero_si256(); }
ORBEX_WIDE inline Wide Splat16(uint16_t v) { return _mm256_set1_epi16(int16_t(v)); }
ORBEX_WIDE inline Wide Splat32(uint32_t v) { return _mm256_set1_epi32(int32_t(v)); }

ORBEX_WIDE inline Wide And(Wide a, Wide b) { return _mm256_and_si256(a, b); }
ORBEX_WIDE inline Wide Or(Wide a, Wide b) { return _mm256_or_si256(a, b); }
ORBEX_WIDE inline Wide AndNot(Wide mask, Wide v) { return _mm256_andnot_si256(mask, v); }
ORBEX_WIDE inline Wide Select(Wide mask, Wide yes, Wide no) { return _mm256_blendv_epi8(no, yes, mask); }

ORBEX_WIDE inline Wide Add32(Wide a, Wide b) { return _mm256_add_epi32(a, b); }
ORBEX_WIDE inline Wide AddSaturate8(Wide a, Wide b) { return _mm256_adds_epu8(a, b); }
ORBEX_WIDE inline Wide SubSaturate8(Wide a, Wide b) { return _mm256_subs_epu8(a, b); }
ORBEX_WIDE inline Wide MultiplyAdd16(Wide a, Wide b) { return _mm256_madd_epi16(a, b); }
// Each 16-bit lane: a's two bytes (unsigned) times b's two (signed), the
// two products added, saturated to a signed 16-bit number.
ORBEX_WIDE inline Wide MultiplyAdd8(Wide a, Wide b) { return _mm256_maddubs_epi16(a, b); }
// Each 64-bit lane: the sum of its eight bytes.
ORBEX_WIDE inline Wide SumBytes64(Wide v) { return _mm256_sad_epu8(v, _mm256_setzero_si256()); }

ORBEX_WIDE inline Wide Equal8(Wide a, Wide b) { return _mm256_cmpeq_epi8(a, b); }
ORBEX_WIDE inline Wide Equal16(Wide a, Wide b) { return _mm256_cmpeq_epi16(a, b); }
ORBEX_WIDE inline Wide Equal32(Wide a, Wide b) { return _mm256_cmpeq_epi32(a, b); }
ORBEX_WIDE inline Wide Splat8(uint8_t v) { return _mm256_set1_epi8(char(v)); }

template <int N>
ORBEX_WIDE inline Wide ShiftLeft32(Wide v) { return _mm256_slli_epi32(v, N); }
template <int N>
ORBEX_WIDE inline Wide ShiftRightSigned32(Wide v) { return _mm256_srai_epi32(v, N); }

ORBEX_WIDE inline Wide PackSigned32To16(Wide low, Wide high) {
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), _MM_SHUFFLE(3, 1, 2, 0));
}
// Bytes in the order of the halves' own packs: for tests of "any byte"
// only, where the order does not matter.
ORBEX_WIDE inline Wide PackSigned16ToBytesUnordered(Wide low, Wide high) {
    return _mm256_packus_epi16(low, high);
}
ORBEX_WIDE inline Wide PackSigned32To16Unordered(Wide low, Wide high) {
    return _mm256_packs_epi32(low, high);
}
ORBEX_WIDE inline Wide SwapNeighbours32(Wide v) {
    return _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));
}

ORBEX_WIDE inline bool AnyLaneSet(Wide mask) { return _mm256_movemask_epi8(mask) != 0; }

// Byte i of each 128-bit half takes the byte of that half that index byte
// i names (its low four bits), or 0 where the index byte's top bit is set.
ORBEX_WIDE inline Wide ShuffleBytesInHalves(Wide v, Wide indices) { return _mm256_shuffle_epi8(v, indices); }
// The 128-bit byte select in one step: bytes of `yes` where the byte of
// `mask` has its top bit set, of `no` elsewhere (simd::Select's result).
ORBEX_WIDE inline __m128i SelectBytes128(__m128i mask, __m128i yes, __m128i no) {
    return _mm_blendv_epi8(no, yes, mask);
}
// Eight bytes from p, each widened to a 32-bit lane.
ORBEX_WIDE inline Wide WidenBytes32(const uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// Lane i: the 32-bit word at base + 4 * (lane i of indices).
ORBEX_WIDE inline Wide Gather32(const uint8_t* base, Wide indices) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), indices, 4);
}
// The two halves loaded from (stored to) two addresses of their own, the
// low half first: the stores of two overlapping halves happen in order.
ORBEX_WIDE inline Wide LoadHalves(const uint8_t* low, const uint8_t* high) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
ORBEX_WIDE inline void StoreHalves(uint8_t* low, uint8_t* high, Wide v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}

// 16-bit lanes.  The widening takes the low or high eight bytes of each
// 128-bit half, and PackUnsigned16ToBytesInHalves packs each half back, so
// the two together keep the bytes' order.
ORBEX_WIDE inline Wide WidenLow8(Wide v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
ORBEX_WIDE inline Wide WidenHigh8(Wide v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
ORBEX_WIDE inline Wide PackUnsigned16ToBytesInHalves(Wide low, Wide high) { return _mm256_packus_epi16(low, high); }
ORBEX_WIDE inline Wide Add16(Wide a, Wide b) { return _mm256_add_epi16(a, b); }
ORBEX_WIDE inline Wide Sub16(Wide a, Wide b) { return _mm256_sub_epi16(a, b); }
// The high half of each signed 16 x 16-bit product: floor(a * b / 65536).
ORBEX_WIDE inline Wide MultiplyHighSigned16(Wide a, Wide b) { return _mm256_mulhi_epi16(a, b); }
template <int N>
ORBEX_WIDE inline Wide ShiftLeft16(Wide v) { return _mm256_slli_epi16(v, N); }
// Each group of four 16-bit lanes filled with its fourth.
ORBEX_WIDE inline Wide SplatFourth16(Wide v) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
}

// Bytes from p up to the next 32-byte boundary of host memory.
inline uint32_t BytesToAlignment(const uint8_t* p) {
    return uint32_t(-reinterpret_cast<uintptr_t>(p) & (kWideBytes - 1));
}

#endif

}  // namespace orbex::simd::wide
