// A block of rows resolved once: the whole-rectangle forms of the row
// converters, of the transfer rows and of the span copies check each side's
// extent against its selector's limit in one go and then run their rows on
// host pointers, instead of a call and two checked lookups a row.  Internal
// to the units above.
#pragma once

#include <cstdint>

#include "memory/memory.h"

namespace orbex {

// Host pointers to the first row of each side.
struct RowBlock {
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
};

// Resolves `rows` rows of `sourceRun` and `destinationRun` bytes whose
// starts lie the pitches apart.  False, and nothing resolved, where the
// block cannot run on pointers: no rows, an extent beyond 32 bits (the row
// forms then meet the limit where the rows do), or the two sides sharing
// bytes (where a row written before the next is read shows in the result).
// A block that does fit is checked against both limits here, so a rectangle
// past its block faults before anything is written.
inline bool ResolveRowBlock(HugeAddress source, HugeAddress destination, uint32_t sourceRun,
                            uint32_t destinationRun, uint32_t sourcePitch, uint32_t destinationPitch,
                            uint32_t rows, RowBlock& out) {
    if (rows == 0 || sourceRun == 0 || destinationRun == 0) return false;
    const uint64_t sourceExtent = uint64_t(rows - 1) * sourcePitch + sourceRun;
    const uint64_t destinationExtent = uint64_t(rows - 1) * destinationPitch + destinationRun;
    if (sourceExtent > UINT32_MAX || destinationExtent > UINT32_MAX) return false;
    const uint8_t* s = HostPointer(source, uint32_t(sourceExtent));
    uint8_t* d = HostPointer(destination, uint32_t(destinationExtent));
    const auto sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    if (sa < da + destinationExtent && da < sa + sourceExtent) return false;
    out = {s, d};
    return true;
}

}  // namespace orbex
