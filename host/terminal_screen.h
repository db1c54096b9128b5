// What the terminal display sends: the card's screen as a grid of character
// cells, and the escape sequences that turn the last grid sent into the next.
//
// A graphics picture becomes upper-half-block cells, two picture rows per
// text row (the cell's foreground is the upper pixel, its background the
// lower one), scaled down by area averaging to fit the terminal.  A text
// screen becomes its own characters with the 16 text colours as the
// terminal's 16 colours.  Colours are stored as the terminal will be told
// them, so two grids compare equal exactly where nothing needs sending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/render.h"
#include "machine/machine.h"

namespace orbex::host {

// What the terminal can show, from COLORTERM and TERM.
enum class ColourDepth { kTrue, k256, k16 };
ColourDepth DetectColourDepth(const char* colorterm, const char* term);

// A colour as sent: an RGB value, an index of the 256-colour palette or one
// of the 16 terminal colours (ANSI order: black, red, green, yellow, blue,
// magenta, cyan, white, then the bright eight).
struct TermColour {
    enum Kind : uint8_t { kRgb, kIndex256, kAnsi16 };
    Kind kind = kAnsi16;
    uint32_t value = 0;
    friend bool operator==(const TermColour&, const TermColour&) = default;
};
// 0x00RRGGBB as the terminal of this depth can show it: itself, the
// nearest of the 256-colour palette, or the perceptually nearest of the 16.
TermColour MapColour(uint32_t rgb, ColourDepth depth);
// A picture's pixel at (x, y): on 16 colours ordered dithering between the
// two nearest, so that hues between them survive; other depths as above.
TermColour MapColour(uint32_t rgb, ColourDepth depth, uint32_t x, uint32_t y);

struct Cell {
    char32_t ch = U' ';
    TermColour fg, bg;
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Grid {
    uint32_t columns = 0, rows = 0;
    bool graphics = false;
    std::vector<Cell> cells;  // row after row
    // Text modes: where the terminal's cursor goes (0-based), when shown.
    bool cursorShown = false;
    uint32_t cursorColumn = 0, cursorRow = 0;
    const Cell& At(uint32_t column, uint32_t row) const { return cells[size_t{row} * columns + column]; }
};

// The largest picture of the frame's shape that fits columns x (2 * rows)
// picture pixels, never larger than the frame itself.
void FitPicture(uint32_t frameWidth, uint32_t frameHeight, uint32_t columns, uint32_t rows,
                uint32_t& outWidth, uint32_t& outHeight);
// The frame scaled down to width x height by area averaging: each output
// pixel is the mean of the frame's pixels whose centres fall in it.
std::vector<uint32_t> ScaleDown(const Frame& frame, uint32_t width, uint32_t height);

// A graphics frame as half-block cells fitting the terminal, centred.  The
// grid is never wider than twice the frame nor taller than its height in
// rows (twice what the picture takes): what a huge terminal has beyond that
// is left to the terminal, so the cells allocated stay bounded by the picture.
Grid PictureGrid(const Frame& frame, uint32_t columns, uint32_t rows, ColourDepth depth);
// The frame's pixel under cell (column, row) of the grid PictureGrid makes
// for that terminal: the middle of the two picture rows the cell shows,
// scaled back to the frame.  Cells of the margin give points beyond the
// picture's edge.
void PicturePoint(uint32_t frameWidth, uint32_t frameHeight, uint32_t columns, uint32_t rows,
                  uint32_t column, uint32_t row, int32_t& x, int32_t& y);
// A text screen (characters and attributes as the card holds them) clipped
// to the terminal; the rows scroll so that the cursor stays in sight.  The
// grid is at most twice the text screen in each direction.
Grid TextGrid(const machine::VideoState& state, uint32_t columns, uint32_t rows);

// The character a PC code shows, in Unicode.
char32_t Cp437ToUnicode(uint8_t code);

// Appends to `out` what turns the terminal from showing `shown` into showing
// `next`: everything when the two differ in size or kind (or nothing was
// shown yet), otherwise only the cells that changed.  Leaves the cursor
// where `next` wants it, and shown or hidden as it says.
void WriteChanges(const Grid* shown, const Grid& next, std::string& out);

}  // namespace orbex::host
