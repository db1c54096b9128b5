// Whether two host runs share bytes, for the pixel and transfer units'
// vector forms.  The block of rows resolved once is memory/row_block.h.
#pragma once

#include <cstdint>

#include "memory/row_block.h"

namespace orbex::pixel {

// Whether two runs of host bytes share a byte: the vector forms that store
// a step twice (overlapping heads and tails) read their source again after
// a store, so they run only on runs apart.
inline bool RunsApart(const uint8_t* a, uint32_t aBytes, const uint8_t* b, uint32_t bBytes) {
    const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x + aBytes <= y || y + bBytes <= x;
}

}  // namespace orbex::pixel
