// Byte-mixing rows of the cross-fade (defined in cross_fade.cpp and
// cross_fade_mmx.cpp).
//
// Every routine trusts its counts and line lengths; it resolves exactly the
// runs it reads and writes through HostPointer, so a run that leaves its
// block is a machine fault.  Names carry operation, depth, then form.
//
// The fourth byte of a 32-bit pixel is a fourth channel for the "MMX" form
// and for the plain CrossFadeBytes; the table rows leave it, as written down
// at FadeRow32.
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

}  // namespace orbex
