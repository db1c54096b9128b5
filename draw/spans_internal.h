// Helpers shared by the plain and the MMX forms of the span and row routines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "memory/memory.h"
#include "memory/row_block.h"
#include "pixel/pixel_traits.h"
#include "pixel/simd.h"

namespace orbex::spans {

// Both ends of a row, each resolved once for the row's whole length.
struct RowPointers {
    const uint8_t* source;
    uint8_t* destination;
    // The destination starts inside the source: a forward pass would read
    // bytes it has already written.
    bool DestinationInsideSource(uint32_t count) const {
        const auto s = reinterpret_cast<uintptr_t>(source);
        const auto d = reinterpret_cast<uintptr_t>(destination);
        return d > s && d - s < count;
    }
    bool Overlap(uint32_t count) const {
        const auto s = reinterpret_cast<uintptr_t>(source);
        const auto d = reinterpret_cast<uintptr_t>(destination);
        return (d >= s ? d - s : s - d) < count;
    }
};

// A combination whose destination starts inside its source runs from the
// last byte down, so every source byte is read before it is overwritten.
template <class Op>
inline void CombineBackward(const RowPointers& row, uint32_t count, Op op) {
    for (uint32_t i = count; i-- > 0;)
        row.destination[i] = uint8_t(op(row.destination[i], row.source[i]));
}

inline RowPointers ResolveRow(HugeAddress source, HugeAddress destination, uint32_t count) {
    return {HostPointer(source, count), HostPointer(destination, count)};
}

// Bytes of a span's whole pixels, and the host memory behind them.
struct PixelRun {
    uint8_t* p;
    uint32_t pixels;
};
template <class Px>
inline PixelRun ResolvePixels(HugeAddress destination, uint32_t count) {
    const uint32_t pixels = count / Px::kBytes;
    if (pixels == 0) return {nullptr, 0};
    return {HostPointer(destination, pixels * Px::kBytes), pixels};
}

// The 32-bit pattern a 16- or 32-bit value repeats in memory.
template <class Px>
constexpr uint32_t Repeat32(uint32_t value) {
    if constexpr (Px::kBytes == 2) return (value & 0xFFFF) * 0x10001u;
    else return value;
}

// The 4 bytes of a pattern seen from `phase` bytes into it.
inline uint32_t PatternFrom(uint32_t pattern, uint32_t phase) {
    const unsigned bits = 8 * (phase & 3);
    return bits ? pattern >> bits | pattern << (32 - bits) : pattern;
}

// From the size of a core's first-level cache on, the processor's string
// store (which writes whole lines without reading them first) fills as
// fast as the C library's fill in every block measured, and vector stores
// do not: they vary from block to block (614400 bytes, a 640 x 480 frame of
// 16 bits, filled at 1.44 x memset in one block and at 0.84 x in another).
// The C library takes the string store for byte fills past a few KB, not
// for wide characters.
constexpr uint32_t kStringStoreBytes = 32u << 10;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORBEX_STRING_STORE 1
// bytes / 8 words of a 4-byte pattern from p on (its phase at p is 0).
inline void StoreStringWords(uint8_t* p, uint32_t bytes, uint32_t pattern) {
    size_t words = bytes / 8;
    const uint64_t word = pattern | uint64_t(pattern) << 32;
    asm volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(word) : "memory");
}
#endif

// The entry of a fill starts a cache line, as the C library's own fills do:
// a short row runs a few dozen bytes of code from the entry on, and how
// many lines and fetch windows those span decides a cycle or two a call,
// which is a fifth of a short row's time.
#define ORBEX_FILL_ENTRY [[gnu::aligned(64)]]

// The 32-bit pattern a 8-, 16- or 32-bit value repeats in memory.
template <class Px>
constexpr uint32_t FillPattern(uint32_t value) {
    if constexpr (Px::kBytes == 1) return (value & 0xFF) * 0x01010101u;
    else return Repeat32<Px>(value);
}

// Fills of 1 to 7 bytes of whole 1-, 2- or 4-byte pixels: the pattern, in
// phase at p and so at every whole pixel after it, stored from each end
// with the two halves overlapping in the middle.
inline void FillUnder8(uint8_t* p, uint32_t bytes, uint32_t pattern) {
    if (bytes >= 4) {
        std::memcpy(p, &pattern, 4);
        std::memcpy(p + bytes - 4, &pattern, 4);
    } else if (bytes >= 2) {
        std::memcpy(p, &pattern, 2);
        std::memcpy(p + bytes - 2, &pattern, 2);
    } else {
        *p = uint8_t(pattern);
    }
}

