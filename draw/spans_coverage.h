// Coverage spans: the smoothed fills' per-pixel coverage turned into
// blend strengths.  A row's coverage is kept as two arrays of 32-bit
// values, partial coverage per column and steps of whole-pixel coverage
// (+ at an interval's first whole pixel, - past its last); the span sums
// the steps from 0 at its first column, adds the partial part, clears both
// arrays and stores one byte per column: 255 for a pixel covered whole
// (coverage kCoverageSpanFull), otherwise the coverage scaled to 0 ... 254
// and rounded to the nearest.
#pragma once

#include <cstdint>

namespace orbex {

inline constexpr int32_t kCoverageSpanFull = 4096;  // 16 sample lines of 256
inline constexpr uint8_t kCoverageWhole = 255;

using CoverageRoutine = void (*)(int32_t* cells, int32_t* steps, uint32_t count, uint8_t* strength);

struct CoverageRoutineTable {
    CoverageRoutine CoverageSpan;
};

extern CoverageRoutineTable CoverageRoutines;

// The listener: bit 0 of `features` binds the MMX form (eight columns a
// step); both forms store the same bytes.
void BindCoverageRoutines(uint32_t features);

void CoverageSpan(int32_t* cells, int32_t* steps, uint32_t count, uint8_t* strength);
void CoverageSpanMmx(int32_t* cells, int32_t* steps, uint32_t count, uint8_t* strength);

// One column of either form, from its total coverage (0 ... full).
constexpr uint8_t CoverageStrength(int32_t coverage) {
    if (coverage >= kCoverageSpanFull) return kCoverageWhole;
    const int32_t scaled = (coverage * 255 + kCoverageSpanFull / 2) / kCoverageSpanFull;
    return uint8_t(scaled > 254 ? 254 : scaled);
}

}  // namespace orbex
