// DrawText: alignment, the pixel mode, the glyph pass by glyph kind, then
// the underline and strike-through lines.
#include "text/clipped_lines.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace orbex {
namespace text {
namespace {

constexpr uint16_t kPaletteDepth = 8;
// Strike-through lies at half the height of this text, whatever is drawn.
constexpr std::string_view kStrikeSample = "abcde";

// The pixel slot of the pixel mode; null for both mode bits set, and for add
// and subtract on an 8-bit device, which has neither.
PutPixelSlot PixelOperation(const Device& device) {
    switch (device.textFlags & kTextPixelModeMask) {
        case kTextPut: return device.PutPixel;
        case kTextAdd: return device.depth == kPaletteDepth ? nullptr : device.AddPixel;
        case kTextSubtract: return device.depth == kPaletteDepth ? nullptr : device.SubPixel;
        default: return nullptr;
    }
}

// The public measures, with the direction's swap, in 32 bits.
int32_t Width(const Device& device, std::string_view text) {
    return device.textDirection != 0 ? MeasureHeight(device, text) : MeasureWidth(device, text);
}
int32_t Height(const Device& device, std::string_view text) {
    return device.textDirection != 0 ? MeasureWidth(device, text) : MeasureHeight(device, text);
}

void DrawGlyphs(const TextRun& run) {
    const Font& font = *run.device.font;
    if (IsStroke(font)) return DrawStrokes(run);
    if (font.glyphKind == kGlyphOneBit) {
        if (!DrawOneBitFast(run)) DrawOneBitGeneral(run);
        return;
    }
    if (font.glyphKind >= kGlyphLevelsFirst && font.glyphKind <= kGlyphLevelsDrawnLast) DrawLevels(run);
}

// The lines' ends and lengths in 64 bits: text at the ends of the
// coordinate range (x = INT_MIN, say) has its lines there too.
void HLineAt(Device& device, int64_t x, int64_t y, int64_t length, uint32_t colour) {
    DrawHLine(device, Saturate(x), Saturate(y), Saturate(length), colour);
}
void VLineAt(Device& device, int64_t x, int64_t y, int64_t length, uint32_t colour) {
    DrawVLine(device, Saturate(x), Saturate(y), Saturate(length), colour);
}

void DrawUnderline(Device& device, int64_t x, int64_t y, int32_t direction, int64_t width,
                   int64_t height, uint32_t colour) {
    const int64_t below = device.font->baseline + 2;
    if (direction == 0) HLineAt(device, x - 1, y + below, width + 2, colour);
    if (direction == 90) VLineAt(device, x + below, y - 1, height + 2, colour);
    if (direction == 270) VLineAt(device, x - 2, y - 1, height + 2, colour);
}

void DrawStrikeOut(Device& device, int64_t x, int64_t y, int32_t direction, int64_t width,
                   int64_t height, uint32_t colour) {
    const int64_t sampleWidth = Width(device, kStrikeSample);
    if (direction == 0) HLineAt(device, x - 1, y + Height(device, kStrikeSample) / 2, width + 2, colour);
    if (direction == 90) VLineAt(device, x + sampleWidth / 2, y - 1, height + 2, colour);
    if (direction == 270) VLineAt(device, x + sampleWidth - sampleWidth / 2, y, height + 2, colour);
}

}  // namespace
}  // namespace text

void DrawText(Device& device, int32_t x, int32_t y, std::string_view textIn, uint32_t colour) {
    using namespace text;
    const std::string_view text = Limited(textIn);
    if (device.font == nullptr || !FontLoaded(*device.font) || text.empty()) return;
    const int32_t width = Width(device, text), height = Height(device, text);
    if (device.textAlignX == kTextAlignCentre) x = Saturate(int64_t(x) - width / 2);
    if (device.textAlignX == kTextAlignRight) x = Saturate(int64_t(x) - width);
    if (device.textAlignY == kTextAlignMiddle) y = Saturate(int64_t(y) - height / 2);
    if (device.textAlignY == kTextAlignBottom) y = Saturate(int64_t(y) - height);
    if (y > device.viewHeight32 || x > device.viewWidth32) return;
    const PutPixelSlot pixel = PixelOperation(device);
    if (pixel == nullptr) return;
    DrawGlyphs({device, text, x, y, colour, pixel});
    const int32_t direction = Round(device.textDirection);
    if (device.textFlags & kTextUnderline) DrawUnderline(device, x, y, direction, width, height, colour);
    if (device.textFlags & kTextStrikeOut) DrawStrikeOut(device, x, y, direction, width, height, colour);
}

}  // namespace orbex
