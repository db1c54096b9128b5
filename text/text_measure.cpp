// Text state and measuring: SetTextStyle, SetTextTransform, TextWidth,
// TextHeight and GreyColour.
#include <algorithm>
#include <cmath>

#include "text/text.h"
#include "text/text_internal.h"

namespace orbex {
namespace text {
namespace {

// Keeps the device's text state and measures strings against its current font. SetTextTransform
// checks and normalises the scales and direction that later measuring reads back. MeasureWidth and
// MeasureHeight cut the text to the length limit, answer fixed-cell and unmeasured fonts without
// touching glyph records, and otherwise look up each character through Glyphs. TextWidth and
// TextHeight pick one of the two by the direction and return its low 16 bits.
constexpr double kFullTurn = 360.0;

bool Usable(const Device& device, std::string_view text) {
    return device.font != nullptr && FontLoaded(*device.font) && !text.empty();
}

// The advance of one character that the font has, without spacing.
int32_t Advance(const Device& device, const Glyphs& glyphs, uint8_t code) {
    const Font& font = glyphs.font();
    const uint32_t offset = glyphs.Offset(code);
    // Each stroke advance is scaled and rounded by itself, so the sum can differ from a scaled
    // total: three advances of 5 at scale 1.5 give 8 each, 24 in all, while 22.5 would round to
    // 22.
    if (IsStroke(font)) return Round(glyphs.Bytes(offset, 1)[0] * device.textScaleX);
    if (font.glyphKind == kGlyphOneBit) return glyphs.Bytes(offset, 1)[0];
    const uint8_t* record = glyphs.Bytes(offset, kLevelsHeader);
    int32_t xOffset, width;
    std::memcpy(&xOffset, record, 4);
    std::memcpy(&width, record + 8, 4);
    // Added unsigned because signed overflow is undefined; a negative offset still works, -2 and
    // width 10 giving 8.
    return int32_t(uint32_t(xOffset) + uint32_t(width));
}

// The height of one character that the font has (stroke: unscaled).
int32_t Height(const Glyphs& glyphs, uint8_t code) {
    const Font& font = glyphs.font();
    const uint32_t offset = glyphs.Offset(code);
    // Both record kinds hold the height in their second byte.
    if (IsStroke(font) || font.glyphKind == kGlyphOneBit) return glyphs.Bytes(offset, 2)[1];
    const uint8_t* record = glyphs.Bytes(offset, kLevelsHeader);
    int32_t yOffset, height;
    std::memcpy(&yOffset, record + 4, 4);
    std::memcpy(&height, record + 12, 4);
    return int32_t(uint32_t(yOffset) + uint32_t(height));
}

bool Measured(const Font& font) {
    return IsStroke(font) || font.glyphKind == kGlyphOneBit || IsLevels(font);
}

// Added once per measured string, not per character.
uint32_t Jitter(const Font& font, uint8_t amount) {
    return (font.flags & kFontJitter) != 0 ? amount : 0;
}

}  // namespace

// Sums in 32 bits that wrap, as the drawers' cursors do.
int32_t MeasureWidth(const Device& device, std::string_view text) {
    text = Limited(text);
    if (!Usable(device, text)) return 0;
    const Font& font = *device.font;
    const uint32_t jitter = Jitter(font, font.jitterX);
    // No spacing after the last cell either: the text ends where its last
    // cell does, as it is drawn.
    if (IsFixedCell(font))
        return int32_t((font.spacing + font.cellWidth) * uint32_t(text.size()) + jitter - font.spacing);
    if (!Measured(font)) return int32_t(jitter);
    const Glyphs glyphs = GlyphsOf(device);
    const uint32_t missing = IsStroke(font) ? uint16_t(font.missingWidth) : font.missingWidth;
    uint32_t sum = 0;
    for (char c : text) {
        const uint8_t code = Code(c);
        // A negative advance wraps as unsigned and so still subtracts. With spacing 1, advances 6
        // and 5 and jitter 2, the sum is 13 and the result 13 + 2 - 1 = 14.
        sum += font.spacing + (glyphs.Has(code) ? uint32_t(Advance(device, glyphs, code)) : missing);
    }
    return int32_t(sum + jitter - font.spacing);  // no spacing after the last character
}

int32_t MeasureHeight(const Device& device, std::string_view text) {
    text = Limited(text);
    if (!Usable(device, text)) return 0;
    const Font& font = *device.font;
    const int32_t jitter = int32_t(Jitter(font, font.jitterY));
    if (IsFixedCell(font)) return font.cellHeight + jitter;
    if (!Measured(font)) return jitter;
    const Glyphs glyphs = GlyphsOf(device);
    // Characters the font lacks add no height, so a text made only of them measures as the jitter
    // alone.
    int32_t highest = 0;
    for (char c : text) {
        if (glyphs.Has(Code(c))) highest = std::max(highest, Height(glyphs, Code(c)));
    }
    if (IsStroke(font)) highest = Round(highest * device.textScaleY);  // saturates at huge scales
    // Added in 64 bits because Round may already have returned the largest 32-bit value.
    return Saturate(int64_t(highest) + jitter);
}

}  // namespace text

void SetTextStyle(Device& device, int32_t alignX, int32_t alignY, uint32_t style) {
    device.textAlignX = int16_t(alignX);
    device.textAlignY = int16_t(alignY);
    device.textFlags = style;
}

ErrorCode SetTextTransform(Device& device, double scaleX, double scaleY, double direction) {
    const auto positive = [](double scale) { return std::isfinite(scale) && scale > 0; };
    // All three arguments are checked before the first write, so a refused call leaves the old
    // transform whole.
    if (!positive(scaleX) || !positive(scaleY) || !std::isfinite(direction)) return kErrorOutOfRange;
    // fmod keeps the sign of its argument: 450 becomes 90, while -90 stays -90 until the next line
    // makes it 270.
    double turned = std::fmod(direction, text::kFullTurn);
    if (turned < 0) turned += text::kFullTurn;
    if (turned >= text::kFullTurn) turned = 0;  // a tiny negative angle rounds up to 360
    device.textScaleX = scaleX;
    device.textScaleY = scaleY;
    device.textDirection = turned;
    return kOk;
}

uint16_t TextWidth(const Device& device, std::string_view text) {
    // Any direction other than exactly 0 swaps the extents, 180 included.
    return uint16_t(device.textDirection != 0 ? text::MeasureHeight(device, text)
                                              : text::MeasureWidth(device, text));
}

uint16_t TextHeight(const Device& device, std::string_view text) {
    return uint16_t(device.textDirection != 0 ? text::MeasureWidth(device, text)
                                              : text::MeasureHeight(device, text));
}

uint32_t GreyColour(const Device& device, uint8_t level) {
    constexpr uint16_t kPaletteDepth = 8;
    if (device.depth == kPaletteDepth) return 0;
    return device.PackColor(level, level, level);
}

}  // namespace orbex
