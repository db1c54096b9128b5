// The plain row converters and the selection table.
#include "pixel/row_converter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/variant_table.h"
#include "draw/raster_routines.h"
#include "pixel/block_converter.h"
#include "pixel/narrow_vector.h"
#include "pixel/palette_wide.h"
#include "pixel/pixel_traits.h"
#include "pixel/row_block.h"
#include "pixel/shuffle_wide.h"
#include "pixel/simd_wide.h"

namespace orbex {

HugeAddress ConversionPalette;
int32_t ditherX = 0;
int32_t ditherY = 0;

namespace {

using pixel::HostRun;
using pixel::LoadAs;
using pixel::Pixel15;
using pixel::Pixel16;
using pixel::Pixel24;
using pixel::Pixel32;
using pixel::StoreAs;

constexpr DitherThresholdTables MakeDitherThresholds() {
    DitherThresholdTables tables{};
    for (int t = 0; t < 16; ++t)
        for (int f = 0; f < 8; ++f) {
            const int threshold = kDitherMatrix[t / 4][t % 4];
            tables.channel5[t][f] = f > threshold;
            tables.green6[t][f] = 2 * (f % 4) > threshold;
        }
    return tables;
}

// --- Whole blocks ------------------------------------------------------------

// The walk of every block form: `run` (source, destination, pixels, dither
// row) on host pointers a row, the block resolved once, or the row form
// `Row` a row where it cannot be (see ResolveRowBlock), with ditherY set for
// each row and put back.  `pixels` pixels a row, of `sourceRun` and
// `destinationRun` bytes.
template <RowConverter Row, class Run>
void WalkBlock(Run run, HugeAddress source, HugeAddress destination, uint32_t count, uint32_t pixels,
               uint32_t sourceRun, uint32_t destinationRun, uint32_t sourcePitch, uint32_t destinationPitch,
               uint32_t rows) {
    if (pixels == 0) return;
    const int32_t firstRow = ditherY;
    RowBlock block;
    if (!ResolveRowBlock(source, destination, sourceRun, destinationRun, sourcePitch, destinationPitch,
                         rows, block)) {
        for (uint32_t r = 0; r < rows; ++r) {
            ditherY = firstRow + int32_t(r);
            Row(source, destination, count);
            source = Advance(source, sourcePitch);
            destination = Advance(destination, destinationPitch);
        }
        ditherY = firstRow;
        return;
    }
    const uint8_t* s = block.source;
    uint8_t* d = block.destination;
    for (uint32_t r = 0; r < rows; ++r, s += sourcePitch, d += destinationPitch)
        run(s, d, pixels, firstRow + int32_t(r));
}

// The block form of a converter whose count is in source bytes.
template <class Src, class Dst, RowConverter Row, class Run>
void WalkPixelBlock(Run run, HugeAddress source, HugeAddress destination, uint32_t count, uint32_t sourcePitch,
                    uint32_t destinationPitch, uint32_t rows) {
    const uint32_t pixels = count / Src::kBytes;
    WalkBlock<Row>(run, source, destination, count, pixels, pixels * Src::kBytes, pixels * Dst::kBytes,
                   sourcePitch, destinationPitch, rows);
}

// --- Palette expansion (1-, 4-, 8-bit sources; count = pixels) ------------

template <int Bits>
inline uint32_t IndexAt(const uint8_t* row, uint32_t i) {
    if constexpr (Bits == 8) return row[i];
    if constexpr (Bits == 4) return row[i >> 1] >> (i & 1 ? 0 : 4) & 0xF;
    if constexpr (Bits == 1) return row[i >> 3] >> (7 - (i & 7)) & 1;
}

// Stores the low SlotBytes bytes of a palette slot.
template <uint32_t SlotBytes>
inline void StoreSlot(uint8_t* d, uint32_t slot) {
    if constexpr (SlotBytes == 2) StoreAs<uint16_t>(d, uint16_t(slot));
    if constexpr (SlotBytes == 3) Pixel24::Store(d, slot);
    if constexpr (SlotBytes == 4) StoreAs<uint32_t>(d, slot);
}

// Eight pixels' slots (their low SlotBytes bytes) as SlotBytes words of
// 64 bits: two or three stores in place of eight (sixteen of a 24-bit
// pixel's two parts).
template <uint32_t SlotBytes>
inline void StoreEightSlots(uint8_t* d, const uint32_t (&v)[8]) {
    constexpr uint32_t kBits = 8 * SlotBytes;
    constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
    uint64_t words[SlotBytes] = {};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint64_t value = v[k] & kMask;
        const uint32_t at = k * kBits, word = at / 64, shift = at % 64;
        words[word] |= value << shift;
        if (shift + kBits > 64) words[word + 1] |= value >> (64 - shift);
    }
    std::memcpy(d, words, sizeof words);
}

// The highest palette index a row uses.  Only the slots up to it need to
// lie in the palette's block.
template <int Bits>
uint32_t HighestIndex(const uint8_t* row, uint32_t count) {
    if constexpr (Bits == 8) {
        uint8_t highest = 0;  // a byte-wide maximum, so it runs a vector at a time
        for (uint32_t i = 0; i < count; ++i) highest = std::max(highest, row[i]);
        return highest;
    } else {
        uint32_t highest = 0;
        for (uint32_t i = 0; i < count; ++i) highest = std::max(highest, IndexAt<Bits>(row, i));
        return highest;
    }
}

// Whether the palette's block has room for every slot of the depth.
template <int Bits>
bool AllSlotsInBlock() {
    constexpr uint64_t kAllBytes = 4u << Bits;
    machine::Descriptor descriptor;
    return machine::GetDescriptor(ConversionPalette.selector, descriptor) &&
           ConversionPalette.offset + kAllBytes <= uint64_t(descriptor.Limit()) + 1;
}

// How many slots a row's lookups resolve: every slot of the depth when the
// palette's block has room for them all (one descriptor read), else only
// those up to the row's highest index (a pass over the row), so a short
// palette at the end of its block serves the rows that stay within it.
template <int Bits>
uint32_t SlotsToResolve(const uint8_t* row, uint32_t count) {
    if (AllSlotsInBlock<Bits>()) return 1u << Bits;
    return HighestIndex<Bits>(row, count) + 1;
}

template <int Bits, uint32_t SlotBytes>
void ExpandPixels(const uint8_t* row, const uint8_t* slots, uint8_t* d, uint32_t count) {
    auto slot = [&](uint32_t i) { return LoadAs<uint32_t>(slots + 4 * IndexAt<Bits>(row, i)); };
    // Eight lookups before the stores: a store may not be moved above a
    // load it could alias, so grouping them keeps the lookups independent.
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, d += 8 * SlotBytes) {
        uint32_t v[8];
        for (uint32_t k = 0; k < 8; ++k) v[k] = slot(i + k);
        if constexpr (SlotBytes == 4) {  // one store a slot is as fast
            for (uint32_t k = 0; k < 8; ++k) StoreSlot<4>(d + 4 * k, v[k]);
        } else {
            StoreEightSlots<SlotBytes>(d, v);
        }
    }
    for (; i < count; ++i, d += SlotBytes) StoreSlot<SlotBytes>(d, slot(i));
}

