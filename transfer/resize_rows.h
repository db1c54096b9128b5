// Rows that build a double-size or a half-size copy of an image with
// averaging (defined in resize_rows.cpp and resize_rows_mmx.cpp).
//
// Every routine trusts its counts and line lengths; it resolves exactly the
// runs it reads and writes through HostPointer, so a run that leaves its
// block is a machine fault.  Names carry operation, depth, then form.
//
// The fourth byte of a 32-bit pixel is a fourth channel for the "MMX" forms
// and for the plain DoubleRow32 (so the two agree); HalveRow32 is the
// exception written down at it.
#pragma once

#include <cstdint>

#include "memory/memory.h"

namespace orbex {

// --- double size --------------------------------------------------------------------
// For each of the bytes div 3 (div 4) source pixels p, with r the next pixel
// in memory, d the pixel one source line below and e the one below r, four
// destination pixels: p, then floor((p + r) / 2) right of it, floor((p + d) / 2)
// one destination line (twice the source line) below, floor((p + r + d + e) / 4)
// below right, per byte.  Reads one pixel past the run in both source rows.
// The plain and MMX 32-bit forms give the same bytes, the fourth byte
// averaged like the colour bytes.
void DoubleRow24(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                 uint32_t sourcePitch);
void DoubleRow32(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                 uint32_t sourcePitch);
void DoubleRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t sourceBytes,
                    uint32_t sourcePitch);

// --- half size ----------------------------------------------------------------------
// `pixels` destination pixels, each floor(sum / 4) per byte of the 2 x 2 source
// block under it (the pixel, its right neighbour and the two one source line
// below); the source advances by two pixels per destination pixel.
// HalveRow32 keeps the fourth byte of the block's top-left pixel;
// HalveRow32Mmx averages it too.
void HalveRow24(HugeAddress source, HugeAddress destination, uint32_t pixels,
                uint32_t sourcePitch);
void HalveRow32(HugeAddress source, HugeAddress destination, uint32_t pixels,
                uint32_t sourcePitch);
void HalveRow32Mmx(HugeAddress source, HugeAddress destination, uint32_t pixels,
                   uint32_t sourcePitch);

}  // namespace orbex
