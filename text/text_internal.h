// What the text measuring and the glyph drawers share: reaching glyph
// records, the size number, rounding, and the layout of one call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "device/device.h"
#include "memory/memory.h"
#include "text/font.h"

namespace orbex::text {

// Round: nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4);
// values beyond 32 bits saturate, NaN gives 0.
inline int32_t Round(double value) {
    if (!(value == value)) return 0;
    const double r = std::nearbyint(value);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

// Trunc: toward zero, saturating like Round.
inline int32_t Trunc(double value) { return Round(std::trunc(value)); }

// A position or length worked out in 64 bits, brought back to 32 bits by
// saturating: text at the far ends of the coordinate range stays there
// rather than overflowing.
inline int32_t Saturate(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Record sizes before their variable parts.
inline constexpr uint32_t kOneBitHeader = 2;   // width, height
inline constexpr uint32_t kLevelsHeader = 16;  // xOffset, yOffset, width, height
inline constexpr uint32_t kStrokeHeader = 4;   // advance, height, point count
inline constexpr uint32_t kStrokePointSize = 3;
inline constexpr uint8_t kStrokeMove = 1;

inline bool IsStroke(const Font& font) { return (font.flags & kFontStroke) != 0; }
inline bool IsFixedCell(const Font& font) { return (font.flags & kFontFixedCell) != 0; }
inline bool IsLevels(const Font& font) {
    return font.glyphKind >= kGlyphLevelsFirst && font.glyphKind <= kGlyphLevelsLast;
}
// The multi-level kinds DrawText draws (the others are measured only).
inline constexpr uint8_t kGlyphLevelsDrawnLast = 7;

// The glyphs of one size of a font, read through the glyph block's
// selector: every read is limit-checked by the machine.
class Glyphs {
public:
    Glyphs(const Font& font, uint32_t sizeIndex)
        : font_(font), table_(sizeIndex * Characters(font) * 4) {}

    const Font& font() const { return font_; }
    bool Has(uint8_t code) const { return code >= font_.firstChar && code <= font_.lastChar; }
    // Start of the record of a character the font has.
    uint32_t Offset(uint8_t code) const {
        return Long(table_ + uint32_t(code - font_.firstChar) * 4);
    }
    const uint8_t* Bytes(uint32_t offset, uint32_t count) const {
        return HostPointer({offset, font_.dataSelector}, count);
    }
    uint32_t Long(uint32_t offset) const {
        uint32_t value;
        std::memcpy(&value, Bytes(offset, 4), 4);
        return value;
    }

    static uint32_t Characters(const Font& font) {
        return font.lastChar >= font.firstChar ? uint32_t(font.lastChar - font.firstChar) + 1 : 0;
    }

private:
    const Font& font_;
    uint32_t table_;
};

// The size number the text state picks: the whole part of textScaleX (a
// negative or non-number scale, which only a direct field write gives,
// counts as 0), at most maxSizeIndex; stroke fonts and multi-level fonts
// with kFontLevelsOneSize use size 0.
inline uint32_t SizeIndex(const Device& device, const Font& font) {
    if (IsStroke(font)) return 0;
    if (IsLevels(font) && (font.flags & kFontLevelsOneSize) != 0) return 0;
    const int32_t size = Trunc(device.textScaleX);
    if (size <= 0) return 0;
    return uint32_t(size) < font.maxSizeIndex ? uint32_t(size) : font.maxSizeIndex;
}

inline Glyphs GlyphsOf(const Device& device) {
    return Glyphs(*device.font, SizeIndex(device, *device.font));
}

inline std::string_view Limited(std::string_view text) { return text.substr(0, kMaxTextLength); }

inline uint8_t Code(char c) { return static_cast<uint8_t>(c); }

// Advance of a missing character in the bitmap drawers.
inline uint32_t MissingAdvance(const Font& font) {
    return font.spacing + (IsFixedCell(font) ? font.cellWidth : font.missingWidth);
}

// The horizontal extents, direction 0, in 32 bits (TextWidth and
// TextHeight return their low 16 bits, with the direction's swap).
int32_t MeasureWidth(const Device& device, std::string_view text);
int32_t MeasureHeight(const Device& device, std::string_view text);

// One DrawText call's glyph pass: the aligned position, relative to the
// viewport, and the pixel operation of the pixel mode.
struct TextRun {
    Device& device;
    std::string_view text;
    int32_t x, y;
    uint32_t colour;
    PutPixelSlot pixel;
};

// True when the one-bit fast path drew the text; false (nothing drawn) when
// it does not apply.
bool DrawOneBitFast(const TextRun& run);
void DrawOneBitGeneral(const TextRun& run);
void DrawLevels(const TextRun& run);
void DrawStrokes(const TextRun& run);

}  // namespace orbex::text
