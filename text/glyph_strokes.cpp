// Stroke glyphs: pen moves and lines, scaled by the text scale and rotated
// by the text direction, drawn with DrawLine.
#include <cmath>
#include <numbers>

#include "text/clipped_lines.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace orbex {
namespace text {
namespace {

struct Pen {
    int32_t x, y;
};

// Where the points of one character go.  At direction 0 the scaled offsets
// are rounded on their own; at any other direction the scaled point is
// rotated about the viewport's origin (counter-clockwise on the screen) and
// rounded there.
class StrokeMap {
public:
    StrokeMap(const Device& device, int32_t x, int32_t y)
        : x_(x), y_(y), scaleX_(device.textScaleX), scaleY_(device.textScaleY),
          rotated_(device.textDirection != 0) {
        const double theta = device.textDirection * std::numbers::pi / 180;
        cos_ = std::cos(theta);
        sin_ = std::sin(theta);
    }
    Pen Origin() const { return rotated_ ? Rotate(x_, y_) : Pen{x_, y_}; }
    Pen Point(uint8_t dx, uint8_t dy) const {
        if (!rotated_) {
            return {Saturate(int64_t(x_) + Round(dx * scaleX_)),
                    Saturate(int64_t(y_) + Round(dy * scaleY_))};
        }
        return Rotate(x_ + dx * scaleX_, y_ + dy * scaleY_);
    }

private:
    Pen Rotate(double x, double y) const {
        return {Round(x * cos_ + y * sin_), Round(-x * sin_ + y * cos_)};
    }
    int32_t x_, y_;
    double scaleX_, scaleY_;
    bool rotated_;
    double cos_ = 1, sin_ = 0;
};

}  // namespace

void DrawStrokes(const TextRun& run) {
    uint32_t cursor = uint32_t(run.x);
    for (char c : run.text) {
        const int32_t advance = DrawStrokeGlyph(run.device, int32_t(cursor), run.y, Code(c), run.colour);
        cursor += run.device.font->spacing + uint32_t(advance);
    }
}

}  // namespace text

int32_t DrawStrokeGlyph(Device& device, int32_t x, int32_t y, uint8_t character, uint32_t colour) {
    using namespace text;
    if (device.font == nullptr || !FontLoaded(*device.font) || !IsStroke(*device.font)) return 0;
    const Font& font = *device.font;
    const Glyphs glyphs(font, 0);
    if (!glyphs.Has(character)) return uint16_t(font.missingWidth);
    const uint32_t offset = glyphs.Offset(character);
    const uint8_t* header = glyphs.Bytes(offset, kStrokeHeader);
    const uint32_t points = uint32_t(header[2]) | uint32_t(header[3]) << 8;
    const uint8_t advance = header[0];
    const uint8_t* point = glyphs.Bytes(offset + kStrokeHeader, points * kStrokePointSize);
    const StrokeMap map(device, x, y);
    const uint32_t flags = (device.textFlags & kTextSmooth) ? kLineSmooth : 0;
    Pen pen = map.Origin();
    for (uint32_t i = 0; i < points; ++i, point += kStrokePointSize) {
        const Pen to = map.Point(point[1], point[2]);
        if (point[0] != kStrokeMove) DrawLine(device, pen.x, pen.y, to.x, to.y, colour, flags);
        pen = to;
    }
    return Round(advance * device.textScaleX);
}

}  // namespace orbex