template <int Bits>
constexpr uint32_t PackedBytes(uint32_t count) {
    return uint32_t((uint64_t(count) * Bits + 7) / 8);
}

// The palette forms over their lookups on host pointers: ExpandPixels, or
// for 8-bit indices the wide gathers.
template <int Bits, uint32_t SlotBytes, SlotLookup LookUp = ExpandPixels<Bits, SlotBytes>>
void ExpandPalette(HugeAddress source, HugeAddress destination, uint32_t count) {
    if (count == 0) return;
    const uint8_t* row = HostPointer(source, PackedBytes<Bits>(count));
    const uint8_t* slots = HostRun(ConversionPalette, SlotsToResolve<Bits>(row, count), 4);
    LookUp(row, slots, HostRun(destination, count, SlotBytes), count);
}
template <uint32_t SlotBytes>
void ExpandPixelsWide(const uint8_t* row, const uint8_t* slots, uint8_t* d, uint32_t count) {
    LookUpSlotsWide<SlotBytes>(row, slots, d, count, ExpandPixels<8, SlotBytes>);
}

// A block resolves the slots once where the palette's block holds them all;
// a short palette goes row by row, each row resolving the slots it uses.
template <int Bits, uint32_t SlotBytes, SlotLookup LookUp = ExpandPixels<Bits, SlotBytes>>
void ExpandPaletteBlock(HugeAddress source, HugeAddress destination, uint32_t count, uint32_t sourcePitch,
                        uint32_t destinationPitch, uint32_t rows) {
    if (count == 0) return;
    const uint8_t* slots = AllSlotsInBlock<Bits>() ? HostRun(ConversionPalette, 1u << Bits, 4) : nullptr;
    auto run = [slots](const uint8_t* s, uint8_t* d, uint32_t pixels, int32_t) {
        LookUp(s, slots, d, pixels);
    };
    // Rows too long for a 32-bit run go row by row too (and meet the limit).
    const uint64_t destinationRun = uint64_t(count) * SlotBytes;
    if (!slots || destinationRun > UINT32_MAX) {
        for (uint32_t r = 0; r < rows; ++r) {
            ExpandPalette<Bits, SlotBytes, LookUp>(source, destination, count);
            source = Advance(source, sourcePitch);
            destination = Advance(destination, destinationPitch);
        }
        return;
    }
    WalkBlock<ExpandPalette<Bits, SlotBytes, LookUp>>(run, source, destination, count, count, PackedBytes<Bits>(count),
                                              uint32_t(destinationRun), sourcePitch, destinationPitch, rows);
}

