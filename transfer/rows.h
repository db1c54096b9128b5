// The transfer rows: colour-key block copies and the saturating add,
// subtract and opacity rows, in their plain, "MMX" and wide forms (defined
// in rows.cpp, rows_mmx.cpp and rows_wide.cpp), and the whole-block forms
// of the add, subtract and opacity rows.  TransferRoutines holds the bound
// row forms (transfer/transfer.h), CombineBlockRoutines the bound block
// forms; names carry operation, depth, then form.
#pragma once

#include <cstdint>

#include "memory/memory.h"
#include "transfer/transfer.h"

namespace orbex {

// Plain forms.  Key: 8 bits compare the low byte; 15/16 bits the low word;
// 24 bits the low three bytes; 32 bits the pixel's low three bytes against
// the whole key (a key with a nonzero fourth byte matches nothing), a written
// pixel getting fourth byte 0.
void KeyCopy8(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
              uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void KeyCopy16(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
               uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void KeyCopy24(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
               uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void KeyCopy32(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
               uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);

// Saturating add and subtract per channel.  A source pixel whose colour bits
// are all 0 leaves its destination pixel alone.  15/16 bits subtract the
// image from the device (max(d - s, 0)); 24/32 bits the device from the
// image (max(s - d, 0)).  At 32 bits the destination's fourth byte is kept.
void AddRow15(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AddRow16(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AddRow24(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AddRow32(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow15(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow16(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow24(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow32(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);

// Opacity: 32-bit source pixels whose fourth byte a is the opacity.  a = 0
// leaves the destination alone; otherwise each colour channel becomes
// s + floor((d - s) * (256 - a) / 256), the destination widened to 8 bits
// first.  AlphaRow32 gives the fourth byte the same mix (the value is not
// meaningful), so it agrees with AlphaRow32Mmx in every byte.
void AlphaRow15(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AlphaRow16(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AlphaRow24(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AlphaRow32(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);

// "MMX" forms, written with 128-bit vectors.  They keep the differences of
// the 64-bit forms they stand for:
// - KeyCopy8Mmx, KeyCopy16Mmx: the same pixels as the plain forms.
// - KeyCopy32Mmx: pixels in pairs as the plain form; a last odd pixel is
//   compared on all 32 bits and written unchanged.
// - AddRow32Mmx: pixels in pairs, all eight bytes added with saturation (the
//   fourth bytes too); a pair is left alone only when both source pixels
//   have zero colour bits; a last odd pixel is added without that test.
// - SubRow32Mmx: pixels in pairs, max(s - d, 0) on all eight bytes, so a
//   zero source pixel beside a nonzero one in its pair makes its destination
//   0; a last odd pixel is left alone when it has no colour, otherwise all
//   four of its bytes are subtracted.
// - AlphaRow32Mmx: d + floor((s - d) * a / 256) on all four bytes.
void KeyCopy8Mmx(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
                 uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void KeyCopy16Mmx(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
                  uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void KeyCopy32Mmx(HugeAddress source, HugeAddress destination, uint32_t rowBytes, uint32_t key,
                  uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void AddRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void AlphaRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);

// Wide forms: the MMX add and subtract with 256-bit steps, the same bytes,
// bound over them when the host processor has the wide operations
// (pixel/simd_wide.h).  Where the build has none they are the MMX forms.
void AddRow32MmxWide(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);
void SubRow32MmxWide(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);

// Host-pointer bodies of the MMX add and subtract: `pixels` pixels, as
// AddRow32Mmx and SubRow32Mmx write them.  The wide forms take the ends of
// their rows through these.
void AddRun32Mmx(const uint8_t* source, uint8_t* destination, uint32_t pixels);
void SubRun32Mmx(const uint8_t* source, uint8_t* destination, uint32_t pixels);
void AlphaRun32Mmx(const uint8_t* source, uint8_t* destination, uint32_t pixels);

// The MMX opacity with 256-bit steps, the same bytes: eight pixels a step,
// the rest of a row through the MMX body.
void AlphaRow32MmxWide(HugeAddress source, HugeAddress destination, uint32_t sourceBytes);

// --- whole blocks ------------------------------------------------------------

// Add, subtract or opacity over `rows` rows of `sourceBytes` source bytes
// whose starts lie `sourcePitch` and `destinationPitch` bytes apart, each row
// exactly as the row routine of the same name writes it.  The block's two
// extents are resolved once (a put of a small image pays two checks, not
// two a row); a block whose sides share bytes, or whose extent passes 32
// bits, goes row by row through the row routine.
using CombineBlockRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                                     uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);

void AddBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AddBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AddBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AddBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AddBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock32Mmx(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AddBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void SubBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void AlphaBlock32MmxWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);

// The block forms with a variant, bound by BindTransferRoutines beside the
// row forms of the same names (the same form in each pair).
struct CombineBlockRoutineTable {
    CombineBlockRoutine AddBlock24;
    CombineBlockRoutine SubBlock24;
    CombineBlockRoutine AddBlock32;
    CombineBlockRoutine SubBlock32;
    CombineBlockRoutine AlphaBlock15;
    CombineBlockRoutine AlphaBlock16;
    CombineBlockRoutine AlphaBlock24;
    CombineBlockRoutine AlphaBlock32;
};
static_assert(sizeof(CombineBlockRoutineTable) == 8 * sizeof(void*));

extern CombineBlockRoutineTable CombineBlockRoutines;

}  // namespace orbex
