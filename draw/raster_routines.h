// The span and row routines, and the table through which the rest of the
// library reaches the variant chosen at start-up.
//
// Names carry operation, then depth, then form: FillSpan16, PatternAddSpan32,
// CopyRowMmx.  Span byte counts are whole runs of pixels; a remainder smaller
// than one pixel is ignored.
#pragma once

#include <cstdint>

#include "core/cpu_features.h"
#include "memory/memory.h"

namespace orbex {

using SpanRoutine = void (*)(HugeAddress destination, uint32_t count, uint32_t value);
using PatternSpanRoutine = void (*)(HugeAddress destination, uint32_t count, uint32_t value,
                                    uint16_t phase, uint16_t patternRow);
using RowRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t count);
using RectRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                             uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);

// The 23 entries in table order.
struct RasterRoutineTable {
    RowRoutine CopyRow;
    RowRoutine CopyRowSourceAligned;
    RectRoutine CopyRect;
    RowRoutine XorRow;
    RowRoutine AndRow;
    RowRoutine OrRow;
    RowRoutine MoveBytes;
    RowRoutine MoveBytes2;  // MoveBytes again: the eighth entry holds the same
                            // routine, so the later entries keep their places
    SpanRoutine AddSpan32;
    SpanRoutine SubSpan32;
    SpanRoutine XorSpan16;
    SpanRoutine XorSpan32;
    PatternSpanRoutine PatternAddSpan32;
    PatternSpanRoutine PatternSubSpan32;
    PatternSpanRoutine PatternXorSpan32;
    SpanRoutine FillSpan8;   // entries 16-19: the device constructor and other units
    SpanRoutine FillSpan16;
    SpanRoutine FillSpan24;
    SpanRoutine FillSpan32;
    SpanRoutine RunFillSpan8;  // entries 20-23: the run primitives
    SpanRoutine RunFillSpan16;
    SpanRoutine RunFillSpan24;
    SpanRoutine RunFillSpan32;
};
static_assert(sizeof(RasterRoutineTable) == 23 * sizeof(void*));

extern RasterRoutineTable RasterRoutines;

// The core's CpuFeatureListener for this table: bit 0 of `features` binds the
// MMX forms into the entries that have one, otherwise the plain forms.
void BindRasterRoutines(uint32_t features);

}  // namespace orbex
