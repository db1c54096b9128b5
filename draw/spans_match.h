// Match spans: how many pixels of a row, read forwards from a pixel or
// backwards from just before it, do (or do not) hold one value.  The flood
// fill measures the runs of its region with them.
//
// Names: direction, then depth in bytes-per-pixel terms (8, 16, 24, 32
// bits), then form.  Values compare all bits of the stored pixel (a 15-bit
// pixel's top bit included); a 24-bit value uses its low three bytes.
#pragma once

#include <cstdint>

namespace orbex {

// Pixels from `pixels` on (forwards) or from the one before `pixels` down
// (backwards), at most `count`, for which (pixel == value) == equal.
using MatchRoutine = uint32_t (*)(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);

// The same count, read at `from`, with `fill` (a stored pixel, its low
// bytes) written over each pixel counted at the same place of `to`: the
// read and the write window of one row.  A solid flood whose colour leaves
// the region fills each run as it measures it, while the row is still in
// the cache, instead of reading it once to measure and again to fill.
using MatchFillRoutine = uint32_t (*)(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value,
                                      bool equal, uint32_t fill);

struct MatchRoutineTable {
    MatchRoutine MatchForward8;
    MatchRoutine MatchForward16;
    MatchRoutine MatchForward24;
    MatchRoutine MatchForward32;
    MatchRoutine MatchBackward8;
    MatchRoutine MatchBackward16;
    MatchRoutine MatchBackward24;
    MatchRoutine MatchBackward32;
    MatchFillRoutine MatchFillForward8;
    MatchFillRoutine MatchFillForward16;
    MatchFillRoutine MatchFillForward24;
    MatchFillRoutine MatchFillForward32;
    MatchFillRoutine MatchFillBackward8;
    MatchFillRoutine MatchFillBackward16;
    MatchFillRoutine MatchFillBackward24;
    MatchFillRoutine MatchFillBackward32;
};
static_assert(sizeof(MatchRoutineTable) == 16 * sizeof(void*));

extern MatchRoutineTable MatchRoutines;

// The two routines of one pixel size, as bound at start-up.
struct MatchRoutineSet {
    MatchRoutine forward;
    MatchRoutine backward;
    MatchFillRoutine fillForward;
    MatchFillRoutine fillBackward;
};
MatchRoutineSet MatchRoutinesFor(uint32_t bytesPerPixel);

// The listener: bit 0 of `features` binds the MMX forms (16 bytes a step)
// of the 8-, 16- and 32-bit entries; the 24-bit ones have none.
void BindMatchRoutines(uint32_t features);

// Plain forms, one pixel a step.
uint32_t MatchForward8(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward16(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward24(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward32(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward8(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward16(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward24(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward32(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchFillForward8(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                           uint32_t fill);
uint32_t MatchFillForward16(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                            uint32_t fill);
uint32_t MatchFillForward24(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                            uint32_t fill);
uint32_t MatchFillForward32(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                            uint32_t fill);
uint32_t MatchFillBackward8(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                            uint32_t fill);
uint32_t MatchFillBackward16(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                             uint32_t fill);
uint32_t MatchFillBackward24(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                             uint32_t fill);
uint32_t MatchFillBackward32(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                             uint32_t fill);

// MMX forms: whole vectors while every lane agrees, then one pixel a step.
uint32_t MatchForward8Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward16Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward32Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward8Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward16Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward32Mmx(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchFillForward8Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                              uint32_t fill);
uint32_t MatchFillForward16Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                               uint32_t fill);
uint32_t MatchFillForward32Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                               uint32_t fill);
uint32_t MatchFillBackward8Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                               uint32_t fill);
uint32_t MatchFillBackward16Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                uint32_t fill);
uint32_t MatchFillBackward32Mmx(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                uint32_t fill);

// Wide forms: 128 bytes a test while every lane agrees, then the MMX form;
// bound over the MMX forms on hosts with 256-bit vectors (pixel/simd_wide.h).
// Where the build has none they are the MMX forms.
uint32_t MatchForward8MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward16MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchForward32MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward8MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward16MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchBackward32MmxWide(const uint8_t* pixels, uint32_t count, uint32_t value, bool equal);
uint32_t MatchFillForward8MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                  uint32_t fill);
uint32_t MatchFillForward16MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                   uint32_t fill);
uint32_t MatchFillForward32MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                   uint32_t fill);
uint32_t MatchFillBackward8MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                   uint32_t fill);
uint32_t MatchFillBackward16MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                    uint32_t fill);
uint32_t MatchFillBackward32MmxWide(const uint8_t* from, uint8_t* to, uint32_t count, uint32_t value, bool equal,
                                    uint32_t fill);

}  // namespace orbex
