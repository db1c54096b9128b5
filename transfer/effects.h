/// \file
/// The effects unit: the row colour effects on 24- and 32-bit pixel memory
/// (defined in effects.cpp and effects_mmx.cpp; the unit's table and start
/// step in effects_startup.cpp).  The unit also binds the cross-fade of two
/// images, which transfer/cross_fade_images.h declares.
///
/// The row effects sit in EffectRoutines; the unit's CpuFeatureListener
/// binds the plain or the "MMX" form of each entry once, when the unit
/// starts.  Applications call the entries on image memory (the rows of an
/// Image); the library itself calls none of them.  They trust their
/// arguments, but every run they touch is resolved through HostPointer, so
/// a run outside its block is a machine fault.  A run that holds no whole
/// pixel changes nothing.  Names carry operation, depth, then form.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"
#include "memory/memory.h"

namespace orbex {

// --- row effects -------------------------------------------------------------------------

/// @{
/// Row, bytes (a run of bytes div 3 or bytes div 4 pixels), colour (bytes
/// blue, green, red, fourth).
using ColorRowRoutine = void (*)(HugeAddress row, uint32_t bytes, uint32_t colour);
/// Source, destination (may be the source), bytes, factor 0..255.
using ScaleRowRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t bytes,
                                 uint8_t factor);
/// In place; `bytes` is both the run and the distance to the row below.
using BlurRowRoutine = void (*)(HugeAddress row, uint32_t bytes);
/// @}

/// @{
/// Plain forms.
/// - AddColorRow: blue, green, red each min(c + colour byte, 255);
///   SubColorRow: max(c - colour byte, 0).  The fourth byte is left.
/// - ScaleRow: each colour byte floor(c * factor / 256); at 32 bits the
///   fourth byte becomes 0.
/// - BlurRow: left to right on runs of n >= 3 pixels (shorter runs are left
///   alone), the pixel below `bytes` further on, the left neighbour already
///   replaced: floor((2 * self + right + below) / 4) for the first pixel,
///   floor((left + self + right + below) / 4) inside, floor((2 * self + left + below) / 4)
///   for the last, per colour byte; at 32 bits the fourth byte becomes 0.
void AddColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow24(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void AddColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow32(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void BlurRow24(HugeAddress row, uint32_t bytes);
void BlurRow32(HugeAddress row, uint32_t bytes);
/// @}

/// @{
/// "MMX" forms, which keep the differences of the 64-bit forms they stand for:
/// - ScaleRow24Mmx: the plain bytes.
/// - AddColorRow32Mmx, SubColorRow32Mmx: the fourth colour byte is added to
///   (subtracted from) the fourth byte with saturation too.
/// - ScaleRow32Mmx: the fourth byte is copied unchanged.
/// - BlurRow32Mmx: the plain colour bytes; the fourth byte is blurred like them.
void ScaleRow24Mmx(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void AddColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void BlurRow32Mmx(HugeAddress row, uint32_t bytes);
/// @}

/// The table, in entry order.  At load every entry holds its plain routine.
struct EffectRoutineTable {
    /// @{
    /// The bound form of the row effect of the same name.
    ColorRowRoutine AddColorRow24;
    ColorRowRoutine SubColorRow24;
    ScaleRowRoutine ScaleRow24;
    ColorRowRoutine AddColorRow32;
    ColorRowRoutine SubColorRow32;
    ScaleRowRoutine ScaleRow32;
    BlurRowRoutine BlurRow24;
    BlurRowRoutine BlurRow32;
    /// @}
};
static_assert(sizeof(EffectRoutineTable) == 8 * sizeof(void*));

/// The row effects bound at start-up; an application calls them on image
/// memory.
extern EffectRoutineTable EffectRoutines;

/// The unit's CpuFeatureListener: bit 0 of `features` binds the MMX forms
/// into ScaleRow24, AddColorRow32, SubColorRow32, ScaleRow32 and BlurRow32,
/// again into the DoubleRow32 and HalveRow32 entries of TransferRoutines,
/// and chooses the cross-fade's mix; otherwise the plain forms everywhere.
void BindEffectRoutines(uint32_t features);

}  // namespace orbex