// --- Channel repacking (15, 16, 24, 32 bits; count = source bytes) --------

// Widening, 15 <-> 16, 24 <-> 32, narrowing without dither and the byte
// exchanges are all one rule: channels to 8 bits (shifting left), red and
// blue exchanged when asked, channels to the destination's widths (shifting
// right).
template <class Src, class Dst, bool Swap>
constexpr uint32_t Repack(uint32_t pixel) {
    pixel::Rgb8 c = Src::Unpack(pixel);
    if constexpr (Swap) std::swap(c.red, c.blue);
    return Dst::Pack(c.red, c.green, c.blue);
}

// How a 32-bit destination pixel is written: the colour bytes only, or the
// whole pixel with its fourth byte 0.
enum class Fourth { Kept, Cleared };

template <class Dst, Fourth F>
inline void StorePixel(uint8_t* d, uint32_t value) {
    if constexpr (Dst::kBytes == 4 && F == Fourth::Kept)
        StoreAs<uint32_t>(d, (LoadAs<uint32_t>(d) & 0xFF000000u) | value);
    else
        Dst::Store(d, value);
}

template <class Src, class Dst, bool Swap, Fourth F = Fourth::Kept>
void RepackPixels(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    for (uint32_t i = 1; i < pixels; ++i, s += Src::kBytes, d += Dst::kBytes)
        StorePixel<Dst, F>(d, Repack<Src, Dst, Swap>(Src::LoadInside(s)));
    StorePixel<Dst, F>(d, Repack<Src, Dst, Swap>(Src::Load(s)));
}

// The row and block forms over a run on host pointers: RepackPixels, or
// (24 <-> 32 bits) the wide shuffles.
template <class Src, class Dst, bool Swap, Fourth F = Fourth::Kept, PixelRun Run = RepackPixels<Src, Dst, Swap, F>>
void RepackRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    const uint32_t pixels = count / Src::kBytes;
    if (pixels == 0) return;
    Run(HostRun(source, pixels, Src::kBytes), HostRun(destination, pixels, Dst::kBytes), pixels);
}

template <class Src, class Dst, bool Swap, Fourth F = Fourth::Kept, PixelRun Run = RepackPixels<Src, Dst, Swap, F>>
void RepackBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels, int32_t) { Run(s, d, pixels); };
    WalkPixelBlock<Src, Dst, RepackRow<Src, Dst, Swap, F, Run>>(run, s, d, n, sp, dp, rows);
}

// Red and blue exchanged in place of a copy: bytes 0 and 2 of each pixel
// change places; a 32-bit pixel's fourth byte is copied with the rest.
template <class Px>
void ExchangePixels(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i, s += Px::kBytes, d += Px::kBytes) {
        const uint32_t p = Px::Load(s);
        Px::Store(d, (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16);
    }
}

// The wide shuffles of 24- and 32-bit pixels run where the two runs share
// no byte (a step stores bytes that a later one reads), the plain run
// elsewhere.
template <class Src, class Dst, bool Swap, PixelRun Plain>
void ShuffledPixels(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    if (!pixel::RunsApart(s, pixels * Src::kBytes, d, pixels * Dst::kBytes)) return Plain(s, d, pixels);
    ShufflePixelsWide<Src::kBytes, Dst::kBytes, Swap>(s, d, pixels, Plain);
}
template <class Src, class Dst, bool Swap>
constexpr PixelRun kShuffledRepack = ShuffledPixels<Src, Dst, Swap, RepackPixels<Src, Dst, Swap>>;
template <class Px>
constexpr PixelRun kShuffledExchange = ShuffledPixels<Px, Px, true, ExchangePixels<Px>>;

template <class Px, PixelRun Run = ExchangePixels<Px>>
void ExchangeRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    const uint32_t pixels = count / Px::kBytes;
    if (pixels == 0) return;
    Run(HostRun(source, pixels, Px::kBytes), HostRun(destination, pixels, Px::kBytes), pixels);
}

template <class Px, PixelRun Run = ExchangePixels<Px>>
void ExchangeBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels, int32_t) { Run(s, d, pixels); };
    WalkPixelBlock<Px, Px, ExchangeRow<Px, Run>>(run, s, d, n, sp, dp, rows);
}

// --- Dithered narrowing (24, 32 -> 15, 16) --------------------------------

// A channel narrowed to Bits, plus one when its dropped bits (as the
// threshold table counts them) exceed the threshold, saturating at the
// channel's limit.
template <int Bits>
constexpr uint8_t DitherChannel(uint32_t v, uint32_t threshold) {
    const uint32_t dropped = Bits == 5 ? (v & 7) : 2 * (v & 3);
    return uint8_t(std::min((v >> (8 - Bits)) + (dropped > threshold), (1u << Bits) - 1));
}

