// The display's own character bitmaps for the text screen.
#pragma once

#include <cstdint>

namespace orbex::host {

// Row `row` (0 = top) of character `ch` in a cell `cellHeight` lines tall
// (8 or 16; other heights are scaled from the 8-line form).  Bit 7 is the
// leftmost of the eight pixels.
uint8_t GlyphRow(uint8_t ch, uint32_t row, uint32_t cellHeight);

}  // namespace orbex::host
