// The PC's 8 x 8 character design, parsed at compile time from its drawing
// (machine/glyphs_8x8.inc).  Two layers draw with it and neither may include
// the other: the host draws the text screen's cells from it, the library's
// built-in system font carries the same glyphs.  Here, at the bottom, both
// reach one copy.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orbex::machine {

inline constexpr int kGlyphArtGlyphs = 256;
inline constexpr int kGlyphArtRows = 8;

// A row byte a glyph row, top row first; bit 7 is the leftmost pixel.
using GlyphArt = std::array<std::array<uint8_t, kGlyphArtRows>, kGlyphArtGlyphs>;

namespace glyph_art_detail {

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The next non-empty line of `text` from `at` on.
constexpr bool NextLine(std::string_view text, size_t& at, std::string_view& line) {
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty()) return true;
    }
    return false;
}

// -1 for a row that is not eight of '#' and '.'.
constexpr int RowByte(std::string_view row) {
    if (row.size() != 8) return -1;
    int bits = 0;
    for (int x = 0; x < 8; ++x) {
        if (row[x] == '#') bits |= 0x80 >> x;
        else if (row[x] != '.') return -1;
    }
    return bits;
}

struct Parsed {
    GlyphArt glyphs{};
    bool ok = false;  // false for a malformed drawing (a glyph out of order, a bad row)
};

constexpr Parsed Parse(std::string_view text) {
    Parsed parsed;
    size_t at = 0;
    std::string_view line;
    for (int code = 0; code < kGlyphArtGlyphs; ++code) {
        if (!NextLine(text, at, line) || line.size() < 2) return parsed;
        if (HexDigit(line[0]) * 16 + HexDigit(line[1]) != code) return parsed;
        for (int row = 0; row < kGlyphArtRows; ++row) {
            const int bits = NextLine(text, at, line) ? RowByte(line) : -1;
            if (bits < 0) return parsed;
            parsed.glyphs[code][row] = uint8_t(bits);
        }
    }
    parsed.ok = !NextLine(text, at, line);
    return parsed;
}

inline constexpr std::string_view kDrawing =
#include "machine/glyphs_8x8.inc"
    ;
inline constexpr Parsed kParsed = Parse(kDrawing);
static_assert(kParsed.ok, "glyphs_8x8.inc: 256 glyphs 00..FF of 8 rows of 8 '#'/'.'");

}  // namespace glyph_art_detail

inline constexpr const GlyphArt& kGlyphArt = glyph_art_detail::kParsed.glyphs;

}  // namespace orbex::machine
