// Helpers shared by the plain and the MMX forms of the span and row routines.
#pragma once

#include <algorithm>
#include <cstdint>

#include "memory/memory.h"
#include "pixel/pixel_traits.h"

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
