// Plain forms of the span and row routines: scalar code that moves whole
// machine words where the result allows it (short fills store 16-byte
// vectors: the same bytes).
#include <algorithm>
#include <cstring>

#include "draw/spans.h"
#include "draw/spans_internal.h"
#include "pixel/channel_ops.h"
#include "pixel/simd.h"

namespace orbex {

using pixel::Pixel8;
using pixel::Pixel15;
using pixel::Pixel16;
using pixel::Pixel24;
using pixel::Pixel32;
using pixel::AddSaturate;
using spans::ResolvePixels;
using pixel::SubSaturate;

namespace {

// --- Span families, one template each ------------------------------------

template <class Px, class Op>
void EachPixel(HugeAddress destination, uint32_t count, Op op) {
    // The loop runs on the pixel count that ResolvePixels returns, not on count itself. Each pixel
    // is loaded, passed through op and stored before the next one is read.
    auto [p, pixels] = ResolvePixels<Px>(destination, count);
    for (uint32_t i = 0; i < pixels; ++i, p += Px::kBytes) Px::Store(p, op(Px::Load(p)));
}

// Applies op only where the pattern has a set bit. StartPattern combines the phase and the pattern
// row into the starting bits; the low bit then decides the current pixel.
template <class Px, class Op>
void EachMarkedPixel(HugeAddress destination, uint32_t count, uint16_t phase,
                     uint16_t patternRow, Op op) {
    auto [p, pixels] = ResolvePixels<Px>(destination, count);
    uint32_t pattern = spans::StartPattern(phase, patternRow);
    for (uint32_t i = 0; i < pixels; ++i, p += Px::kBytes) {
        if (pattern & 1) Px::Store(p, op(Px::Load(p)));
        // The pattern turns for skipped pixels too, otherwise it would fall out of step with the
        // columns after the first clear bit.
        pattern = spans::RotateLeft8(pattern, 1);
    }
}

// 24 bytes hold a whole number of pixels of every depth (12, 8 or 6), so a
// fill stores one pre-built 24-byte block per step and the last few pixels
// singly.
template <class Px>
void FillBlocks(uint8_t* p, uint32_t bytes, uint32_t value) {
    constexpr uint32_t kBlock = 24;
    // The block must end on a pixel boundary, or every block after the first would start in the
    // middle of a pixel.
    static_assert(kBlock % Px::kBytes == 0);
    uint8_t block[kBlock];
    for (uint32_t i = 0; i < kBlock; i += Px::kBytes) Px::Store(block + i, value);
    for (; bytes >= kBlock; bytes -= kBlock, p += kBlock) std::memcpy(p, block, kBlock);
    // The tail is shorter than a block and can be copied from its start, because each block begins
    // with a whole pixel. With 51 bytes of 3-byte pixels, two blocks take 48 and this copies the
    // last 3, one pixel. Bytes must be a multiple of the pixel size; zero copies nothing.
    std::memcpy(p, block, bytes);
}

template <class Px>
void Fill(HugeAddress destination, uint32_t count, uint32_t value) {
    if constexpr (Px::kBytes == 3) {
        // For 3-byte pixels count is in bytes, and a trailing part of a pixel is dropped: 50
        // becomes 48, which is 16 pixels. A count below 3 gives 0, and then the address is not
        // resolved at all.
        const uint32_t bytes = count - count % 3;
        if (bytes > 0) FillBlocks<Px>(HostPointer(destination, bytes), bytes, value);
    } else {
        spans::FillRow<Px, spans::VectorFillRow<Px>>(destination, count, value);
    }
}

template <class Px>
auto Adder(uint32_t value) {
    // The value is captured by copy because the lambda outlives this call; a reference to the
    // parameter would dangle.
    return [value](uint32_t pixel) { return AddSaturate<Px>(pixel, value); };
}
template <class Px>
auto Subtracter(uint32_t value) {
    return [value](uint32_t pixel) { return SubSaturate<Px>(pixel, value); };
}
// Palette indices as one channel of 8 bits.
inline auto IndexAdder(uint32_t value) {
    // Only the low byte of value counts, and the sum stops at 255: 200 + 100 gives 255, not 44.
    return [value](uint32_t pixel) { return std::min<uint32_t>(pixel + (value & 0xFF), 0xFF); };
}
inline auto IndexSubtracter(uint32_t value) {
    // Compared before subtracting, since the unsigned difference would wrap below zero: 50 - 80
    // gives 0. Equal values also give 0.
    return [value](uint32_t pixel) { return pixel > (value & 0xFF) ? pixel - (value & 0xFF) : 0u; };
}
// Uses value whole, unlike the index adder and subtracter, so the 8-bit callers mask it to a byte
// themselves.
inline auto Xorer(uint32_t value) {
    return [value](uint32_t pixel) { return pixel ^ value; };
}
// Ignores the old pixel, which lets a plain fill go through the same marked-pixel loop as the
// operations that combine.
inline auto Storer(uint32_t value) {
    return [value](uint32_t) { return value; };
}

// --- Row families ----------------------------------------------------------

// destination[i] = Op(destination[i], source[i]), eight bytes per step.
template <class Op>
void CombineRow(HugeAddress source, HugeAddress destination, uint32_t count, Op op) {
    if (count == 0) return;
    const spans::RowPointers row = spans::ResolveRow(source, destination, count);
    const uint8_t* s = row.source;
    uint8_t* d = row.destination;
    // When the destination starts inside the source, a forward pass would store over source bytes
    // it has still to read.
    if (row.DestinationInsideSource(count)) return spans::CombineBackward(row, count, op);
    uint32_t i = 0;
    // A count of 21 takes two steps for 16 bytes and leaves five for the single-byte loop.
    for (; i + 8 <= count; i += 8) {
        // Both words are loaded before the store, so a destination slightly below the source still
        // combines with unchanged source bytes.
        const uint64_t x = pixel::LoadAs<uint64_t>(d + i), y = pixel::LoadAs<uint64_t>(s + i);
        pixel::StoreAs<uint64_t>(d + i, op(x, y));
    }
    for (; i < count; ++i) d[i] = uint8_t(op(d[i], s[i]));
}

// These operators work on each bit alone, with no carry between bytes, so one 64-bit step equals
// eight byte steps. An operator with carries, such as addition, could not be used in CombineRow
// this way. The template serves both widths.
struct XorOp {
    template <class T> T operator()(T a, T b) const { return a ^ b; }
};
struct AndOp {
    template <class T> T operator()(T a, T b) const { return a & b; }
};
struct OrOp {
    template <class T> T operator()(T a, T b) const { return a | b; }
};

// The C library's move is the best scalar copy there is; it also settles
// overlapping rows as if the source had been read first.
void Move(HugeAddress source, HugeAddress destination, uint32_t count) {
    // An empty row returns before its addresses are resolved.
    if (count == 0) return;
    const spans::RowPointers row = spans::ResolveRow(source, destination, count);
    std::memmove(row.destination, row.source, count);
}

}  // namespace

// --- Rows ------------------------------------------------------------------

void CopyRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    Move(source, destination, count);
}
// memmove accepts any alignment, so this entry needs nothing different from CopyRow.
void CopyRowSourceAligned(HugeAddress source, HugeAddress destination, uint32_t count) {
    Move(source, destination, count);
}
void MoveBytes(HugeAddress source, HugeAddress destination, uint32_t count) {
    Move(source, destination, count);
}

