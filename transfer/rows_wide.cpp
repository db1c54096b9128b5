// Wide forms of the MMX 32-bit add, subtract and opacity rows.  The add and
// subtract: blocks of 32 pixels
// in four 256-bit vectors, with one test a block for pairs without colour,
// then single vectors of 8 pixels.  Short rows of whole vectors run alone;
// the MMX forms take what is left of other rows (fewer than 8 pixels), the
// head of long rows up to the first aligned destination vector, and rows
// under 8 pixels, so the pair rule and the last odd pixel are theirs, byte
// for byte.
#include "pixel/simd_wide.h"
#include "transfer/row_ops.h"
#include "transfer/rows.h"
#include "transfer/transfer.h"

namespace orbex {

#if defined(ORBEX_SIMD_WIDE)

namespace {

using simd::wide::kWideBytes;
using simd::wide::Load;
using simd::wide::Store;
using simd::wide::Wide;

constexpr uint32_t kBlockBytes = 4 * kWideBytes;

ORBEX_WIDE inline Wide ColourBits(Wide v) { return simd::wide::And(v, simd::wide::Splat32(0x00FFFFFF)); }

// Lanes of pairs in which both source pixels lack colour.
ORBEX_WIDE inline Wide PairsWithoutColour(Wide s) {
    const Wide none = simd::wide::Equal32(ColourBits(s), simd::wide::Zero());
    return simd::wide::And(none, simd::wide::SwapNeighbours32(none));
}

// Whether any of the 32 pixels lacks colour: the colour bits packed with
// saturation to one byte a pixel stay zero exactly when they were.
ORBEX_WIDE inline bool AnyWithoutColour(const Wide (&vs)[4]) {
    using namespace simd::wide;
    const Wide packed =
        PackSigned16ToBytesUnordered(PackSigned32To16Unordered(ColourBits(vs[0]), ColourBits(vs[1])),
                                     PackSigned32To16Unordered(ColourBits(vs[2]), ColourBits(vs[3])));
    return AnyLaneSet(Equal8(packed, Zero()));
}

template <bool Add>
ORBEX_WIDE inline Wide Combine(Wide s, Wide d) {
    return Add ? simd::wide::AddSaturate8(d, s) : simd::wide::SubSaturate8(s, d);
}

// One vector of four pairs: colourless pairs are masked (adding nothing
// leaves a pair as it was) or kept (the subtract).
template <bool Add>
ORBEX_WIDE inline void CombineVector(Wide vs, uint8_t* at) {
    const Wide untouched = PairsWithoutColour(vs), vd = Load(at);
    Store(at, Add ? Combine<true>(simd::wide::AndNot(untouched, vs), vd)
                  : simd::wide::Select(untouched, vd, Combine<false>(vs, vd)));
}

// A block without a colourless pixel leaves no pair alone, so its bytes are
// simply combined; otherwise each vector masks its colourless pairs.
template <bool Add>
ORBEX_WIDE inline void CombineBlock(const uint8_t* s, uint8_t* d) {
    Wide vs[4];
    for (int k = 0; k < 4; ++k) vs[k] = Load(s + kWideBytes * k);
    if (AnyWithoutColour(vs)) [[unlikely]] {
        for (int k = 0; k < 4; ++k) CombineVector<Add>(vs[k], d + kWideBytes * k);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        uint8_t* at = d + kWideBytes * k;
        Store(at, Combine<Add>(vs[k], Load(at)));
    }
}

// Rows from this length on first align the destination: their stores then
// never cross a cache line.  Shorter ones run unaligned from the start,
// where the call for a head would cost more than the split stores.
constexpr uint32_t kAlignedRowBytes = 1024;

// Whole blocks, then single vectors, over the `paired` bytes from `i` on.
template <bool Add>
ORBEX_WIDE inline uint32_t CombineVectors(const uint8_t* s, uint8_t* d, uint32_t i, uint32_t paired) {
    for (; i + kBlockBytes <= paired; i += kBlockBytes) CombineBlock<Add>(s + i, d + i);
    for (; i + kWideBytes <= paired; i += kWideBytes) CombineVector<Add>(Load(s + i), d + i);
    return i;
}

// The MMX body of the same operation, for the ends.
template <bool Add>
inline void MmxRun(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    if constexpr (Add) AddRun32Mmx(s, d, pixels);
    else SubRun32Mmx(s, d, pixels);
}

template <bool Add>
[[gnu::noinline]] ORBEX_WIDE void PairwiseRunWithEnds(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    const uint32_t paired = pixels / 2 * 8;  // bytes of whole pairs
    if (paired < kWideBytes) return MmxRun<Add>(s, d, pixels);
    // Pairs keep their place in the row, so a destination off the 8-byte
    // grid never aligns and runs unaligned from the start.
    uint32_t i = paired >= kAlignedRowBytes ? simd::wide::BytesToAlignment(d) : 0;
    if (i % 8 != 0) i = 0;
    if (i != 0) MmxRun<Add>(s, d, i / 4);
    i = CombineVectors<Add>(s, d, i, paired);
    if (i != 4 * pixels) MmxRun<Add>(s + i, d + i, pixels - i / 4);
}

// A short row of whole vectors (a small image's, say) calls nothing, so it
// saves no registers; every other row takes the ends through the MMX form.
template <bool Add>
ORBEX_WIDE inline void PairwiseRunWide(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    const uint32_t bytes = 4 * pixels;
    if (bytes % kWideBytes != 0 || bytes >= kAlignedRowBytes) return PairwiseRunWithEnds<Add>(s, d, pixels);
    CombineVectors<Add>(s, d, 0, bytes);
}

template <bool Add>
ORBEX_WIDE void PairwiseRowWide(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    const uint32_t pixels = sourceBytes / 4;
    if (pixels == 0) return;
    PairwiseRunWide<Add>(HostPointer(source, 4 * pixels), HostPointer(destination, 4 * pixels), pixels);
}

// A block runs its rows on pointers, the body inline (the loop is written
// here: a wide body is not inlined into a function without the target).
template <bool Add>
ORBEX_WIDE void PairwiseBlockWide(HugeAddress source, HugeAddress destination, uint32_t n, uint32_t sp,
                                  uint32_t dp, uint32_t rows) {
    const uint32_t pixels = n / 4;
    RowBlock block;
    if (pixels == 0) return;
    if (!transfer::ResolveCombineBlock<4, 4>(source, destination, pixels, sp, dp, rows, block))
        return transfer::RowsOneByOne<PairwiseRowWide<Add>>(source, destination, n, sp, dp, rows);
    const uint8_t* s = block.source;
    uint8_t* d = block.destination;
    for (uint32_t r = 0; r < rows; ++r, s += sp, d += dp) PairwiseRunWide<Add>(s, d, pixels);
}

// --- opacity ------------------------------------------------------------------

// Two pixels a 128-bit half widened to 16-bit lanes: d + floor((s - d) * a
// / 256), as the MMX form mixes them.  (s - d) * 128 and 2a fit in signed
// 16 bits, and the high half of their product is floor((s - d) * a * 256 /
// 65536), the same floor: one multiply a lane where the MMX form has two.
ORBEX_WIDE inline Wide MixPairs(Wide s, Wide d) {
    using namespace simd::wide;
    const Wide a = SplatFourth16(s);
    return Add16(d, MultiplyHighSigned16(ShiftLeft16<7>(Sub16(s, d)), Add16(a, a)));
}

// Eight pixels a step; what is left of a row (under eight) goes through the
// MMX body, which mixes the same bytes.
ORBEX_WIDE inline void AlphaRunWide(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    using namespace simd::wide;
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const Wide vs = Load(s + 4 * i), vd = Load(d + 4 * i);
        const Wide low = MixPairs(WidenLow8(vs), WidenLow8(vd));
        const Wide high = MixPairs(WidenHigh8(vs), WidenHigh8(vd));
        Store(d + 4 * i, PackUnsigned16ToBytesInHalves(low, high));
    }
    if (i < pixels) AlphaRun32Mmx(s + 4 * i, d + 4 * i, pixels - i);
}

ORBEX_WIDE void AlphaRowWide(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    const uint32_t pixels = sourceBytes / 4;
    if (pixels == 0) return;
    AlphaRunWide(HostPointer(source, 4 * pixels), HostPointer(destination, 4 * pixels), pixels);
}

ORBEX_WIDE void AlphaBlockWide(HugeAddress source, HugeAddress destination, uint32_t n, uint32_t sp, uint32_t dp,
                               uint32_t rows) {
    const uint32_t pixels = n / 4;
    RowBlock block;
    if (pixels == 0) return;
    if (!transfer::ResolveCombineBlock<4, 4>(source, destination, pixels, sp, dp, rows, block))
        return transfer::RowsOneByOne<AlphaRowWide>(source, destination, n, sp, dp, rows);
    const uint8_t* s = block.source;
    uint8_t* d = block.destination;
    for (uint32_t r = 0; r < rows; ++r, s += sp, d += dp) AlphaRunWide(s, d, pixels);
}

}  // namespace

void AlphaRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRowWide(s, d, n); }
void AlphaBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlockWide(s, d, n, sp, dp, rows);
}
void AddRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { PairwiseRowWide<true>(s, d, n); }
void SubRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { PairwiseRowWide<false>(s, d, n); }
void AddBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    PairwiseBlockWide<true>(s, d, n, sp, dp, rows);
}
void SubBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    PairwiseBlockWide<false>(s, d, n, sp, dp, rows);
}

#else

void AddRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { AddRow32Mmx(s, d, n); }
void SubRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { SubRow32Mmx(s, d, n); }
void AlphaRow32MmxWide(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow32Mmx(s, d, n); }
void AlphaBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlock32Mmx(s, d, n, sp, dp, rows);
}
void AddBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AddBlock32Mmx(s, d, n, sp, dp, rows);
}
void SubBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    SubBlock32Mmx(s, d, n, sp, dp, rows);
}

#endif

}  // namespace orbex
