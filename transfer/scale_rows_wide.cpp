// Wide forms of the nearest-pixel blocks at 16 and 32 bits: the destination
// row in groups of eight pixels whose sources lie within two windows of
// eight source pixels (two 256-bit loads at 32 bits, one at 16), put in
// order by permutations and stored together.  Every row of a transfer
// takes the same columns, so the groups' windows and permutations are
// worked out once a call.  Steps over 2.14 pixels, rows under eight pixels
// or too wide for the table, and 16-bit steps near two (whose runs store
// as fast) keep the plain rows: the same pixels either way.
#include "pixel/simd_wide.h"
#include "transfer/nearest_rows.h"
#include "transfer/scale_rows.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace transfer {
namespace {

// A group: eight destination pixels whose sources lie within the sixteen
// source pixels from the group's first one, which two windows of eight
// hold.  Wherever in its pixel the first position falls, 65535 + 7 * step
// then stays below sixteen pixels: steps up to 2.14 pixels, every
// enlargement and shrinks to 0.47.
constexpr uint32_t kGroupPixels = 8;
constexpr uint32_t kSpanPixels = 2 * kGroupPixels;
constexpr uint64_t kLongestStep = (uint64_t(kSpanPixels - 1) << 16) / (kGroupPixels - 1);
static_assert(65535 + (kGroupPixels - 1) * kLongestStep < uint64_t(kSpanPixels) << 16);
// Groups a row may have: rows of up to 8192 pixels.
constexpr uint32_t kGatherGroups = 1024;

// The groups of the transfer at hand: group g's first source pixel and the
// permutation that puts its sixteen source pixels in order.  The groups
// store at pixels 0, 8, 16 ... of a row, the last one at count - 8 so that
// it ends with the row (overlapping the one before).  The rows are not
// re-entrant, so one table serves every call.
struct GatherTable {
    // 32 bits: the source lane, 0 to 15, of each pixel.  16 bits: the
    // shuffle of the first window's bytes (16 bytes) then of the second's
    // (16 bytes), with bytes that the other window gives cleared.
    alignas(32) uint8_t control[kGatherGroups][32];
    uint32_t base[kGatherGroups];
    // What the table holds: the groups of rows of these columns (a
    // transfer drawn again, as an animation's every frame, keeps them).
    uint32_t count = 0, pixelBytes = 0;
    uint64_t step = 0, lead = 0;
};
GatherTable gather;

// The first pixel group g stores.
inline uint32_t GroupStart(uint32_t g, uint32_t groups, uint32_t count) {
    return g + 1 < groups ? kGroupPixels * g : count - kGroupPixels;
}

// Fills the table for rows of columns `c` (at least eight), all eight
// lanes of a group at once: lane j is (fraction + j * step) >> 16, which
// 32 bits hold for the steps that groups take.  Returns the group count.
template <uint32_t Bytes>
ORBEX_WIDE uint32_t PlanGroups(const NearestColumns& c) {
    const uint32_t groups = (c.count + kGroupPixels - 1) / kGroupPixels;
    if (gather.count == c.count && gather.step == c.step && gather.lead == c.lead && gather.pixelBytes == Bytes)
        return groups;
    const __m256i offsets = _mm256_mullo_epi32(_mm256_set1_epi32(int32_t(c.step)),
                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (uint32_t g = 0; g < groups; ++g) {
        const uint64_t position = (GroupStart(g, groups, c.count) + c.lead) * c.step;
        gather.base[g] = uint32_t(position >> 16);
        const __m256i fraction = _mm256_set1_epi32(int32_t(position & 0xFFFF));
        const __m256i lanes = _mm256_srli_epi32(_mm256_add_epi32(fraction, offsets), 16);
        if constexpr (Bytes == 4) {
            simd::wide::Store(gather.control[g], lanes);
        } else {
            // Byte pairs 2l and 2l + 1 as one 16-bit lane; 0x8080 clears.
            const __m256i second = _mm256_cmpgt_epi32(lanes, _mm256_set1_epi32(int32_t(kGroupPixels - 1)));
            const __m256i pairs = _mm256_add_epi32(
                _mm256_mullo_epi32(_mm256_and_si256(lanes, _mm256_set1_epi32(kGroupPixels - 1)),
                                   _mm256_set1_epi32(0x202)),
                _mm256_set1_epi32(0x100));
            const __m256i clear = _mm256_set1_epi32(0x8080);
            const __m256i first = _mm256_blendv_epi8(pairs, clear, second);
            const __m256i other = _mm256_blendv_epi8(clear, pairs, second);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(first, other), 0xD8);
            simd::wide::Store(gather.control[g], packed);
        }
    }
    gather.count = c.count;
    gather.step = c.step;
    gather.lead = c.lead;
    gather.pixelBytes = Bytes;
    return groups;
}

// The lane, 0 to 15, that pixel j of group g takes.
template <uint32_t Bytes>
uint32_t LaneOf(uint32_t g, uint32_t j) {
    if constexpr (Bytes == 4) return gather.control[g][4 * j];
    const uint8_t first = gather.control[g][2 * j];
    return first & 0x80 ? kGroupPixels + (gather.control[g][16 + 2 * j] >> 1) : first >> 1;
}

// Group g's eight pixels in order, from the sixteen source pixels at its
// base.
template <uint32_t Bytes>
ORBEX_WIDE inline void StoreGroup(const uint8_t* s, uint8_t* d, uint32_t g) {
    const uint8_t* window = s + Bytes * gather.base[g];
    const __m256i control = simd::wide::Load(gather.control[g]);
    if constexpr (Bytes == 4) {
        const __m256i low = _mm256_permutevar8x32_epi32(simd::wide::Load(window), control);
        const __m256i high = _mm256_permutevar8x32_epi32(simd::wide::Load(window + 32), control);
        // Lanes 8 to 15 (bit 3 set, moved to the sign) come from the second window.
        const __m256 second = _mm256_castsi256_ps(_mm256_slli_epi32(control, 28));
        simd::wide::Store(d, _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(low),
                                                                  _mm256_castsi256_ps(high), second)));
    } else {
        const __m256i both = _mm256_shuffle_epi8(simd::wide::Load(window), control);
        const __m128i v = _mm_or_si128(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    }
}

