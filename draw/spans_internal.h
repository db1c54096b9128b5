// Helpers shared by the plain and the MMX forms of the span and row routines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "memory/memory.h"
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

// Past the size of a core's second-level cache a fill is bound by the
// write-back of whole lines, and the processor's string store (which writes
// full lines without reading them first) beats vector stores; the C
// library takes it for byte fills of that size, not for wide characters.
constexpr uint32_t kStringStoreBytes = 1u << 20;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORBEX_STRING_STORE 1
// bytes / 8 words of a 4-byte pattern from p on (its phase at p is 0).
inline void StoreStringWords(uint8_t* p, uint32_t bytes, uint32_t pattern) {
    size_t words = bytes / 8;
    const uint64_t word = pattern | uint64_t(pattern) << 32;
    asm volatile("rep stosq" : "+D"(p), "+c"(words) : "a"(word) : "memory");
}
#endif

// Fills of fewer than 32 bytes of whole 2- or 4-byte pixels: the pattern,
// in phase at p and so at every whole pixel after it, stored from each end
// with the two halves overlapping in the middle.  No loop and no call: on
// short rows the fixed cost of a fill is what shows.
inline void FillUnder32(uint8_t* p, uint32_t bytes, uint32_t pattern) {
    const uint64_t word = pattern | uint64_t(pattern) << 32;
    if (bytes >= 16) {
        const simd::Vec v = simd::Splat32(pattern);
        simd::Store(p, v);
        simd::Store(p + bytes - 16, v);
    } else if (bytes >= 8) {
        std::memcpy(p, &word, 8);
        std::memcpy(p + bytes - 8, &word, 8);
    } else if (bytes >= 4) {
        std::memcpy(p, &pattern, 4);
        std::memcpy(p + bytes - 4, &pattern, 4);
    } else if (bytes >= 2) {
        std::memcpy(p, &pattern, 2);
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
    if (rows == 0 || rowBytes == 0 || sourcePitch > 0x7FFFFFFF || destinationPitch > 0x7FFFFFFF)
        return false;
    const uint64_t sourceExtent = uint64_t(rows - 1) * sourcePitch + rowBytes;
    const uint64_t destinationExtent = uint64_t(rows - 1) * destinationPitch + rowBytes;
    if (sourceExtent > UINT32_MAX || destinationExtent > UINT32_MAX) return false;
    const uint8_t* s = HostPointer(source, uint32_t(sourceExtent));
    uint8_t* d = HostPointer(destination, uint32_t(destinationExtent));
    const auto sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    if (sa < da + destinationExtent && da < sa + sourceExtent) return false;
    out = {s, d, sourcePitch == rowBytes && destinationPitch == rowBytes};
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
