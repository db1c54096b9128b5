#include "formats/png_checksum.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pixel/simd.h"
#include "pixel/simd_wide.h"

#if (defined(__x86_64__) || defined(__i386__)) && !defined(ORBEX_PORTABLE_SIMD) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

namespace orbex::png {
namespace {

// Sixteen tables: table k gives the CRC of a byte followed by k zero bytes,
// so that sixteen input bytes fold in with sixteen independent lookups.
constexpr std::array<std::array<uint32_t, 256>, 16> MakeCrcTables() {
    std::array<std::array<uint32_t, 256>, 16> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n) {
        for (int k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}
constexpr auto kCrcTables = MakeCrcTables();

// The CRC's share of four bytes that lie `k` to `k` + 3 bytes before the
// end of a group: the table of the byte k + 3 from the end for the first.
inline uint32_t Fold(uint32_t word, unsigned k) {
    const auto& t = kCrcTables;
    return t[k + 3][word & 0xFF] ^ t[k + 2][(word >> 8) & 0xFF] ^ t[k + 1][(word >> 16) & 0xFF] ^ t[k][word >> 24];
}

}  // namespace

uint32_t Crc32UpdateTables(uint32_t crc, const uint8_t* data, size_t count) {
    for (; count >= 16; count -= 16, data += 16) {
        uint32_t w[4];
        std::memcpy(w, data, 16);
        crc = Fold(w[0] ^ crc, 12) ^ Fold(w[1], 8) ^ Fold(w[2], 4) ^ Fold(w[3], 0);
    }
    const auto& t = kCrcTables;
    while (count-- > 0) crc = t[0][(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc;
}

Crc32Routine Crc32Form = Crc32UpdateTables;

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(ORBEX_PORTABLE_SIMD) && !defined(__EMSCRIPTEN__)
#define ORBEX_CARRYLESS __attribute__((target("pclmul,sse2")))
#define ORBEX_CARRYLESS_WIDE __attribute__((target("vpclmulqdq,pclmul,avx2")))

bool HostHasCarrylessMultiply() { return __builtin_cpu_supports("pclmul"); }

namespace {

// Folding constants of the reflected polynomial 0xEDB88320: x^(8*128+32)
// and x^(8*128-32) mod P for eight blocks at a time, x^(4*128+32) and
// x^(4*128-32) for four, x^(128+32) and x^(128-32) for one, x^64 for the
// last 64 bits, and the polynomial with its Barrett quotient for the 32-bit
// remainder (all bit-reflected, with the implied top bit).
constexpr uint64_t kFold8Low = 0x1E88EF372, kFold8High = 0x14A7FE880;
constexpr uint64_t kFold4Low = 0x154442BD4, kFold4High = 0x1C6E41596;
constexpr uint64_t kFold1Low = 0x1751997D0, kFold1High = 0x0CCAA009E;
constexpr uint64_t kFold64 = 0x163CD6124;
constexpr uint64_t kPolynomial = 0x1DB710641, kQuotient = 0x1F7011641;

ORBEX_CARRYLESS inline __m128i Fold(__m128i x, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the 16-byte blocks of `count` bytes at `data` into x, then takes
// the 128 bits to 64, 64 to 32 and reduces those (Barrett) to the CRC.
ORBEX_CARRYLESS uint32_t FinishFold(__m128i x, const uint8_t* data, size_t count) {
    const __m128i one = _mm_set_epi64x(int64_t(kFold1High), int64_t(kFold1Low));
    for (; count >= 16; count -= 16, data += 16)
        x = Fold(x, one, _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    x = _mm_xor_si128(_mm_clmulepi64_si128(x, one, 0x10), _mm_srli_si128(x, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, int64_t(kFold64)), 0x00),
                      _mm_srli_si128(x, 4));
    const __m128i barrett = _mm_set_epi64x(int64_t(kQuotient), int64_t(kPolynomial));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
    return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, t), 4)));
}

// The CRC of `count` bytes, a multiple of 16 and at least 64.
ORBEX_CARRYLESS uint32_t CarrylessBlocks(uint32_t crc, const uint8_t* data, size_t count) {
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    count -= 64;
    const __m128i four = _mm_set_epi64x(int64_t(kFold4High), int64_t(kFold4Low));
    for (; count >= 64; count -= 64, data += 64) {
        x0 = Fold(x0, four, load(data));
        x1 = Fold(x1, four, load(data + 16));
        x2 = Fold(x2, four, load(data + 32));
        x3 = Fold(x3, four, load(data + 48));
    }
    const __m128i one = _mm_set_epi64x(int64_t(kFold1High), int64_t(kFold1Low));
    return FinishFold(Fold(Fold(Fold(x0, one, x1), one, x2), one, x3), data, count);
}

}  // namespace

uint32_t Crc32UpdateCarryless(uint32_t crc, const uint8_t* data, size_t count) {
    if (count >= 64) {
        const size_t blocks = count & ~size_t(15);
        crc = CarrylessBlocks(crc, data, blocks);
        data += blocks;
        count -= blocks;
    }
    return Crc32UpdateTables(crc, data, count);
}

bool HostHasWideCarrylessMultiply() {
    return simd::wide::HostHasWideVectors() && __builtin_cpu_supports("vpclmulqdq");
}

namespace {

ORBEX_CARRYLESS_WIDE inline __m256i LoadWide(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
ORBEX_CARRYLESS_WIDE inline __m256i FoldWide(__m256i x, __m256i constants, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(x, constants, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(x, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}
// Eight blocks folded at a time, two in each of four 256-bit vectors: each
// 128-bit half moves on by 1024 bits a step; at the end the eight blocks,
// in order, fold into one.  `count` is a multiple of 16 and at least 128.
ORBEX_CARRYLESS_WIDE uint32_t CarrylessBlocksWide(uint32_t crc, const uint8_t* data, size_t count) {
    __m256i y[4] = {_mm256_xor_si256(LoadWide(data), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(crc))),
                    LoadWide(data + 32), LoadWide(data + 64), LoadWide(data + 96)};
    data += 128;
    count -= 128;
    const __m256i eight = _mm256_set_epi64x(int64_t(kFold8High), int64_t(kFold8Low), int64_t(kFold8High),
                                            int64_t(kFold8Low));
    for (; count >= 128; count -= 128, data += 128)
        for (int k = 0; k < 4; ++k) y[k] = FoldWide(y[k], eight, LoadWide(data + 32 * k));
    const __m128i one = _mm_set_epi64x(int64_t(kFold1High), int64_t(kFold1Low));
    __m128i x = _mm256_castsi256_si128(y[0]);
    x = Fold(x, one, _mm256_extracti128_si256(y[0], 1));
    for (int k = 1; k < 4; ++k) {
        x = Fold(x, one, _mm256_castsi256_si128(y[k]));
        x = Fold(x, one, _mm256_extracti128_si256(y[k], 1));
    }
    return FinishFold(x, data, count);
}

}  // namespace

uint32_t Crc32UpdateCarrylessWide(uint32_t crc, const uint8_t* data, size_t count) {
    if (count < 256) return Crc32UpdateCarryless(crc, data, count);
    const size_t blocks = count & ~size_t(15);
    return Crc32UpdateTables(CarrylessBlocksWide(crc, data, blocks), data + blocks, count - blocks);
}
#else
bool HostHasCarrylessMultiply() { return false; }
bool HostHasWideCarrylessMultiply() { return false; }
uint32_t Crc32UpdateCarryless(uint32_t crc, const uint8_t* data, size_t count) {
    return Crc32UpdateTables(crc, data, count);
}
uint32_t Crc32UpdateCarrylessWide(uint32_t crc, const uint8_t* data, size_t count) {
    return Crc32UpdateTables(crc, data, count);
}
#endif

namespace {

constexpr uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo is
// 5552; runs are whole blocks of 32 bytes below it.
constexpr size_t kAdlerRun = 5536;

// Blocks of 16 bytes through the vector operations.  For a block x0..x15
// taken at sums (a, b): a gains the bytes' sum S, b gains 16 a plus the
// bytes weighted 16, 15, ..., 1 (W).  Over K blocks from (a0, b0) that is
// a0 + sum S and b0 + 16 K a0 + 16 P + sum W, where P adds up, block by
// block, the S of the blocks before: the lanes keep S, P and W apart until
// the end.  `blocks` is at most kAdlerRun / 16, so no lane overflows.
void AdlerBlocks(uint32_t& a, uint32_t& b, const uint8_t* data, size_t blocks) {
    using simd::Vec;
    const Vec ones = simd::Splat16(1);
    const Vec weightsLow = simd::Make16(16, 15, 14, 13, 12, 11, 10, 9);
    const Vec weightsHigh = simd::Make16(8, 7, 6, 5, 4, 3, 2, 1);
    Vec sums = simd::Zero(), before = simd::Zero(), weighted = simd::Zero();
    for (size_t k = 0; k < blocks; ++k, data += 16) {
        const Vec x = simd::Load(data);
        const Vec low = simd::WidenLow8(x), high = simd::WidenHigh8(x);
        before = simd::Add32(before, sums);
        sums = simd::Add32(sums, simd::Add32(simd::MultiplyAdd16(low, ones), simd::MultiplyAdd16(high, ones)));
        weighted = simd::Add32(weighted, simd::Add32(simd::MultiplyAdd16(low, weightsLow),
                                                     simd::MultiplyAdd16(high, weightsHigh)));
    }
    auto total = [](Vec v) {
        uint32_t lanes[4];
        simd::Store(reinterpret_cast<uint8_t*>(lanes), v);
        return uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    };
    const uint64_t b64 = b + 16 * uint64_t(blocks) * a + 16 * total(before) + total(weighted);
    a = uint32_t((a + total(sums)) % kAdlerBase);
    b = uint32_t(b64 % kAdlerBase);
}

using AdlerBlocksRoutine = void (*)(uint32_t& a, uint32_t& b, const uint8_t* data, size_t blocks);

// The sums over runs of whole blocks of `Block` bytes, each run reduced
// modulo the base; the bytes after the last block one at a time.
template <size_t Block, AdlerBlocksRoutine Blocks>
uint32_t AdlerRuns(uint32_t adler, const uint8_t* data, size_t count) {
    static_assert(kAdlerRun % Block == 0);
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (count >= Block) {
        const size_t n = std::min(count, kAdlerRun) / Block;
        Blocks(a, b, data, n);
        data += n * Block;
        count -= n * Block;
    }
    for (; count > 0; --count) {
        a += *data++;
        b += a;
    }
    return (b % kAdlerBase) << 16 | a % kAdlerBase;
}

#if defined(ORBEX_SIMD_WIDE)
// The same with blocks of 32 bytes: the byte sums S of each 64-bit lane by
// one sum of differences from 0, W by one multiply-add of the bytes with
// their weights 32 ... 1 and one of the 16-bit results with ones.
// The sum of the eight 32-bit lanes.  (A function of the wide target, not
// a lambda: a lambda does not take the target of the function it is in.)
ORBEX_WIDE inline uint64_t LaneTotal(simd::wide::Wide v) {
    uint32_t lanes[8];
    simd::wide::Store(reinterpret_cast<uint8_t*>(lanes), v);
    uint64_t sum = 0;
    for (uint32_t lane : lanes) sum += lane;
    return sum;
}
ORBEX_WIDE void AdlerBlocksWide(uint32_t& a, uint32_t& b, const uint8_t* data, size_t blocks) {
    using namespace simd::wide;
    static constexpr auto kWeights = [] {
        std::array<uint8_t, 32> w{};
        for (uint32_t i = 0; i < 32; ++i) w[i] = uint8_t(32 - i);
        return w;
    }();
    const Wide weights = Load(kWeights.data()), ones = Splat16(1);
    Wide sums = Zero(), before = Zero(), weighted = Zero();
    for (size_t k = 0; k < blocks; ++k, data += 32) {
        const Wide x = Load(data);
        before = Add32(before, sums);
        sums = Add32(sums, SumBytes64(x));
        weighted = Add32(weighted, MultiplyAdd16(MultiplyAdd8(x, weights), ones));
    }
    const uint64_t b64 = b + 32 * uint64_t(blocks) * a + 32 * LaneTotal(before) + LaneTotal(weighted);
    a = uint32_t((a + LaneTotal(sums)) % kAdlerBase);
    b = uint32_t(b64 % kAdlerBase);
}
#endif

}  // namespace

uint32_t Adler32UpdateVector(uint32_t adler, const uint8_t* data, size_t count) {
    return AdlerRuns<16, AdlerBlocks>(adler, data, count);
}

#if defined(ORBEX_SIMD_WIDE)
uint32_t Adler32UpdateWide(uint32_t adler, const uint8_t* data, size_t count) {
    return AdlerRuns<32, AdlerBlocksWide>(adler, data, count);
}
#else
uint32_t Adler32UpdateWide(uint32_t adler, const uint8_t* data, size_t count) {
    return Adler32UpdateVector(adler, data, count);
}
#endif

Adler32Routine Adler32Form = Adler32UpdateVector;

}  // namespace orbex::png