void CopyRect(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
              uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    spans::BlockPointers block;
    // The block path copies with memcpy, which is defined only for ranges that do not overlap, so
    // it depends on ResolveBlock accepting only blocks that suit it. Otherwise the loop below
    // resolves and moves each row separately.
    if (spans::ResolveBlock(source, destination, rowBytes, sourcePitch, destinationPitch, rows, block))
        return spans::CopyBlock(block, rowBytes, sourcePitch, destinationPitch, rows,
                                [](const uint8_t* s, uint8_t* d, uint32_t n) { std::memcpy(d, s, n); });
    for (uint32_t y = 0; y < rows; ++y) {
        // Move settles overlap within one row only. Rows go first to last, so a row sees whatever
        // earlier rows have already written to its source.
        Move(source, destination, rowBytes);
        source = Advance(source, sourcePitch);
        destination = Advance(destination, destinationPitch);
    }
}

void XorRow(HugeAddress s, HugeAddress d, uint32_t count) { CombineRow(s, d, count, XorOp{}); }
void AndRow(HugeAddress s, HugeAddress d, uint32_t count) { CombineRow(s, d, count, AndOp{}); }
void OrRow(HugeAddress s, HugeAddress d, uint32_t count) { CombineRow(s, d, count, OrOp{}); }

// --- Fills -----------------------------------------------------------------

ORBEX_FILL_ENTRY void FillSpan8(HugeAddress d, uint32_t count, uint32_t value) { Fill<Pixel8>(d, count, value); }
ORBEX_FILL_ENTRY void FillSpan16(HugeAddress d, uint32_t count, uint32_t value) { Fill<Pixel16>(d, count, value); }
// Here count is in bytes, as Fill treats it for 3-byte pixels.
ORBEX_FILL_ENTRY void FillSpan24(HugeAddress d, uint32_t count, uint32_t value) { Fill<Pixel24>(d, count, value); }
ORBEX_FILL_ENTRY void FillSpan32(HugeAddress d, uint32_t count, uint32_t value) { Fill<Pixel32>(d, count, value); }

// --- Exclusive-or, add, subtract -------------------------------------------

