/// \file
/// The library's built-in fill patterns.
#pragma once

#include <cstdint>

namespace orbex {

/// One built-in pattern: the nine bytes of a device's FillPattern (a solid
/// flag, 1 = solid and anything else patterned, then rows 0-7, one bit per
/// column; column k of a row is bit (8 - k mod 8) mod 8) and one byte of
/// filler, so entries sit ten bytes apart.
struct FillPatternEntry {
    uint8_t solid;    ///< 1 solid, anything else patterned
    uint8_t rows[8];  ///< rows 0-7, one bit per column
    uint8_t filler;   ///< not copied
};
static_assert(sizeof(FillPatternEntry) == 10);
inline constexpr int kFillPatternBytes = 9;  ///< what a device copies from &entry.solid

/// Entries of FillPatternTable.
inline constexpr int kFillPatternCount = 12;

/// 0 solid, 1 horizontal bands, 2 thin diagonal, 3 and 4 thick diagonals,
/// 5 interleaved diagonals, 6 grid, 7 diamonds, 8 checker of 2 x 1 cells,
/// 9 sparse dots, 10 dots, 11 empty.  A new device copies entry 0.
extern const FillPatternEntry FillPatternTable[kFillPatternCount];

}  // namespace orbex
