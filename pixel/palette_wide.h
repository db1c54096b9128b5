// The expansion of 8-bit palette indices to 24 and 32 bits with 256-bit
// vectors: eight slots a step by one gather, for hosts that have them
// (pixel/simd_wide.h).  The pixels are those of the plain form.
#pragma once

#include <cstdint>

namespace orbex {

// The lookups of a row whose palette slots are resolved: `count` pixels of
// one index byte each, through the 4-byte `slots`, into `pixels` of
// SlotBytes bytes (the low bytes of each slot).
using SlotLookup = void (*)(const uint8_t* indices, const uint8_t* slots, uint8_t* pixels, uint32_t count);

// The same eight pixels a step; `plain` takes the pixels after the last.
// SlotBytes is 3 or 4.
template <uint32_t SlotBytes>
void LookUpSlotsWide(const uint8_t* indices, const uint8_t* slots, uint8_t* pixels, uint32_t count,
                     SlotLookup plain);

}  // namespace orbex
