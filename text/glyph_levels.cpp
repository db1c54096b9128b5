// Multi-level glyphs: level bytes drawn through the colour ramp in the
// device's work block, each character at its own random offset when the
// font jitters.
#include <algorithm>

#include "core/graphics_core.h"
#include "draw/spans.h"
#include "pixel/color.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace orbex::text {
namespace {

constexpr uint8_t kTransparent = 0x80;
// The jitter values, one 16-bit value per character and one more, in their
// regions of the graphic data buffer.
static_assert((kMaxTextLength + 1) * 2 <= kJitterXRegion.bytes &&
              (kMaxTextLength + 1) * 2 <= kJitterYRegion.bytes);
constexpr uint32_t kJitterYOffset = kJitterYRegion.offset;

// Entry i of the ramp, for i = 1 to levels: the colour's channels times
// i / (levels - 1).  Entry 0 is left as it is.
void BuildRamp(Device& device, const Font& font, uint32_t colour) {
    if (font.levels < 2) return;  // no ramp to spread over
    RgbTriple rgb{};
    device.UnpackColor(colour, rgb);
    uint8_t* ramp = HostPointer({0, device.workBuffer}, kWorkBufferSize);
    const uint32_t divisor = font.levels - 1;
    const uint32_t last = std::min(uint32_t(font.levels), kColourRampEntries - 1);
    for (uint32_t i = 1; i <= last; ++i) {
        const uint32_t value = device.PackColor(uint16_t(rgb.red * i / divisor),
                                                uint16_t(rgb.green * i / divisor),
                                                uint16_t(rgb.blue * i / divisor));
        std::memcpy(ramp + 4 * i, &value, 4);
    }
}

struct LevelsGlyph {
    int32_t xOffset, yOffset, width, height;
    const uint8_t* levels;
};

LevelsGlyph Read(const Glyphs& glyphs, uint8_t code) {
    const uint32_t offset = glyphs.Offset(code);
    LevelsGlyph glyph{};
    std::memcpy(&glyph, glyphs.Bytes(offset, kLevelsHeader), kLevelsHeader);
    const uint32_t count = uint32_t(std::max(glyph.width, 0)) * uint32_t(std::max(glyph.height, 0));
    glyph.levels = glyphs.Bytes(offset + kLevelsHeader, count);
    return glyph;
}

// Only the rows and columns inside the viewport can show, so only those are
// walked: a glyph far off the device, or one without width of any height,
// costs nothing.  The positions are worked out in 64 bits, where an offset
// added to a position at the end of the 32-bit range cannot overflow.
void DrawGlyph(const TextRun& run, const LevelsGlyph& glyph, int64_t left, int64_t top,
               const uint8_t* ramp) {
    const Device& device = run.device;
    const int64_t firstColumn = std::max<int64_t>(0, -left);
    const int64_t endColumn = std::min<int64_t>(glyph.width, int64_t(device.viewWidth32) - left + 1);
    const int64_t firstRow = std::max<int64_t>(0, -top);
    const int64_t endRow = std::min<int64_t>(glyph.height, int64_t(device.viewHeight32) - top + 1);
    if (firstColumn >= endColumn) return;
    for (int64_t r = firstRow; r < endRow; ++r) {
        const uint8_t* level = glyph.levels + r * glyph.width;
        for (int64_t c = firstColumn; c < endColumn; ++c) {
            if (level[c] & kTransparent) continue;
            uint32_t colour;
            std::memcpy(&colour, ramp + 4 * level[c], 4);
            run.pixel(int32_t(left + c), int32_t(top + r), colour, run.device);
        }
    }
}

}  // namespace

void DrawLevels(const TextRun& run) {
    Device& device = run.device;
    const Font& font = *device.font;
    if (run.colour != kKeepColourRamp) BuildRamp(device, font, run.colour);
    const bool jitter = (font.flags & kFontJitter) != 0;
    const uint32_t values = uint32_t(run.text.size()) + 1;
    if (jitter) {
        RandomSpan16(Advance(GraphicDataBuffer, kJitterXRegion.offset), values, font.jitterX);
        RandomSpan16(Advance(GraphicDataBuffer, kJitterYOffset), values, font.jitterY);
    }
    const uint8_t* shifts = jitter ? HostPointer(GraphicDataBuffer, kJitterYOffset + values * 2) : nullptr;
    const auto shift = [&](uint32_t at) {
        uint16_t value;
        std::memcpy(&value, shifts + at, 2);
        return int32_t(value);
    };
    const uint8_t* ramp = HostPointer({0, device.workBuffer}, kWorkBufferSize);
    const Glyphs glyphs = GlyphsOf(device);
    uint32_t cursor = uint32_t(run.x);
    for (size_t n = 0; n < run.text.size(); ++n) {
        const uint8_t code = Code(run.text[n]);
        if (!glyphs.Has(code)) {
            cursor += MissingAdvance(font);
            continue;
        }
        const LevelsGlyph glyph = Read(glyphs, code);
        const int32_t dx = jitter ? shift(uint32_t(n) * 2) : 0;
        const int32_t dy = jitter ? shift(kJitterYOffset + uint32_t(n) * 2) : 0;
        cursor += uint32_t(glyph.xOffset);
        DrawGlyph(run, glyph, int64_t(int32_t(cursor)) + dx, int64_t(run.y) + glyph.yOffset + dy, ramp);
        cursor += font.spacing + (IsFixedCell(font) ? font.cellWidth : uint32_t(glyph.width));
    }
}

}  // namespace orbex::text
