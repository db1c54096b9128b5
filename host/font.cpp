// The text-mode fonts: one drawing of 8 x 8 glyphs with two-pixel vertical
// strokes (machine/glyph_art.h) and the taller cells made from it.
//
// A taller cell doubles the drawing's rows, but a horizontal stroke stays
// one pixel thick, as on a PC's text screen: of the two rows made from one,
// the upper keeps only the pixels that continue a stroke from the row above
// (straight down, or a diagonal step).  The 14-line cell doubles the six
// middle rows only.  The 9-pixel cell adds a ninth column, blank except for
// the line-drawing characters C0-DF, which repeat their eighth so that
// lines join across cells.
#include "host/font.h"

#include <array>
#include <string_view>

#include "machine/glyph_art.h"

namespace orbex::host {
namespace {

using machine::kGlyphArt;
constexpr int kGlyphs = machine::kGlyphArtGlyphs;
constexpr int kArtRows = machine::kGlyphArtRows;

// Shades and blocks fill the cell as drawn: their rows are doubled whole.
constexpr bool Solid(int ch) { return (ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF); }
// Line-drawing characters run on past the top of the cell.
constexpr bool LineDrawing(int ch) { return ch >= 0xB3 && ch <= 0xDA; }

// The upper of the two rows made from art row `r`.
constexpr uint8_t UpperRow(int ch, int r) {
    uint8_t here = kGlyphArt[ch][r];
    if (Solid(ch)) return here;
    uint8_t above = r > 0 ? kGlyphArt[ch][r - 1] : LineDrawing(ch) ? here : 0;
    // A pixel continues a stroke from above when the pixel straight above
    // is set, or a diagonal neighbour above is set while the pixel beside
    // it on this row (towards that neighbour) is not: a step, not a bar.
    uint8_t straight = here & above;
    uint8_t fromLeft = here & uint8_t(above >> 1) & uint8_t(~(here >> 1));
    uint8_t fromRight = here & uint8_t(above << 1) & uint8_t(~(here << 1));
    return straight | fromLeft | fromRight;
}

template <int Height>
constexpr std::array<std::array<uint8_t, Height>, kGlyphs> BuildCells() {
    std::array<std::array<uint8_t, Height>, kGlyphs> cells{};
    for (int ch = 0; ch < kGlyphs; ++ch) {
        int out = 0;
        for (int r = 0; r < kArtRows; ++r) {
            bool doubled = Height == 16 || (Height == 14 && r > 0 && r < kArtRows - 1);
            if (doubled) cells[ch][out++] = UpperRow(ch, r);
            cells[ch][out++] = kGlyphArt[ch][r];
        }
    }
    return cells;
}
constexpr auto kCells16 = BuildCells<16>();
constexpr auto kCells14 = BuildCells<14>();

// A bar stays one line thick, a vertical stroke is unbroken, a diagonal steps.
static_assert(kGlyphArt['A'][4] == 0xFE && kCells16['A'][8] == 0xC6 && kCells16['A'][9] == 0xFE);
static_assert(kCells16[0xB3][0] == 0x10 && kCells16[0xB3][15] == 0x10);

}  // namespace

uint32_t CellWidth(uint32_t cellHeight) { return cellHeight == 16 ? 9 : 8; }

uint16_t GlyphRow(uint8_t ch, uint32_t row, uint32_t cellHeight) {
    if (cellHeight == 0 || row >= cellHeight) return 0;
    switch (cellHeight) {
        case 8: return kGlyphArt[ch][row];
        case 14: return kCells14[ch][row];
        case 16: {
            uint8_t bits = kCells16[ch][row];
            bool joins = ch >= 0xC0 && ch <= 0xDF;
            return uint16_t(bits << 1 | (joins ? bits & 1 : 0));
        }
    }
    return kCells16[ch][row * 16 / cellHeight];
}

}  // namespace orbex::host
