#include "text/clipped_lines.h"

#include <algorithm>
#include <bit>

#include "draw/primitives.h"
#include "pixel/color.h"

namespace orbex {
namespace {

constexpr uint8_t kBelow = 8, kAbove = 4, kRight = 2, kLeft = 1;
// Each clipping step puts one point on a border line, so four steps settle
// any line; the bound only guards the loop.
constexpr int kMaxClipSteps = 8;
constexpr uint32_t kHalf = 0x7FFF;

struct Point {
    int64_t x, y;
};

// span * part / whole, truncated toward zero.  Both factors can reach 2^32
// (end points at opposite ends of the 32-bit range, a border past one of
// them), so the product needs more than 64 bits; the quotient lies between
// 0 and span, since part never exceeds whole.
int64_t Scale(int64_t span, int64_t part, int64_t whole) {
    __extension__ using Wide = __int128;
    return int64_t(Wide(span) * part / whole);
}

// The point where the segment a-b meets the border that `out` names.
Point BorderPoint(Point a, Point b, uint8_t out, const draw::ClipRect& clip) {
    if (out & kBelow) return {a.x + Scale(b.x - a.x, clip.bottom - a.y, b.y - a.y), clip.bottom};
    if (out & kAbove) return {a.x + Scale(b.x - a.x, clip.top - a.y, b.y - a.y), clip.top};
    if (out & kRight) return {clip.right, a.y + Scale(b.y - a.y, clip.right - a.x, b.x - a.x)};
    return {clip.left, a.y + Scale(b.y - a.y, clip.left - a.x, b.x - a.x)};
}

uint8_t Outcode(Point p, const draw::ClipRect& clip) {
    uint8_t code = p.y > clip.bottom ? kBelow : (p.y < clip.top ? kAbove : 0);
    code |= p.x > clip.right ? kRight : (p.x < clip.left ? kLeft : 0);
    return code;
}

// Clips a-b to `clip` (inclusive); false when nothing of it is inside.
bool ClipSegment(Point& a, Point& b, const draw::ClipRect& clip) {
    if (clip.left > clip.right || clip.top > clip.bottom) return false;
    uint8_t codeA = Outcode(a, clip), codeB = Outcode(b, clip);
    for (int step = 0; step <= kMaxClipSteps; ++step) {
        if ((codeA | codeB) == 0) return true;
        if (codeA & codeB) return false;
        const bool first = codeA != 0;
        const Point p = BorderPoint(a, b, first ? codeA : codeB, clip);
        if (first) {
            a = p;
            codeA = Outcode(a, clip);
        } else {
            b = p;
            codeB = Outcode(b, clip);
        }
    }
    return false;
}

uint8_t Strength(uint32_t acc) { return uint8_t(((acc & 0xFFFFu) + kHalf) >> 8); }

}  // namespace

uint8_t LineOutcode(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
    return Outcode({x, y}, {left, top, right, bottom});
}

void DrawLine(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t flags) {
    // The viewport as far as it lies on the device, relative to its corner.
    draw::ClipRect clip = draw::DeviceClip(device);
    clip = {int32_t(int64_t(clip.left) - device.viewLeft), int32_t(int64_t(clip.top) - device.viewTop),
            int32_t(int64_t(clip.right) - device.viewLeft),
            int32_t(int64_t(clip.bottom) - device.viewTop)};
    Point a{x1, y1}, b{x2, y2};
    if (!ClipSegment(a, b, clip)) return;
    const int32_t ax = int32_t(a.x + device.viewLeft), ay = int32_t(a.y + device.viewTop);
    const int32_t bx = int32_t(b.x + device.viewLeft), by = int32_t(b.y + device.viewTop);
    if (flags & kLineSmooth) SmoothLine(device, ax, ay, bx, by, colour);
    else device.Line(ax, ay, bx, by, colour, device);
}

void SmoothLine(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    RgbTriple triple{};
    device.UnpackColor(colour, triple);
    const uint32_t rgb = uint32_t(triple.red) << 16 | uint32_t(triple.green) << 8 | triple.blue;
    const int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    const bool horizontal = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy);
    if (horizontal ? x1 > x2 : y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int64_t major = horizontal ? int64_t(x2) - x1 : int64_t(y2) - y1;
    const int64_t minor = horizontal ? int64_t(y2) - y1 : int64_t(x2) - x1;
    const uint32_t gradient = major == 0 ? 0 : uint32_t(int32_t(minor * 65536 / major));
    uint32_t acc = horizontal ? uint32_t(y1) * 65536u - kHalf : uint32_t(x1) * 65536u + kHalf;

    // Steps before coordinate 0 or past the clip's far edge blend nothing in
    // any form of BlendPixel, so they are skipped rather than walked.
    const draw::ClipRect clip = draw::DeviceClip(device);
    const int64_t from = horizontal ? x1 : y1;
    const int64_t first = std::max<int64_t>(from, 0);
    const int64_t last = std::min<int64_t>(horizontal ? x2 : y2, horizontal ? clip.right : clip.bottom);
    const int64_t skipped = std::max<int64_t>(first - from, 0);
    acc += uint32_t(skipped) * gradient;
    uint32_t pattern = std::rotl(1u, int(skipped % 32));
    for (int64_t i = first; i <= last; ++i) {
        const uint8_t f = Strength(acc);
        if (pattern & device.LineStyle) {
            const int32_t at = RoundFixed(acc);
            const int32_t c = int32_t(i);
            if (horizontal) {
                device.BlendPixel(c, at, rgb, uint16_t(255 - f), device);
                device.BlendPixel(c, at + 1, rgb, f, device);
            } else {
                device.BlendPixel(at - 1, c, rgb, uint16_t(255 - f), device);
                device.BlendPixel(at, c, rgb, f, device);
            }
        }
        pattern = std::rotl(pattern, 1);
        acc += gradient;
    }
}

void DrawHLine(Device& device, int32_t x, int32_t y, int32_t length, uint32_t colour) {
    device.HLine(x, y, length, colour, device);
}

void DrawVLine(Device& device, int32_t x, int32_t y, int32_t length, uint32_t colour) {
    device.VLine(int16_t(x), int16_t(y), int16_t(length), colour, device);
}

}  // namespace orbex
