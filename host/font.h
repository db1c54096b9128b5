// The display's own character bitmaps for the text screen.
#pragma once

#include <cstdint>

namespace orbex::host {

// Pixels across a text cell `cellHeight` lines tall: 9 for the 16-line cell
// of the 25-line modes, 8 for the 14- and 8-line cells.
uint32_t CellWidth(uint32_t cellHeight);

// Row `row` (0 = top) of character `ch` in a cell `cellHeight` lines tall
// (16, 14 and 8 are drawn for; other heights are scaled from the 16-line
// form).  Bit CellWidth - 1 is the leftmost pixel.
uint16_t GlyphRow(uint8_t ch, uint32_t row, uint32_t cellHeight);

}  // namespace orbex::host