// Every dithered channel value of a destination encoding by threshold
// (0..7) and 8-bit value, already in its field: a row then costs three
// lookups and two ors per pixel.  The three fields of one threshold lie
// together, so a pixel's lookups share one base address and the row's four
// thresholds need four registers, not twelve.
template <class Dst>
struct DitheredFields {
    uint16_t red[256], green[256], blue[256];
};
template <pixel::Channel Field>
constexpr uint16_t DitheredValue(uint32_t v, uint32_t threshold) {
    return uint16_t((Field.bits == 6 ? DitherChannel<6>(v, threshold) : DitherChannel<5>(v, threshold))
                    << Field.shift);
}
template <class Dst>
constexpr std::array<DitheredFields<Dst>, 8> MakeDitheredFields() {
    std::array<DitheredFields<Dst>, 8> tables{};
    for (uint32_t threshold = 0; threshold < 8; ++threshold)
        for (uint32_t v = 0; v < 256; ++v) {
            tables[threshold].red[v] = DitheredValue<Dst::kRed>(v, threshold);
            tables[threshold].green[v] = DitheredValue<Dst::kGreen>(v, threshold);
            tables[threshold].blue[v] = DitheredValue<Dst::kBlue>(v, threshold);
        }
    return tables;
}
template <class Dst>
inline constexpr std::array<DitheredFields<Dst>, 8> kDitheredFields = MakeDitheredFields<Dst>();

// Row `row` (ditherY's meaning) from column ditherX.
template <class Src, class Dst, bool Swap>
void DitherPixels(const uint8_t* s, uint8_t* d, uint32_t pixels, int32_t row) {
    // The row's thresholds repeat every four pixels.
    const DitheredFields<Dst>* fields[4];
    const uint32_t y = uint32_t(row) & 3, x = uint32_t(ditherX) & 3;
    for (uint32_t j = 0; j < 4; ++j) fields[j] = &kDitheredFields<Dst>[kDitherMatrix[y][(x + j) & 3]];
    auto convert = [&](uint32_t i, uint32_t pixel, uint32_t j) {
        pixel::Rgb8 c = Src::Unpack(pixel);
        if constexpr (Swap) std::swap(c.red, c.blue);
        const DitheredFields<Dst>& t = *fields[j];
        Dst::Store(d + i * Dst::kBytes, uint32_t(t.red[c.red] | t.green[c.green] | t.blue[c.blue]));
    };
    // Groups of four pixels, the last pixel of the run kept out of them.
    uint32_t i = 0;
    for (; i + 5 <= pixels; i += 4)
        for (uint32_t j = 0; j < 4; ++j) convert(i + j, Src::LoadInside(s + (i + j) * Src::kBytes), j);
    for (uint32_t j = 0; i < pixels; ++i, ++j) convert(i, Src::Load(s + i * Src::kBytes), j);
}

template <class Src, class Dst, bool Swap>
void DitherRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    const uint32_t pixels = count / Src::kBytes;
    if (pixels == 0) return;
    DitherPixels<Src, Dst, Swap>(HostRun(source, pixels, Src::kBytes), HostRun(destination, pixels, Dst::kBytes),
                                 pixels, ditherY);
}

template <class Src, class Dst, bool Swap>
void DitherBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels, int32_t row) {
        DitherPixels<Src, Dst, Swap>(s, d, pixels, row);
    };
    WalkPixelBlock<Src, Dst, DitherRow<Src, Dst, Swap>>(run, s, d, n, sp, dp, rows);
}

// --- The selection table ---------------------------------------------------

// Forms of a pair, indexed by FormIndex(flags).
enum Form { kPlain, kSwapped, kDithered, kSwappedDithered, kFormCount };
constexpr int FormIndex(uint32_t flags) {
    return (flags & ConvertSwapRedBlue ? 1 : 0) | (flags & ConvertDither ? 2 : 0);
}

// A form that the listener binds: its entries of RowConverterRoutines and
// BlockConverterRoutines, by address.  (Pointers to the tables' members
// would do, but GCC builds constant pairs whose copies of them turn null
// entries into the first member, Narrow32To15.)
struct BoundForm {
    const RowConverter* row = nullptr;
    const BlockConverter* block = nullptr;
};
// A fixed form: the row converter and its block form.
struct FixedForm {
    RowConverter row = nullptr;
    BlockConverter block = nullptr;
};

struct ConverterPair {
    int source;
    int destination;
    // Forms left empty in a copyRow pair are the current RasterRoutines.CopyRow
    // (and CopyRect for blocks).
    bool copyRow;
    std::array<FixedForm, kFormCount> forms;
    // Forms taken from the bound tables when the pair is selected.
    std::array<BoundForm, kFormCount> bound = {};
};

