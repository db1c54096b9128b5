/// \file
/// Pixel encodings, colour packing and the fixed palette and row converters.
///
/// Depths 1, 4 and 8 hold palette indices (1 and 4 bits: first pixel in the
/// most significant bits of a byte).  15 is 5:5:5 with bit 15 clear, 16 is
/// 5:6:5, 24 is the bytes blue, green, red, 32 the same plus one byte without
/// meaning.  Multi-byte values are little-endian, so a 24- or 32-bit pixel
/// read as a number is 0x00RRGGBB: the library's general RGB value.
///
/// Channels widen by shifting left (31 -> 248, 63 -> 252, low bits 0) and
/// narrow by shifting right (truncation).
#pragma once

#include <cstdint>

#include "memory/memory.h"

namespace orbex {

/// Bits per pixel: 1, 4, 8, 15, 16, 24 or 32.
using PixelDepth = int32_t;

/// Blue, green, red: the byte order of a 24-bit pixel.
struct RgbTriple {
    /// Blue, 0 to 255.
    uint8_t blue;
    /// Green, 0 to 255.
    uint8_t green;
    /// Red, 0 to 255.
    uint8_t red;
};
static_assert(sizeof(RgbTriple) == 3);

/// @{
/// A device's colour slots.  The channels are bytes passed as 16 bits; only
/// their low 8 bits count.
using PackColorRoutine = uint32_t (*)(uint16_t red, uint16_t green, uint16_t blue);
using UnpackColorRoutine = void (*)(uint32_t colour, RgbTriple& out);
/// @}

/// @{
/// The pixel value of red, green and blue (0 to 255; only the low 8 bits
/// count) at 15 bits (5:5:5), 16 bits (5:6:5) or 24 and 32 bits
/// (0x00RRGGBB); channels narrow by truncation.
uint32_t PackColor15(uint16_t red, uint16_t green, uint16_t blue);
uint32_t PackColor16(uint16_t red, uint16_t green, uint16_t blue);
/// @}
/// As PackColor15, at 24 and 32 bits: 0x00RRGGBB.
uint32_t PackColor24(uint16_t red, uint16_t green, uint16_t blue);
/// @{
/// The channels of a 15- or 16-bit pixel value, each widened to 8 bits by
/// shifting left (31 -> 248).
void UnpackColor15(uint32_t colour, RgbTriple& out);
void UnpackColor16(uint32_t colour, RgbTriple& out);
/// @}
/// The channels of a 24- or 32-bit pixel value; ignores the top byte.
void UnpackColor24(uint32_t colour, RgbTriple& out);

/// @{
/// The colour slots of a depth (15, 16, 24, 32); null for any other depth.
PackColorRoutine PackColorFor(PixelDepth depth);
UnpackColorRoutine UnpackColorFor(PixelDepth depth);
/// @}

/// @{
/// count RGB values (0x00RRGGBB, 4 bytes apart) into the low 16 bits of
/// 4-byte slots; the upper halves of the slots are not written.
void PaletteToSlots15(HugeAddress source, HugeAddress destination, uint32_t count);
void PaletteToSlots16(HugeAddress source, HugeAddress destination, uint32_t count);
/// @}

/// count pixels stored red, green, blue (3 bytes each) into 32-bit pixels
/// blue, green, red; the fourth byte of each destination pixel is not written.
void SwapRgb24To32(HugeAddress source, HugeAddress destination, uint32_t count);

}  // namespace orbex