// Rows of 0 to 15 bytes (whole pixels, the pattern in phase at p): two
// 8-byte stores from both ends from 8 bytes on, two 4- or 2-byte ones or
// one byte below.
template <class Px>
inline void FillUnder16(uint8_t* p, uint32_t bytes, uint32_t value) {
    const uint32_t pattern = FillPattern<Px>(value);
    if (bytes < 8) [[unlikely]] {
        if (bytes != 0) FillUnder8(p, bytes, pattern);
        return;
    }
    const uint64_t word = pattern | uint64_t(pattern) << 32;
    std::memcpy(p, &word, 8);
    std::memcpy(p + bytes - 8, &word, 8);
}

// A row that Resolve's fast path does not cover: the whole of Resolve
// (which faults outside the limit), then the row, off the fills' own path.
// A row of no bytes resolves nothing.  Not split into parts by GCC
// (noipa), so that the fast path passes the address on as it came.
#if defined(__GNUC__) && !defined(__clang__)
#define ORBEX_ARGUMENTS_WHOLE [[gnu::noipa]]
#else
#define ORBEX_ARGUMENTS_WHOLE
#endif
template <class Px, class Row>
[[gnu::noinline]] ORBEX_ARGUMENTS_WHOLE void FillRowSlowly(HugeAddress destination, uint32_t bytes, uint32_t value) {
    if (bytes != 0) Row{}(HostPointer(destination, bytes), bytes, value);
}

// The steps every 8-, 16- and 32-bit fill form starts with: the row's whole
// pixels, the limit check of exactly those bytes (one compare, then the
// host address in one add), then `Row` (a form's stores for rows of any
// length, a functor so that it can carry the form's target), whose most
// common lengths come first.  A short row runs straight through: no call
// that returns, so no register is saved on the way in.
template <class Px, class Row>
[[gnu::always_inline]] inline void FillRow(HugeAddress destination, uint32_t count, uint32_t value) {
    const uint32_t bytes = count - count % Px::kBytes;
    uint8_t* p;
    if (!machine::ResolveFast(destination.selector, destination.offset, bytes, p)) [[unlikely]]
        return FillRowSlowly<Px, Row>(destination, bytes, value);
    Row{}(p, bytes, value);
}

// A fill's value repeated over a vector: broadcast from the pixel itself,
// in the fewest steps.
template <class Px>
inline simd::Vec FillVector(uint32_t value) {
    if constexpr (Px::kBytes == 2) return simd::Splat16(uint16_t(value));
    else return simd::Splat32(FillPattern<Px>(value));
}

// Fills of 16 to 64 bytes: four 16-byte stores, two from each end, and no
// branch: under 32 bytes the inner two repeat the outer two.  Every store
// starts at a whole pixel, so in phase with v.  On short rows the fixed
// cost of a fill is what shows, and a predicted branch per size class
// would cost as much as the stores.
inline void FillEnds64(uint8_t* p, uint32_t bytes, simd::Vec v) {
    constexpr uint32_t k = simd::kVecBytes;
    const uint32_t inner = bytes > 2 * k ? k : 0;
    simd::Store(p, v);
    simd::Store(p + inner, v);
    simd::Store(p + bytes - k - inner, v);
    simd::Store(p + bytes - k, v);
}

// 64 to 128 bytes: four stores from each end, meeting or overlapping in
// the middle.
inline void FillEnds128(uint8_t* p, uint32_t bytes, simd::Vec v) {
    constexpr uint32_t k = simd::kVecBytes;
    for (uint32_t i = 0; i < 4 * k; i += k) {
        simd::Store(p + i, v);
        simd::Store(p + bytes - k - i, v);
    }
}