template <int Bits, uint32_t SlotBytes>
constexpr ConverterPair Palette(int source, int destination) {
    constexpr FixedForm f = {ExpandPalette<Bits, SlotBytes>, ExpandPaletteBlock<Bits, SlotBytes>};
    return {source, destination, false, {f, f, f, f}};
}
template <class Src, class Dst, bool Swap, Fourth F = Fourth::Kept>
constexpr FixedForm RepackForm() {
    return {RepackRow<Src, Dst, Swap, F>, RepackBlock<Src, Dst, Swap, F>};
}
template <class Src, class Dst, Fourth SwappedFourth = Fourth::Kept>
constexpr ConverterPair Channels() {
    constexpr FixedForm plain = RepackForm<Src, Dst, false>();
    constexpr FixedForm swapped = RepackForm<Src, Dst, true, SwappedFourth>();
    return {Src::kDepth, Dst::kDepth, false, {plain, swapped, plain, swapped}};
}
template <class Src, class Dst>
constexpr ConverterPair Narrowing() {
    return {Src::kDepth, Dst::kDepth, false,
            {RepackForm<Src, Dst, false>(), RepackForm<Src, Dst, true>(),
             FixedForm{DitherRow<Src, Dst, false>, DitherBlock<Src, Dst, false>},
             FixedForm{DitherRow<Src, Dst, true>, DitherBlock<Src, Dst, true>}}};
}
// The 32-bit narrowings whose undithered forms have a wide variant.
template <class Dst>
constexpr ConverterPair BoundNarrowing(BoundForm plain, BoundForm swapped) {
    ConverterPair pair = Narrowing<Pixel32, Dst>();
    pair.bound[kPlain] = plain;
    pair.bound[kSwapped] = swapped;
    return pair;
}
constexpr ConverterPair Copy(int depth) { return {depth, depth, true, {}}; }
// The exchanges, the 24 <-> 32 repacking and the 8-bit palettes of 24 and
// 32 bits have wide forms: each form of such a pair (other than a copy) is
// bound.
template <class Px>
constexpr ConverterPair CopyOrExchange(BoundForm exchange) {
    ConverterPair pair = Copy(Px::kDepth);
    pair.bound[kSwapped] = pair.bound[kSwappedDithered] = exchange;
    return pair;
}
template <class Src, class Dst>
constexpr ConverterPair BoundRepacking(BoundForm plain, BoundForm swapped) {
    ConverterPair pair = Channels<Src, Dst>();
    pair.bound = {plain, swapped, plain, swapped};
    return pair;
}
template <uint32_t SlotBytes>
constexpr ConverterPair BoundPalette(BoundForm expand) {
    ConverterPair pair = Palette<8, SlotBytes>(8, SlotBytes * 8);
    pair.bound = {expand, expand, expand, expand};
    return pair;
}
// The entries of a conversion in both tables.
#define ORBEX_BOUND(name) BoundForm{&RowConverterRoutines.name, &BlockConverterRoutines.name}

// Every pair that has a converter; any other pair has none.
constexpr std::array kConverterPairs = {
    Copy(1),                        Palette<1, 2>(1, 15),          Palette<1, 2>(1, 16),
    Palette<1, 4>(1, 32),           Copy(4),                       Palette<4, 2>(4, 15),
    Palette<4, 2>(4, 16),           Palette<4, 4>(4, 32),          Copy(8),
    Palette<8, 2>(8, 15),           Palette<8, 2>(8, 16),          BoundPalette<3>(ORBEX_BOUND(Palette8To24)),
    BoundPalette<4>(ORBEX_BOUND(Palette8To32)), Copy(15),                      Channels<Pixel15, Pixel16>(),
    Channels<Pixel15, Pixel24>(),   Channels<Pixel15, Pixel32, Fourth::Cleared>(),
    Copy(16),                       Channels<Pixel16, Pixel15>(),  Channels<Pixel16, Pixel24>(),
    Channels<Pixel16, Pixel32, Fourth::Cleared>(),
    Narrowing<Pixel24, Pixel15>(),  Narrowing<Pixel24, Pixel16>(),
    CopyOrExchange<Pixel24>(ORBEX_BOUND(Exchange24)),
    BoundRepacking<Pixel24, Pixel32>(ORBEX_BOUND(Widen24To32), ORBEX_BOUND(Widen24To32Swapped)),
    BoundNarrowing<Pixel15>(ORBEX_BOUND(Narrow32To15), ORBEX_BOUND(Narrow32To15Swapped)),
    BoundNarrowing<Pixel16>(ORBEX_BOUND(Narrow32To16), ORBEX_BOUND(Narrow32To16Swapped)),
    BoundRepacking<Pixel32, Pixel24>(ORBEX_BOUND(Pack32To24), ORBEX_BOUND(Pack32To24Swapped)),
    CopyOrExchange<Pixel32>(ORBEX_BOUND(Exchange32)),
};
#undef ORBEX_BOUND
static_assert(kConverterPairs.size() == 29);

}  // namespace

const DitherThresholdTables DitherThresholds = MakeDitherThresholds();

