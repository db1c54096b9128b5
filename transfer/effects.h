// The effects unit: the cross-fade of two images and the row colour effects
// on 24- and 32-bit pixel memory.
//
// The row effects sit in EffectRoutines; the unit's CpuFeatureListener
// binds the plain or the "MMX" form of each entry once, when the unit
// starts.  Applications call the entries on image memory (the rows of an
// Image); the library itself calls none of them.  They trust their
// arguments, but every run they touch is resolved through HostPointer, so
// a run outside its block is a machine fault.  A run that holds no whole
// pixel changes nothing.  Names carry operation, depth, then form.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"
#include "memory/memory.h"

namespace orbex {

// --- cross-fade ------------------------------------------------------------------------

// Mixes a and b (equal size, both 24 or both 32 bits) into `destination`
// with the low byte of `weight`: 0 gives a's pixels, 255 b's, values between
// a proportional mix of every colour byte.  The destination is reused when
// it already has a's depth and size, otherwise freed and allocated anew.
// Codes in the order they are tested: 0x1007 for another depth or differing
// depths, 0x1009 when a or b has no pixel block, 0x000A for differing sizes,
// then FreeImage's (0x100D for a locked destination) and AllocImage's.
// Nothing is mixed on an error.
//
// On a plain processor the mix goes through a table in the
// GraphicDataBuffer (the mix is a + floor((b - a) * (weight div 2) / 128));
// on an MMX processor through CrossFadeBytesMmx over the whole pixel block,
// the spare bytes of each row included (b + floor((a - b) * (255 - weight) / 256)),
// so the two give different bytes at the same weight.
ErrorCode CrossFadeImages(const Image& a, const Image& b, Image& destination, uint16_t weight);

// --- row effects -------------------------------------------------------------------------

// Row, bytes (a run of bytes div 3 or bytes div 4 pixels), colour (bytes
// blue, green, red, fourth).
using ColorRowRoutine = void (*)(HugeAddress row, uint32_t bytes, uint32_t colour);
// Source, destination (may be the source), bytes, factor 0..255.
using ScaleRowRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t bytes,
                                 uint8_t factor);
// In place; `bytes` is both the run and the distance to the row below.
using BlurRowRoutine = void (*)(HugeAddress row, uint32_t bytes);

// Plain forms.
// - AddColorRow: blue, green, red each min(c + colour byte, 255);
//   SubColorRow: max(c - colour byte, 0).  The fourth byte is left.
// - ScaleRow: each colour byte floor(c * factor / 256); at 32 bits the
//   fourth byte becomes 0.
// - BlurRow: left to right on runs of n >= 3 pixels (shorter runs are left
//   alone), the pixel below `bytes` further on, the left neighbour already
//   replaced: floor((2 * self + right + below) / 4) for the first pixel,
//   floor((left + self + right + below) / 4) inside, floor((2 * self + left + below) / 4)
//   for the last, per colour byte; at 32 bits the fourth byte becomes 0.
void AddColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow24(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow24(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void AddColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow32(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow32(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void BlurRow24(HugeAddress row, uint32_t bytes);
void BlurRow32(HugeAddress row, uint32_t bytes);

// "MMX" forms, which keep the differences of the 64-bit forms they stand for:
// - ScaleRow24Mmx: the plain bytes.
// - AddColorRow32Mmx, SubColorRow32Mmx: the fourth colour byte is added to
//   (subtracted from) the fourth byte with saturation too.
// - ScaleRow32Mmx: the fourth byte is copied unchanged.
// - BlurRow32Mmx: the plain colour bytes; the fourth byte is blurred like them.
void ScaleRow24Mmx(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void AddColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour);
void SubColorRow32Mmx(HugeAddress row, uint32_t bytes, uint32_t colour);
void ScaleRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t bytes, uint8_t factor);
void BlurRow32Mmx(HugeAddress row, uint32_t bytes);

// The table, in entry order.  At load every entry holds its plain routine.
struct EffectRoutineTable {
    ColorRowRoutine AddColorRow24;
    ColorRowRoutine SubColorRow24;
    ScaleRowRoutine ScaleRow24;
    ColorRowRoutine AddColorRow32;
    ColorRowRoutine SubColorRow32;
    ScaleRowRoutine ScaleRow32;
    BlurRowRoutine BlurRow24;
    BlurRowRoutine BlurRow32;
};
static_assert(sizeof(EffectRoutineTable) == 8 * sizeof(void*));

extern EffectRoutineTable EffectRoutines;

// The unit's CpuFeatureListener: bit 0 of `features` binds the MMX forms
// into ScaleRow24, AddColorRow32, SubColorRow32, ScaleRow32 and BlurRow32,
// again into the DoubleRow32 and HalveRow32 entries of TransferRoutines,
// and chooses the cross-fade's mix; otherwise the plain forms everywhere.
void BindEffectRoutines(uint32_t features);

}  // namespace orbex