// A 16- or 32-bit value repeats every 4 bytes, which is what the C
// library's wide-character fill stores, in its fastest form for the host.
// It wants 4-byte aligned words, so the body starts at the first aligned
// byte with the pattern rotated to that phase; the unaligned head and the
// last partial word are covered by one unaligned word store at each end
// (same bytes, so the overlap does not show).  The fill is the last call,
// so a row costs little more than the library's fill itself.
inline void FillWords(uint8_t* p, uint32_t bytes, uint32_t pattern) {
    static_assert(sizeof(wchar_t) == 4, "the 4-byte wide-character fill");
    if (bytes < 8) {
        for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(pattern >> (8 * (i & 3)));
        return;
    }
    const uint32_t head = -reinterpret_cast<uintptr_t>(p) & 3;
    const uint32_t last = PatternFrom(pattern, bytes);  // the phase of bytes - 4 and - 8
#if defined(ORBEX_STRING_STORE)
    if (bytes >= kStringStoreBytes) {
        StoreStringWords(p, bytes, pattern);
        const uint64_t tail = last | uint64_t(last) << 32;  // the bytes past the last word
        std::memcpy(p + bytes - 8, &tail, 8);
        return;
    }
#endif
    std::memcpy(p, &pattern, 4);
    std::memcpy(p + bytes - 4, &last, 4);
    std::wmemset(reinterpret_cast<wchar_t*>(p + head), wchar_t(PatternFrom(pattern, head)),
                 (bytes - head) / 4);
}

// Rows past 128 bytes in the plain and 128-bit forms: the C library's
// fill, in the widest form the host has (past a few vectors its wider
// stores beat 16-byte ones).  Off the path of the short rows, which then
// need no saved registers.
template <class Px>
[[gnu::noinline]] void FillLongRow(uint8_t* p, uint32_t bytes, uint32_t value) {
    if constexpr (Px::kBytes == 1) std::memset(p, int(value & 0xFF), bytes);
    else FillWords(p, bytes, Repeat32<Px>(value));
}

// The rows of the plain and the 128-bit forms (the same bytes, in the same
// 16-byte steps): 16 to 64 bytes in four vectors and no branch (told from
// the rest by one compare: below 16 the difference wraps round), shorter
// rows in words, 65 to 128 in eight vectors, longer rows in the C
// library's fill.
template <class Px>
struct VectorFillRow {
    void operator()(uint8_t* p, uint32_t bytes, uint32_t value) const {
        constexpr uint32_t k = simd::kVecBytes;
        if (bytes - k <= 3 * k) [[likely]] return FillEnds64(p, bytes, FillVector<Px>(value));
        if (bytes < k) return FillUnder16<Px>(p, bytes, value);
        if (bytes > 8 * k) return FillLongRow<Px>(p, bytes, value);
        FillEnds128(p, bytes, FillVector<Px>(value));
    }
};

// Both ends of a block of rows, each resolved once over the block's whole
// extent, so that a copy of many short rows pays for two checks instead of
// two a row.  Only for blocks whose pitches step forwards and whose ends do
// not overlap (where the order of the rows shows in the result).
struct BlockPointers {
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    bool oneRun = false;  // rows without gaps on both sides: one run of bytes
};

inline bool ResolveBlock(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                         uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows,
                         BlockPointers& out) {
    if (sourcePitch > 0x7FFFFFFF || destinationPitch > 0x7FFFFFFF) return false;
    RowBlock block;
    if (!ResolveRowBlock(source, destination, rowBytes, rowBytes, sourcePitch, destinationPitch, rows,
                                block))
        return false;
    out = {block.source, block.destination, sourcePitch == rowBytes && destinationPitch == rowBytes};
    return true;
}

// Copies a resolved block: one copy for one run, else `row` a row.
template <class RowCopy>
inline void CopyBlock(const BlockPointers& b, uint32_t rowBytes, uint32_t sourcePitch,
                      uint32_t destinationPitch, uint32_t rows, RowCopy row) {
    if (b.oneRun) {
        std::memcpy(b.destination, b.source, size_t(rowBytes) * rows);
        return;
    }
    const uint8_t* s = b.source;
    uint8_t* d = b.destination;
    for (uint32_t y = 0; y < rows; ++y, s += sourcePitch, d += destinationPitch) row(s, d, rowBytes);
}

inline constexpr uint32_t RotateLeft8(uint32_t bits, unsigned by) {
    by &= 7;
    bits &= 0xFF;
    return (bits << by | bits >> ((8 - by) & 7)) & 0xFF;
}

// The pattern a span starts with: the row rotated by the first column.
inline constexpr uint32_t StartPattern(uint16_t phase, uint16_t patternRow) {
    return RotateLeft8(patternRow, phase);
}

}  // namespace orbex::spans