// A row every window of which can be read.
template <uint32_t Bytes>
ORBEX_WIDE inline void GatherRow(const uint8_t* s, uint8_t* d, uint32_t groups, uint32_t count) {
    for (uint32_t g = 0; g + 1 < groups; ++g) StoreGroup<Bytes>(s, d + Bytes * kGroupPixels * g, g);
    StoreGroup<Bytes>(s, d + Bytes * (count - kGroupPixels), groups - 1);
}

// A row near the end of the readable source (`readable` pixels from s):
// groups whose windows would read past it take their pixels one by one.
template <uint32_t Bytes>
ORBEX_WIDE void GatherRowCarefully(const uint8_t* s, uint8_t* d, uint32_t groups, uint32_t count,
                                   uint64_t readable) {
    for (uint32_t g = 0; g < groups; ++g) {
        uint8_t* out = d + Bytes * GroupStart(g, groups, count);
        if (gather.base[g] + kSpanPixels <= readable) {
            StoreGroup<Bytes>(s, out, g);
            continue;
        }
        for (uint32_t j = 0; j < kGroupPixels; ++j)
            std::memcpy(out + Bytes * j, s + Bytes * (gather.base[g] + LaneOf<Bytes>(g, j)), Bytes);
    }
}

template <uint32_t Bytes>
ORBEX_WIDE void WideBlock(const NearestBlock& b) {
    const NearestColumns c = ColumnsFor(b.columns, b.step, Bytes);
    if (c.step > kLongestStep || c.count < kGroupPixels ||
        c.count > kGatherGroups * kGroupPixels) {
        WalkNearestBlock<Bytes>(b, [&c](const uint8_t* s, uint8_t* d, const uint8_t* end) {
            PlainRow<Bytes>(s, d, c, uint64_t(end - s) / Bytes);
        });
        return;
    }
    const uint32_t groups = PlanGroups<Bytes>(c);
    // Bytes a row must be able to read for all its windows.
    const uint64_t windows = (uint64_t(gather.base[groups - 1]) + kSpanPixels) * Bytes;
    const uint32_t count = c.count;
    WalkNearestBlock<Bytes>(b, [groups, count, windows](const uint8_t* s, uint8_t* d, const uint8_t* end)
                                   ORBEX_WIDE {
        if (uint64_t(end - s) >= windows) GatherRow<Bytes>(s, d, groups, count);
        else GatherRowCarefully<Bytes>(s, d, groups, count, uint64_t(end - s) / Bytes);
    });
}

}  // namespace
}  // namespace transfer

void NearestBlock16Wide(const NearestBlock& block) { transfer::WideBlock<2>(block); }
void NearestBlock32Wide(const NearestBlock& block) { transfer::WideBlock<4>(block); }

#else

// No wide vectors: the plain forms.
void NearestBlock16Wide(const NearestBlock& block) { NearestBlock16(block); }
void NearestBlock32Wide(const NearestBlock& block) { NearestBlock32(block); }

#endif

}  // namespace orbex
