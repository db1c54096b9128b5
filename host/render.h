// Turns what the virtual card shows into host pixels: the picture a monitor
// would show, at the mode's own resolution.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace orbex::host {

// 0x00RRGGBB pixels, row after row.
struct Frame {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Graphics: the visible width x height from the display start, read with the
// current line length (anything beyond video memory shows black).  Text:
// every cell drawn with the display font, CellWidth(charHeight) pixels wide
// (9 for the 16-line cell) and charHeight lines tall; `showCursor` underlines
// the cursor cell.
void RenderScreen(const machine::VideoState& state, Frame& frame, bool showCursor);

}  // namespace orbex::host