void XorSpan8(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel8>(d, n, Xorer(v & 0xFF)); }
void AddSpan8(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel8>(d, n, IndexAdder(v)); }
void SubSpan8(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel8>(d, n, IndexSubtracter(v)); }
void XorSpan16(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel16>(d, n, Xorer(v)); }
void XorSpan24(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel24>(d, n, Xorer(v)); }
void XorSpan32(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel32>(d, n, Xorer(v)); }
// Saturation depends on where the channels divide, so 15-bit and 16-bit pixels need separate
// forms; exclusive-or works on the whole pixel and has one 16-bit form.
void AddSpan15(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel15>(d, n, Adder<Pixel15>(v)); }
void AddSpan16(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel16>(d, n, Adder<Pixel16>(v)); }
void AddSpan24(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel24>(d, n, Adder<Pixel24>(v)); }
void AddSpan32(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel32>(d, n, Adder<Pixel32>(v)); }
void SubSpan15(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel15>(d, n, Subtracter<Pixel15>(v)); }
void SubSpan16(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel16>(d, n, Subtracter<Pixel16>(v)); }
void SubSpan24(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel24>(d, n, Subtracter<Pixel24>(v)); }
void SubSpan32(HugeAddress d, uint32_t n, uint32_t v) { EachPixel<Pixel32>(d, n, Subtracter<Pixel32>(v)); }

// --- Pattern spans ---------------------------------------------------------

#define ORBEX_PATTERN_SPAN(name, Px, op)                                                 \
    void name(HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {     \
        EachMarkedPixel<Px>(d, n, phase, row, op);                                       \
    }
// The op argument is expanded inside the generated function, so v there is that function's own
// parameter. The operation is built once per call, before the pixel loop.
ORBEX_PATTERN_SPAN(PatternFillSpan8, Pixel8, Storer(v))
ORBEX_PATTERN_SPAN(PatternXorSpan8, Pixel8, Xorer(v & 0xFF))
ORBEX_PATTERN_SPAN(PatternAddSpan8, Pixel8, IndexAdder(v))
ORBEX_PATTERN_SPAN(PatternSubSpan8, Pixel8, IndexSubtracter(v))
ORBEX_PATTERN_SPAN(PatternFillSpan16, Pixel16, Storer(v))
ORBEX_PATTERN_SPAN(PatternFillSpan24, Pixel24, Storer(v))
ORBEX_PATTERN_SPAN(PatternFillSpan32, Pixel32, Storer(v))
ORBEX_PATTERN_SPAN(PatternXorSpan16, Pixel16, Xorer(v))
ORBEX_PATTERN_SPAN(PatternXorSpan24, Pixel24, Xorer(v))
ORBEX_PATTERN_SPAN(PatternXorSpan32, Pixel32, Xorer(v))
ORBEX_PATTERN_SPAN(PatternAddSpan15, Pixel15, Adder<Pixel15>(v))
ORBEX_PATTERN_SPAN(PatternAddSpan16, Pixel16, Adder<Pixel16>(v))
ORBEX_PATTERN_SPAN(PatternAddSpan24, Pixel24, Adder<Pixel24>(v))
ORBEX_PATTERN_SPAN(PatternAddSpan32, Pixel32, Adder<Pixel32>(v))
ORBEX_PATTERN_SPAN(PatternSubSpan15, Pixel15, Subtracter<Pixel15>(v))
ORBEX_PATTERN_SPAN(PatternSubSpan16, Pixel16, Subtracter<Pixel16>(v))
ORBEX_PATTERN_SPAN(PatternSubSpan24, Pixel24, Subtracter<Pixel24>(v))
ORBEX_PATTERN_SPAN(PatternSubSpan32, Pixel32, Subtracter<Pixel32>(v))
#undef ORBEX_PATTERN_SPAN

// --- Random spans ----------------------------------------------------------

namespace {

// Fills count elements with numbers from 0 to limit - 1, taken from the shared seed by a linear
// congruential step. A limit of 0 stores zeros. The result is cut to the element's width: with
// bytes and a limit of 300, 299 is stored as 43.
template <class Element>
void RandomSpan(HugeAddress destination, uint32_t count, uint32_t limit) {
    // An empty span leaves the shared seed as it was.
    if (count == 0) return;
    uint8_t* p = pixel::HostRun(destination, count, sizeof(Element));
    uint32_t seed = machine::RandomSeed();
    for (uint32_t i = 0; i < count; ++i, p += sizeof(Element)) {
        // The seed advances before it is used, wrapping modulo 2^32. Its high half, a fraction of
        // 65536, is then scaled by limit. From seed 1 the next is 134775814, whose high half is
        // 2056; with limit 100 that gives 205600 >> 16 = 3.
        seed = seed * 134775813u + 1u;
        // 64-bit product: a limit above 65536 must not wrap.
        pixel::StoreAs<Element>(p, Element((uint64_t(seed >> 16) * limit) >> 16));
    }
    // Written back once after the loop, so the next span continues the sequence instead of
    // repeating it.
    machine::RandomSeed() = seed;
}

}  // namespace

void RandomSpan8(HugeAddress d, uint32_t count, uint32_t limit) { RandomSpan<uint8_t>(d, count, limit); }
void RandomSpan16(HugeAddress d, uint32_t count, uint32_t limit) { RandomSpan<uint16_t>(d, count, limit); }

}  // namespace orbex