// The narrowings run the vector body, which gives the scalar body's pixels.
// Runs that share bytes take the scalar body (the vector steps read their
// source again after a store).
template <int Depth, bool Swap, bool Wide>
void NarrowRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    using Dst = std::conditional_t<Depth == 15, Pixel15, Pixel16>;
    const uint32_t pixels = count / 4;
    if (pixels == 0) return;
    const uint8_t* s = HostRun(source, pixels, 4);
    uint8_t* d = HostRun(destination, pixels, 2);
    if (!pixel::RunsApart(s, 4 * pixels, d, 2 * pixels)) return RepackPixels<Pixel32, Dst, Swap>(s, d, pixels);
    (Wide ? NarrowWide<Depth, Swap> : NarrowVector<Depth, Swap>)(s, d, pixels, 0, 0, 1,
                                                                RepackPixels<Pixel32, Dst, Swap>);
}
template <int Depth, bool Swap, bool Wide>
void NarrowBlock(HugeAddress source, HugeAddress destination, uint32_t count, uint32_t sourcePitch,
                 uint32_t destinationPitch, uint32_t rows) {
    using Dst = std::conditional_t<Depth == 15, Pixel15, Pixel16>;
    const uint32_t pixels = count / 4;
    if (pixels == 0) return;
    RowBlock b;
    if (!ResolveRowBlock(source, destination, 4 * pixels, 2 * pixels, sourcePitch, destinationPitch, rows, b)) {
        for (uint32_t r = 0; r < rows; ++r) {
            NarrowRow<Depth, Swap, Wide>(source, destination, count);
            source = Advance(source, sourcePitch);
            destination = Advance(destination, destinationPitch);
        }
        return;
    }
    (Wide ? NarrowWide<Depth, Swap> : NarrowVector<Depth, Swap>)(b.source, b.destination, pixels, sourcePitch,
                                                                destinationPitch, rows,
                                                                RepackPixels<Pixel32, Dst, Swap>);
}

void Narrow32To15(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<15, false, false>(s, d, n); }
void Narrow32To15Swapped(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<15, true, false>(s, d, n); }
void Narrow32To16(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<16, false, false>(s, d, n); }
void Narrow32To16Swapped(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<16, true, false>(s, d, n); }
void Narrow32To15Wide(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<15, false, true>(s, d, n); }
void Narrow32To15SwappedWide(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<15, true, true>(s, d, n); }
void Narrow32To16Wide(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<16, false, true>(s, d, n); }
void Narrow32To16SwappedWide(HugeAddress s, HugeAddress d, uint32_t n) { NarrowRow<16, true, true>(s, d, n); }

void Narrow32To15Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<15, false, false>(s, d, n, sp, dp, rows);
}
void Narrow32To15SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<15, true, false>(s, d, n, sp, dp, rows);
}
void Narrow32To16Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<16, false, false>(s, d, n, sp, dp, rows);
}
void Narrow32To16SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<16, true, false>(s, d, n, sp, dp, rows);
}
void Narrow32To15BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<15, false, true>(s, d, n, sp, dp, rows);
}
void Narrow32To15SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp,
                                  uint32_t rows) {
    NarrowBlock<15, true, true>(s, d, n, sp, dp, rows);
}
void Narrow32To16BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    NarrowBlock<16, false, true>(s, d, n, sp, dp, rows);
}
void Narrow32To16SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp,
                                  uint32_t rows) {
    NarrowBlock<16, true, true>(s, d, n, sp, dp, rows);
}

