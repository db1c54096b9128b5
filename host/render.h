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

// What the mode shows at pixel (fx, fy) of the frame RenderScreen makes: the
// pointer position the mouse driver takes (machine::MouseMoveTo).  Graphics:
// the same pixel; text: 8 positions across a cell and 8 down it.
struct PointerGeometry {
    bool graphics = true;
    uint32_t charHeight = 16;
};
PointerGeometry PointerGeometryOf(const machine::VideoState& state);
// The frame's pixel under the window's point (windowX, windowY): scaled to
// the renderer's output (larger on a high-density display), then through
// the letterbox, the picture drawn `scale` times at (pictureX, pictureY) of
// the output.  Points beyond the picture give pixels beyond its edge.
void WindowToFrame(int windowX, int windowY, int windowW, int windowH, int outW, int outH, int pictureX,
                   int pictureY, int scale, int32_t& fx, int32_t& fy);
void PointerOnCard(const PointerGeometry& geometry, int32_t fx, int32_t fy, int32_t& x, int32_t& y);

}  // namespace orbex::host
