// MMX forms of the span and row routines, written over the vector
// operations of pixel/simd.h.  Each moves 128 bits per step: a short
// scalar or overlapping head, an aligned body, and a tail done in a 16-byte
// scratch copy so it obeys exactly the same rules as the body.
//
// Copies and fills give the same bytes however they are stored, and past a
// few hundred bytes the C library's own copy and fill (in the widest form
// the host has, picked once by the library itself) beat 16-byte steps, so
// long runs go there.
#include <cstring>

#include "draw/spans.h"
#include "draw/spans_internal.h"
#include "pixel/simd.h"

namespace orbex {

using pixel::Pixel16;
using pixel::Pixel32;
using simd::kVecBytes;
using simd::Vec;

namespace {

// --- Rows ------------------------------------------------------------------

// Copies n >= 16 bytes between rows that do not overlap.  The first and
// last vectors are stored unaligned and may overlap the body, which runs on
// aligned destination (AlignSource: source) addresses.
template <bool AlignSource>
void CopyVectors(const uint8_t* s, uint8_t* d, uint32_t n) {
    simd::Store(d, simd::Load(s));
    uint32_t i = simd::BytesToAlignment(AlignSource ? s : d);
    auto step = [&](uint32_t at) {
        if constexpr (AlignSource) simd::Store(d + at, simd::LoadAligned(s + at));
        else simd::StoreAligned(d + at, simd::Load(s + at));
    };
    for (; i + 4 * kVecBytes <= n; i += 4 * kVecBytes) {
        step(i);
        step(i + kVecBytes);
        step(i + 2 * kVecBytes);
        step(i + 3 * kVecBytes);
    }
    for (; i + kVecBytes <= n; i += kVecBytes) step(i);
    simd::Store(d + n - kVecBytes, simd::Load(s + n - kVecBytes));
}

// From here on the C library's copy and fill are faster.
constexpr uint32_t kLibraryBytes = 256;

template <bool AlignSource>
void CopyRowVector(HugeAddress source, HugeAddress destination, uint32_t count) {
    if (count == 0) return;
    const spans::RowPointers row = spans::ResolveRow(source, destination, count);
    if (count < kVecBytes || count >= kLibraryBytes || row.Overlap(count))
        std::memmove(row.destination, row.source, count);
    else
        CopyVectors<AlignSource>(row.source, row.destination, count);
}

template <class VecOp, class ByteOp>
void CombineRowVector(HugeAddress source, HugeAddress destination, uint32_t count, VecOp vop,
                      ByteOp bop) {
    if (count == 0) return;
    const spans::RowPointers row = spans::ResolveRow(source, destination, count);
    if (row.DestinationInsideSource(count)) return spans::CombineBackward(row, count, bop);
    const uint8_t* s = row.source;
    uint8_t* d = row.destination;
    uint32_t i = 0;
    if (count >= 2 * kVecBytes)
        for (const uint32_t head = simd::BytesToAlignment(d); i < head; ++i) d[i] = bop(d[i], s[i]);
    for (; i + kVecBytes <= count; i += kVecBytes)
        simd::Store(d + i, vop(simd::Load(d + i), simd::Load(s + i)));
    for (; i < count; ++i) d[i] = bop(d[i], s[i]);
}

// --- Spans -----------------------------------------------------------------

using spans::Repeat32;

// Runs op over the n < 16 bytes at p through a scratch vector.
template <class Op>
void VectorTail(uint8_t* p, uint32_t n, Op op) {
    if (n == 0) return;
    uint8_t scratch[kVecBytes] = {};
    std::memcpy(scratch, p, n);
    simd::Store(scratch, op(simd::Load(scratch)));
    std::memcpy(p, scratch, n);
}

// Every vector of the span gets op; 16 bytes are whole pixels of 2 or 4 bytes.
template <class Px, class Op>
void EachVector(HugeAddress destination, uint32_t count, Op op) {
    auto [p, pixels] = spans::ResolvePixels<Px>(destination, count);
    const uint32_t bytes = pixels * Px::kBytes;
    uint32_t i = 0;
    for (; i + kVecBytes <= bytes; i += kVecBytes) simd::Store(p + i, op(simd::Load(p + i)));
    VectorTail(p + i, bytes - i, op);
}

// Pattern spans of 32-bit pixels, two vectors (eight pixels, one turn of
// the pattern) per step.  Pixel i is changed when bit (1 - i) mod 8 of the
// start pattern is set: the pairwise bit order of these forms.  Combining an
// unmarked pixel with 0 leaves it as it was, so the masks go into the value.
template <class Combine>
void EachMarkedVector(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow, Combine combine) {
    auto [p, pixels] = spans::ResolvePixels<Pixel32>(destination, count);
    if (pixels == 0) return;
    const uint32_t pattern = spans::StartPattern(phase, patternRow);
    uint32_t lane[8];
    for (uint32_t i = 0; i < 8; ++i) lane[i] = (pattern >> ((1 - i) & 7) & 1) ? value : 0;
    const Vec half[2] = {simd::Make32(lane[0], lane[1], lane[2], lane[3]),
                         simd::Make32(lane[4], lane[5], lane[6], lane[7])};
    const uint32_t bytes = pixels * 4;
    uint32_t i = 0;
    for (; i + kVecBytes <= bytes; i += kVecBytes) {
        const Vec v = half[(i / kVecBytes) & 1];
        simd::Store(p + i, combine(simd::Load(p + i), v));
    }
    const Vec v = half[(i / kVecBytes) & 1];
    VectorTail(p + i, bytes - i, [&](Vec x) { return combine(x, v); });
}

inline auto XorWith(Vec v) {
    return [v](Vec x) { return simd::Xor(x, v); };
}
inline auto AddWith(Vec v) {
    return [v](Vec x) { return simd::AddSaturate8(x, v); };
}
inline auto SubWith(Vec v) {
    return [v](Vec x) { return simd::SubSaturate8(x, v); };
}

struct XorOp {
    Vec operator()(Vec a, Vec b) const { return simd::Xor(a, b); }
    uint8_t operator()(uint8_t a, uint8_t b) const { return a ^ b; }
};
struct AndOp {
    Vec operator()(Vec a, Vec b) const { return simd::And(a, b); }
    uint8_t operator()(uint8_t a, uint8_t b) const { return a & b; }
};
struct OrOp {
    Vec operator()(Vec a, Vec b) const { return simd::Or(a, b); }
    uint8_t operator()(uint8_t a, uint8_t b) const { return a | b; }
};
struct AddOp {
    Vec operator()(Vec a, Vec b) const { return simd::AddSaturate8(a, b); }
};
struct SubOp {
    Vec operator()(Vec a, Vec b) const { return simd::SubSaturate8(a, b); }
};

}  // namespace

void CopyRowMmx(HugeAddress s, HugeAddress d, uint32_t n) { CopyRowVector<false>(s, d, n); }
void CopyRowSourceAlignedMmx(HugeAddress s, HugeAddress d, uint32_t n) {
    CopyRowVector<true>(s, d, n);
}

void CopyRectMmx(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                 uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows) {
    spans::BlockPointers block;
    if (spans::ResolveBlock(source, destination, rowBytes, sourcePitch, destinationPitch, rows, block))
        return spans::CopyBlock(block, rowBytes, sourcePitch, destinationPitch, rows,
                                [](const uint8_t* s, uint8_t* d, uint32_t n) {
                                    if (n < kVecBytes || n >= kLibraryBytes) std::memcpy(d, s, n);
                                    else CopyVectors<false>(s, d, n);
                                });
    for (uint32_t y = 0; y < rows; ++y) {
        CopyRowVector<false>(source, destination, rowBytes);
        source = Advance(source, sourcePitch);
        destination = Advance(destination, destinationPitch);
    }
}

void XorRowMmx(HugeAddress s, HugeAddress d, uint32_t n) { CombineRowVector(s, d, n, XorOp{}, XorOp{}); }
void AndRowMmx(HugeAddress s, HugeAddress d, uint32_t n) { CombineRowVector(s, d, n, AndOp{}, AndOp{}); }
void OrRowMmx(HugeAddress s, HugeAddress d, uint32_t n) { CombineRowVector(s, d, n, OrOp{}, OrOp{}); }

// The same stores as the plain fills: 16-byte steps are what both forms
// take (the plain form's result allows them).
ORBEX_FILL_ENTRY void FillSpan16Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    spans::FillRow<Pixel16, spans::VectorFillRow<Pixel16>>(d, n, v);
}
ORBEX_FILL_ENTRY void FillSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    spans::FillRow<Pixel32, spans::VectorFillRow<Pixel32>>(d, n, v);
}

void XorSpan16Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    EachVector<Pixel16>(d, n, XorWith(simd::Splat32(Repeat32<Pixel16>(v))));
}
void XorSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    EachVector<Pixel32>(d, n, XorWith(simd::Splat32(v)));
}
void AddSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    EachVector<Pixel32>(d, n, AddWith(simd::Splat32(v)));
}
void SubSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v) {
    EachVector<Pixel32>(d, n, SubWith(simd::Splat32(v)));
}

void PatternXorSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
    EachMarkedVector(d, n, v, phase, row, XorOp{});
}
void PatternAddSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
    EachMarkedVector(d, n, v, phase, row, AddOp{});
}
void PatternSubSpan32Mmx(HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
    EachMarkedVector(d, n, v, phase, row, SubOp{});
}

}  // namespace orbex
