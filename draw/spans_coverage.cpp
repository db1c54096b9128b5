// Plain form of the coverage span and its variant table.
#include "draw/spans_coverage.h"

#include "core/cpu_features.h"
#include "core/variant_table.h"

namespace orbex {
namespace {

constexpr CoverageRoutineTable kPlainCoverageRoutines = {.CoverageSpan = CoverageSpan};
static_assert(EveryEntrySet(kPlainCoverageRoutines));
constexpr CoverageRoutineTable kMmxCoverageRoutines = {.CoverageSpan = CoverageSpanMmx};

// 4095 * 255 + 2048 over 4096 gives 255, which the cap lowers to 254; 8 gives 4088 / 4096, so 0.
static_assert(CoverageStrength(kCoverageSpanFull) == kCoverageWhole && CoverageStrength(4095) == 254 &&
              CoverageStrength(2048) == 128 && CoverageStrength(8) == 0);

}  // namespace

void CoverageSpan(int32_t* cells, int32_t* steps, uint32_t count, uint8_t* strength) {
    // Always starts at 0: CoverageSpanMmx hands its carry over inside the first step.
    int32_t running = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Added before use, so a step already counts in its own column.
        running += steps[i];
        strength[i] = CoverageStrength(cells[i] + running);
        cells[i] = steps[i] = 0;
    }
}

// Usable before any binding, through the plain form.
CoverageRoutineTable CoverageRoutines = kPlainCoverageRoutines;

void BindCoverageRoutines(uint32_t features) {
    // A later call without the bit goes back to the plain form.
    CoverageRoutines = (features & kCpuMmx) ? kMmxCoverageRoutines : kPlainCoverageRoutines;
}

}  // namespace orbex