// The byte-moving and palette forms, row and block, plain and wide.
void Exchange24(HugeAddress s, HugeAddress d, uint32_t n) { ExchangeRow<Pixel24>(s, d, n); }
void Exchange32(HugeAddress s, HugeAddress d, uint32_t n) { ExchangeRow<Pixel32>(s, d, n); }
void Widen24To32(HugeAddress s, HugeAddress d, uint32_t n) { RepackRow<Pixel24, Pixel32, false>(s, d, n); }
void Widen24To32Swapped(HugeAddress s, HugeAddress d, uint32_t n) { RepackRow<Pixel24, Pixel32, true>(s, d, n); }
void Pack32To24(HugeAddress s, HugeAddress d, uint32_t n) { RepackRow<Pixel32, Pixel24, false>(s, d, n); }
void Pack32To24Swapped(HugeAddress s, HugeAddress d, uint32_t n) { RepackRow<Pixel32, Pixel24, true>(s, d, n); }
void Palette8To24(HugeAddress s, HugeAddress d, uint32_t n) { ExpandPalette<8, 3>(s, d, n); }
void Palette8To32(HugeAddress s, HugeAddress d, uint32_t n) { ExpandPalette<8, 4>(s, d, n); }
void Exchange24Wide(HugeAddress s, HugeAddress d, uint32_t n) {
    ExchangeRow<Pixel24, kShuffledExchange<Pixel24>>(s, d, n);
}
void Exchange32Wide(HugeAddress s, HugeAddress d, uint32_t n) {
    ExchangeRow<Pixel32, kShuffledExchange<Pixel32>>(s, d, n);
}
void Widen24To32Wide(HugeAddress s, HugeAddress d, uint32_t n) {
    RepackRow<Pixel24, Pixel32, false, Fourth::Kept, kShuffledRepack<Pixel24, Pixel32, false>>(s, d, n);
}
void Widen24To32SwappedWide(HugeAddress s, HugeAddress d, uint32_t n) {
    RepackRow<Pixel24, Pixel32, true, Fourth::Kept, kShuffledRepack<Pixel24, Pixel32, true>>(s, d, n);
}
void Pack32To24Wide(HugeAddress s, HugeAddress d, uint32_t n) {
    RepackRow<Pixel32, Pixel24, false, Fourth::Kept, kShuffledRepack<Pixel32, Pixel24, false>>(s, d, n);
}
void Pack32To24SwappedWide(HugeAddress s, HugeAddress d, uint32_t n) {
    RepackRow<Pixel32, Pixel24, true, Fourth::Kept, kShuffledRepack<Pixel32, Pixel24, true>>(s, d, n);
}
void Palette8To24Wide(HugeAddress s, HugeAddress d, uint32_t n) { ExpandPalette<8, 3, ExpandPixelsWide<3>>(s, d, n); }
void Palette8To32Wide(HugeAddress s, HugeAddress d, uint32_t n) { ExpandPalette<8, 4, ExpandPixelsWide<4>>(s, d, n); }

void Exchange24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExchangeBlock<Pixel24>(s, d, n, sp, dp, rows);
}
void Exchange32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExchangeBlock<Pixel32>(s, d, n, sp, dp, rows);
}
void Widen24To32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel24, Pixel32, false>(s, d, n, sp, dp, rows);
}
void Widen24To32SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel24, Pixel32, true>(s, d, n, sp, dp, rows);
}
void Pack32To24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel32, Pixel24, false>(s, d, n, sp, dp, rows);
}
void Pack32To24SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel32, Pixel24, true>(s, d, n, sp, dp, rows);
}
void Palette8To24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExpandPaletteBlock<8, 3>(s, d, n, sp, dp, rows);
}
void Palette8To32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExpandPaletteBlock<8, 4>(s, d, n, sp, dp, rows);
}
void Exchange24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExchangeBlock<Pixel24, kShuffledExchange<Pixel24>>(s, d, n, sp, dp, rows);
}
void Exchange32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExchangeBlock<Pixel32, kShuffledExchange<Pixel32>>(s, d, n, sp, dp, rows);
}
void Widen24To32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel24, Pixel32, false, Fourth::Kept, kShuffledRepack<Pixel24, Pixel32, false>>(s, d, n, sp, dp,
                                                                                               rows);
}
void Widen24To32SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp,
                                 uint32_t rows) {
    RepackBlock<Pixel24, Pixel32, true, Fourth::Kept, kShuffledRepack<Pixel24, Pixel32, true>>(s, d, n, sp, dp,
                                                                                             rows);
}
void Pack32To24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    RepackBlock<Pixel32, Pixel24, false, Fourth::Kept, kShuffledRepack<Pixel32, Pixel24, false>>(s, d, n, sp, dp,
                                                                                               rows);
}
void Pack32To24SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp,
                                uint32_t rows) {
    RepackBlock<Pixel32, Pixel24, true, Fourth::Kept, kShuffledRepack<Pixel32, Pixel24, true>>(s, d, n, sp, dp,
                                                                                             rows);
}
void Palette8To24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExpandPaletteBlock<8, 3, ExpandPixelsWide<3>>(s, d, n, sp, dp, rows);
}
void Palette8To32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    ExpandPaletteBlock<8, 4, ExpandPixelsWide<4>>(s, d, n, sp, dp, rows);
}

constexpr RowConverterRoutineTable kPlainRowConverters = {
    .Narrow32To15 = Narrow32To15,
    .Narrow32To15Swapped = Narrow32To15Swapped,
    .Narrow32To16 = Narrow32To16,
    .Narrow32To16Swapped = Narrow32To16Swapped,
    .Exchange24 = Exchange24,
    .Exchange32 = Exchange32,
    .Widen24To32 = Widen24To32,
    .Widen24To32Swapped = Widen24To32Swapped,
    .Pack32To24 = Pack32To24,
    .Pack32To24Swapped = Pack32To24Swapped,
    .Palette8To24 = Palette8To24,
    .Palette8To32 = Palette8To32,
};
static_assert(EveryEntrySet(kPlainRowConverters));

