// Byte-mixing rows of the cross-fade, and rows that build a double-size or
// a half-size copy of an image with averaging.
//
// Every routine trusts its counts and line lengths; it resolves exactly the
// runs it reads and writes through HostPointer, so a run that leaves its
// block is a machine fault.  Names carry operation, depth, then form.
//
// The fourth byte of a 32-bit pixel is a fourth channel for the "MMX" forms
// and, where their results are named per colour byte only, for the plain
// forms too (so the two agree); HalveRow32 and the table rows are the
// exceptions written down at each routine.
#pragma once

#include <cstdint>

#include "memory/memory.h"

namespace orbex {

// --- cross-fade -------------------------------------------------------------------

// The mixing table of the plain cross-fade: entry i (0..510) is
// floor((i - 255) * h / 128) mod 256 with h = weight div 2, the signed step
// that moves a byte from a toward b when b - a = i - 255.
inline constexpr uint32_t kMixingTableBytes = 511;
void BuildMixingTable(uint8_t* table, uint8_t weight);

// Table rows: bytes div 3 (div 4) pixels; each of blue, green and red
// becomes a + table[b - a + 255] (8-bit wrap).  FadeRow32 does not write the
// fourth byte of a destination pixel.  `table` is the 511-byte mixing table.
void FadeRow24(HugeAddress a, HugeAddress b, HugeAddress destination, HugeAddress table,
               uint32_t bytes);
void FadeRow32(HugeAddress a, HugeAddress b, HugeAddress destination, HugeAddress table,
               uint32_t bytes);

// CrossFadeBytes, the low byte of `weight` as w:
// - plain: bytes div 4 pixels of four bytes, each byte
//   b + floor((a - b) * f / 256) with f = (256 - w) mod 256, so w = 0 gives b
//   (the fourth byte gets the same mix; its value is not meaningful);
// - MMX: bytes div 8 groups of eight bytes, each byte
//   b + floor((a - b) * (255 - w) / 256), so w = 0 gives a within one unit.
// The bytes after the last whole pixel or group are not touched.
void CrossFadeBytes(HugeAddress a, HugeAddress b, HugeAddress destination, uint32_t bytes,
                    uint16_t weight);
void CrossFadeBytesMmx(HugeAddress a, HugeAddress b, HugeAddress destination, uint32_t bytes,
                       uint16_t weight);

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
