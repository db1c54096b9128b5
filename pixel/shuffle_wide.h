// The 24- and 32-bit converters that only move bytes, with the byte shuffle
// of hosts that have 256-bit vectors (pixel/simd_wide.h): red and blue
// exchanged in place of a copy, the widening 24 -> 32 (the fourth byte of
// each destination pixel kept) and the packing 32 -> 24, each with and
// without the exchange.  Their plain forms move one pixel at a time through
// a general register; a shuffle moves eight.
#pragma once

#include <cstdint>

namespace orbex {

// `pixels` pixels on host pointers.
using PixelRun = void (*)(const uint8_t* source, uint8_t* destination, uint32_t pixels);

// `pixels` pixels from SourceBytes (3 or 4) to DestinationBytes (3 or 4)
// bytes each, red and blue exchanged when Swap; `plain` (the plain form of
// the same conversion) takes the pixels after the last whole step.  The
// two runs share no byte.
template <uint32_t SourceBytes, uint32_t DestinationBytes, bool Swap>
void ShufflePixelsWide(const uint8_t* source, uint8_t* destination, uint32_t pixels, PixelRun plain);

}  // namespace orbex