// Every entry in its wide form: each gives the plain pixels.
constexpr RowConverterRoutineTable WithWideForms(RowConverterRoutineTable table) {
    table.Narrow32To15 = Narrow32To15Wide;
    table.Narrow32To15Swapped = Narrow32To15SwappedWide;
    table.Narrow32To16 = Narrow32To16Wide;
    table.Narrow32To16Swapped = Narrow32To16SwappedWide;
    table.Exchange24 = Exchange24Wide;
    table.Exchange32 = Exchange32Wide;
    table.Widen24To32 = Widen24To32Wide;
    table.Widen24To32Swapped = Widen24To32SwappedWide;
    table.Pack32To24 = Pack32To24Wide;
    table.Pack32To24Swapped = Pack32To24SwappedWide;
    table.Palette8To24 = Palette8To24Wide;
    // Palette8To32 keeps its plain form: eight gathered slots stored whole
    // ran 0.6 times the plain lookups (eight loads, then eight stores) on a
    // host whose gathers are slow, and below SDL2 at every size.
    return table;
}
constexpr RowConverterRoutineTable kWideRowConverters = WithWideForms(kPlainRowConverters);

// The block forms, the same way.
constexpr BlockConverterRoutineTable kPlainBlockConverters = {
    .Narrow32To15 = Narrow32To15Block,
    .Narrow32To15Swapped = Narrow32To15SwappedBlock,
    .Narrow32To16 = Narrow32To16Block,
    .Narrow32To16Swapped = Narrow32To16SwappedBlock,
    .Exchange24 = Exchange24Block,
    .Exchange32 = Exchange32Block,
    .Widen24To32 = Widen24To32Block,
    .Widen24To32Swapped = Widen24To32SwappedBlock,
    .Pack32To24 = Pack32To24Block,
    .Pack32To24Swapped = Pack32To24SwappedBlock,
    .Palette8To24 = Palette8To24Block,
    .Palette8To32 = Palette8To32Block,
};
static_assert(EveryEntrySet(kPlainBlockConverters));
constexpr BlockConverterRoutineTable WithWideForms(BlockConverterRoutineTable table) {
    table.Narrow32To15 = Narrow32To15BlockWide;
    table.Narrow32To15Swapped = Narrow32To15SwappedBlockWide;
    table.Narrow32To16 = Narrow32To16BlockWide;
    table.Narrow32To16Swapped = Narrow32To16SwappedBlockWide;
    table.Exchange24 = Exchange24BlockWide;
    table.Exchange32 = Exchange32BlockWide;
    table.Widen24To32 = Widen24To32BlockWide;
    table.Widen24To32Swapped = Widen24To32SwappedBlockWide;
    table.Pack32To24 = Pack32To24BlockWide;
    table.Pack32To24Swapped = Pack32To24SwappedBlockWide;
    table.Palette8To24 = Palette8To24BlockWide;
    return table;
}
constexpr BlockConverterRoutineTable kWideBlockConverters = WithWideForms(kPlainBlockConverters);

RowConverterRoutineTable RowConverterRoutines = kPlainRowConverters;
BlockConverterRoutineTable BlockConverterRoutines = kPlainBlockConverters;

void BindRowConverters(uint32_t) {
    const bool wide = simd::wide::HostHasWideVectors();
    RowConverterRoutines = wide ? kWideRowConverters : kPlainRowConverters;
    BlockConverterRoutines = wide ? kWideBlockConverters : kPlainBlockConverters;
}

namespace {

const ConverterPair* FindPair(int32_t sourceDepth, int32_t destinationDepth) {
    const int source = int(sourceDepth & 0xFFFF), destination = int(destinationDepth & 0xFFFF);
    for (const ConverterPair& pair : kConverterPairs)
        if (pair.source == source && pair.destination == destination) return &pair;
    return nullptr;
}

// The form falls back on the copy where the pair has neither a bound nor a
// fixed routine for these flags.
bool FallsBackOnCopy(const ConverterPair& pair, uint32_t flags) {
    const int form = FormIndex(flags);
    return !pair.bound[form].row && !pair.forms[form].row && pair.copyRow;
}

}  // namespace

ConverterForms ChooseConverterForms(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags) {
    const ConverterPair* pair = FindPair(sourceDepth, destinationDepth);
    if (!pair) return {};
    const int form = FormIndex(flags);
    if (const BoundForm bound = pair->bound[form]; bound.row)
        return {*bound.row, *bound.block, false};
    if (FallsBackOnCopy(*pair, flags)) return {RasterRoutines.CopyRow, RasterRoutines.CopyRect, true};
    return {pair->forms[form].row, pair->forms[form].block, false};
}

RowConverterChoice ChooseRowConverter(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags) {
    const ConverterForms forms = ChooseConverterForms(sourceDepth, destinationDepth, flags);
    return {forms.row, forms.copies};
}

RowConverter SelectRowConverter(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags) {
    return ChooseConverterForms(sourceDepth, destinationDepth, flags).row;
}

}  // namespace orbex
