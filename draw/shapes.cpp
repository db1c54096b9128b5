// Rectangles, circles, ellipses, pies and arcs, and the row machinery every
// shape is drawn with: rows of intervals, their borders and the runs that
// reach the device.
#include <cmath>
#include <limits>

#include "draw/lines.h"
#include "draw/shapes_internal.h"
#include "draw/smooth_shapes_internal.h"

namespace orbex {
namespace draw {

__extension__ using Wide = unsigned __int128;

// --- Runs ------------------------------------------------------------------

// StyledHLine takes 16-bit coordinates and lengths: longer runs go in pieces.
constexpr int64_t kStyledPiece = 0x7FFF;

RunWriter::RunWriter(Device& device, uint32_t colour, uint32_t mode)
    : device_(device), colour_(colour), mode_(mode),
      plain_(RasterOperation(mode) == 0 && device.FillPattern[0] == kFillSolid),
      clip_(DeviceClip(device)), hline_(device.HLine), styled_(device.StyledHLine) {
    if (device.depth == 8) {
        const bool linear = IsLinear(device);
        hline_ = linear ? HLine<Pixel8, LinearAccess> : HLine<Pixel8, BankedAccess>;
        styled_ = linear ? StyledHLine<Pixel8, LinearAccess> : StyledHLine<Pixel8, BankedAccess>;
    }
}

void RunWriter::Run(int64_t Y, int64_t left, int64_t right) const {
    if (Y < clip_.top || Y > clip_.bottom) return;
    left = std::max<int64_t>(left, clip_.left);
    right = std::min<int64_t>(right, int64_t(clip_.right) + 1);
    if (left >= right) return;
    // Relative to the viewport's corner, as the slots take them.
    const int64_t x = left - device_.viewLeft, y = Y - device_.viewTop;
    const int64_t n = right - left;
    if (plain_) {
        if (x > INT32_MAX || y > INT32_MAX) return;
        hline_(int32_t(x), int32_t(y), int32_t(n), colour_, device_);
        return;
    }
    if (y > kStyledPiece) return;
    for (int64_t done = 0; done < n && x + done <= kStyledPiece; done += kStyledPiece) {
        const int64_t piece = std::min(n - done, kStyledPiece);
        styled_(int16_t(x + done), int16_t(y), int16_t(piece), colour_, mode_, device_);
    }
}

void RunWriter::Rect(int64_t top, int64_t bottom, int64_t left, int64_t right) const {
    top = std::max<int64_t>(top, clip_.top);
    bottom = std::min<int64_t>(bottom, int64_t(clip_.bottom) + 1);
    left = std::max<int64_t>(left, clip_.left);
    right = std::min<int64_t>(right, int64_t(clip_.right) + 1);
    if (left >= right || top >= bottom) return;
    if (!plain_) {
        for (int64_t Y = top; Y < bottom; ++Y) Run(Y, left, right);
        return;
    }
    // Clipped, the columns and rows fit the slot's 32-bit arguments.
    const int32_t x = int32_t(left - device_.viewLeft), n = int32_t(right - left);
    for (int64_t Y = top; Y < bottom; ++Y) hline_(x, int32_t(Y - device_.viewTop), n, colour_, device_);
}

bool RunWriter::Block(int64_t top, int64_t bottom, int64_t left, int64_t right) const {
    const Device& d = device_;
    if (!plain_ || !IsLinear(d) || clip_.left != 0 || clip_.right != int32_t(d.width) - 1) return false;
    if (left > 0 || right < d.width || d.bytesPerLine != uint32_t(d.width) * d.bytesPerPixel) return false;
    top = std::max<int64_t>(top, clip_.top);
    bottom = std::min<int64_t>(bottom, int64_t(clip_.bottom) + 1);
    if (top >= bottom) return true;
    // The fill span the HLine slot calls, over all the rows in one call.
    const SpanRoutine fills[4] = {RasterRoutines.RunFillSpan8, RasterRoutines.RunFillSpan16,
                                  RasterRoutines.RunFillSpan24, RasterRoutines.RunFillSpan32};
    const uint64_t bytes = uint64_t(bottom - top) * d.bytesPerLine;
    if (d.bytesPerPixel < 1 || d.bytesPerPixel > 4 || bytes > UINT32_MAX) return false;
    // The block reaches the screen's memory past its slots: what the library
    // shows over the screen (the mouse cursor) comes off first.
    DeviceDrawingBracket bracket(device_);
    fills[d.bytesPerPixel - 1]({LinearAccess::Offset(d, 0, int32_t(top)), d.writeSelector}, uint32_t(bytes), colour_);
    return true;
}

// --- Rows of intervals -------------------------------------------------------

bool IntersectRows(const RowIntervals& row, const RowIntervals& mask, RowIntervals& out) {
    uint32_t i = 0, j = 0;
    while (i < row.size() && j < mask.size()) {
        const int64_t left = std::max(row[i].left, mask[j].left);
        const int64_t right = std::min(row[i].right, mask[j].right);
        if (left < right && !out.push_back({left, right})) return false;
        if (row[i].right < mask[j].right) ++i;
        else ++j;
    }
    return true;
}

bool BorderOfRow(const RowIntervals& above, const RowIntervals& row, const RowIntervals& below,
                 RowIntervals& outline) {
    uint32_t ia = 0, ib = 0;
    for (uint32_t k = 0; k < row.size(); ++k) {
        const int64_t left = row[k].left, right = row[k].right;
        // Inside pixels of this interval: not at its ends, with the pixels
        // above and below in the shape.
        const int64_t innerLeft = left + 1, innerRight = right - 1;
        while (ia < above.size() && above[ia].right <= innerLeft) ++ia;
        while (ib < below.size() && below[ib].right <= innerLeft) ++ib;
        int64_t cursor = left;
        for (uint32_t ja = ia, jb = ib; ja < above.size() && jb < below.size();) {
            const int64_t from = std::max({innerLeft, above[ja].left, below[jb].left});
            if (from >= innerRight) break;
            const int64_t to = std::min({innerRight, above[ja].right, below[jb].right});
            if (from < to) {
                if (!AppendInterval(outline, cursor, from)) return false;
                cursor = to;
            }
            if (above[ja].right < below[jb].right) ++ja;
            else ++jb;
        }
        if (!AppendInterval(outline, cursor, right)) return false;
    }
    return true;
}

bool FillRows(ShapeRows& shape, const RunWriter& writer) {
    if (writer.Empty()) return true;
    int64_t first, last;
    shape.Rows(first, last);
    first = std::max<int64_t>(first, writer.clip().top);
    last = std::min<int64_t>(last, writer.clip().bottom);
    if (first > last || !shape.Start(first)) return first > last;
    RowIntervals row;
    for (int64_t Y = first; Y <= last; ++Y) {
        row.clear();
        if (!shape.Next(row)) return false;
        writer.Row(Y, row);
    }
    return true;
}

bool BorderRows(ShapeRows& shape, const RunWriter& writer, ShapeRows* mask) {
    if (writer.Empty()) return true;
    int64_t first, last;
    shape.Rows(first, last);
    first = std::max<int64_t>(first, writer.clip().top);
    last = std::min<int64_t>(last, writer.clip().bottom);
    if (first > last) return true;
    // Three rows in turn: the one drawn and its neighbours.
    RowIntervals buffers[3], outline, masked, maskRow;
    RowIntervals* above = &buffers[0];
    RowIntervals* row = &buffers[1];
    RowIntervals* below = &buffers[2];
    if (!shape.Start(first - 1) || !shape.Next(*above) || !shape.Next(*row)) return false;
    if (mask && !mask->Start(first)) return false;
    for (int64_t Y = first; Y <= last; ++Y) {
        below->clear();
        outline.clear();
        if (!shape.Next(*below) || !BorderOfRow(*above, *row, *below, outline)) return false;
        if (mask) {
            maskRow.clear();
            masked.clear();
            if (!mask->Next(maskRow) || !IntersectRows(outline, maskRow, masked)) return false;
            writer.Row(Y, masked);
        } else {
            writer.Row(Y, outline);
        }
        std::swap(above, row);
        std::swap(row, below);
    }
    return true;
}

bool MaskedRows::Next(RowIntervals& out) {
    a_.clear();
    b_.clear();
    return shape_.Next(a_) && mask_.Next(b_) && IntersectRows(a_, b_, out);
}

// --- Rectangles ----------------------------------------------------------------

namespace {

// Columns left ... right - 1 of rows top ... bottom - 1, absolute.
class RectRows : public ShapeRows {
public:
    RectRows(int64_t left, int64_t top, int64_t right, int64_t bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom) {}
    void Rows(int64_t& first, int64_t& last) const override {
        first = top_;
        last = bottom_ - 1;
    }
    bool Start(int64_t Y) override {
        y_ = Y;
        return true;
    }
    bool Block(const RunWriter& writer) const {
        return left_ < right_ && writer.Block(top_, bottom_, left_, right_);
    }
    void Fill(const RunWriter& writer) const { writer.Rect(top_, bottom_, left_, right_); }
    bool Next(RowIntervals& out) override {
        const bool inside = y_ >= top_ && y_ < bottom_;
        ++y_;
        return !inside || AppendInterval(out, left_, right_);
    }

private:
    int64_t left_, top_, right_, bottom_;
    int64_t y_ = 0;
};

RectRows AbsoluteRect(const Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return RectRows(int64_t(std::min(x1, x2)) + device.viewLeft,
                    int64_t(std::min(y1, y2)) + device.viewTop,
                    int64_t(std::max(x1, x2)) + device.viewLeft,
                    int64_t(std::max(y1, y2)) + device.viewTop);
}

}  // namespace

// --- Ellipses --------------------------------------------------------------------

int64_t EllipseRows::HalfWidth(int64_t dy) const {
    // With P = 2 rx + 1, Q = 2 ry + 1 the column dx is inside when
    // (2 dx)^2 Q^2 < P^2 (Q^2 - (2 dy)^2); no pixel centre lies on the rim
    // (the proof is in the parities: P and Q are odd, 2 dx and 2 dy even).
    const Wide P = Wide(2 * rx_ + 1), Q = Wide(2 * ry_ + 1);
    const Wide Y2 = Wide(2 * (dy < 0 ? -dy : dy));
    const Wide bound = P * P * (Q * Q - Y2 * Y2);
    auto inside = [&](int64_t dx) { return Wide(2 * dx) * Wide(2 * dx) * Q * Q < bound; };
    const long double t = (long double)(Y2) / (long double)(Q);
    int64_t h = int64_t((long double)(rx_ + 0.5L) * std::sqrt(std::max(0.0L, 1.0L - t * t)));
    h = std::clamp<int64_t>(h, 0, rx_);
    while (h > 0 && !inside(h)) --h;
    while (h < rx_ && inside(h + 1)) ++h;
    return h;
}

bool EllipseRows::Next(RowIntervals& out) {
    const int64_t dy = y_++ - cy_;
    if (dy < -ry_ || dy > ry_) return true;
    const int64_t h = HalfWidth(dy);
    return AppendInterval(out, cx_ - h, cx_ + h + 1);
}

// --- Sectors ------------------------------------------------------------------------

void RayDirection(int32_t degrees, int64_t& x, int64_t& y) {
    constexpr double kScale = double(1 << 24);
    const int32_t reduced = int32_t(((int64_t(degrees) % 360) + 360) % 360);
    const double radians = reduced * (3.14159265358979323846 / 180.0);
    x = std::llround(std::cos(radians) * kScale);
    y = -std::llround(std::sin(radians) * kScale);
}

namespace {

int64_t CeilDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a > 0) == (b > 0))) ++q;
    return q;
}

}  // namespace

SectorRows::SectorRows(int64_t cx, int64_t cy, int32_t startAngle, int32_t endAngle)
    : cx_(cx), cy_(cy) {
    const int64_t sweep = int64_t(endAngle) - startAngle;
    if (sweep == 0) {
        empty_ = true;
        return;
    }
    if (sweep >= 360 || sweep <= -360) {
        full_ = true;
        return;
    }
    const int64_t turn = ((sweep % 360) + 360) % 360;
    RayDirection(startAngle, first_.x, first_.y);
    RayDirection(endAngle, second_.x, second_.y);
    // More than half a turn: the complement of the sector the other way.
    reflex_ = turn > 180;
    if (reflex_) std::swap(first_, second_);
}

// The side of a point p against a ray d is the sign of d.x p.y - d.y p.x
// (negative: counter-clockwise ahead on the screen, y growing downwards).
// Pixel centres on the ray are nudged right by e and down by e^2, which
// adds -d.y e + d.x e^2: the sign of -d.y decides, or that of d.x.
void SectorRows::Ahead(Ray ray, int64_t dy, int64_t& from, int64_t& to) {
    const int64_t c = ray.x * dy;
    from = kFarLeft;
    to = kFarRight;
    if (ray.y == 0) {
        if (!(c < 0 || (c == 0 && ray.x < 0))) from = to = 0;
    } else if (ray.y > 0) {
        from = CeilDiv(c, ray.y);  // d.x dy - d.y x < 0  <=>  x > c / d.y; a tie is ahead
    } else {
        to = CeilDiv(c, ray.y);  // x < c / d.y; a tie is behind
    }
}

bool SectorRows::Next(RowIntervals& out) {
    const int64_t dy = y_++ - cy_;
    if (empty_) return true;
    if (full_) return out.push_back({kFarLeft, kFarRight});
    // Ahead of the first ray and not ahead of the second.
    int64_t a0, a1, b0, b1;
    Ahead(first_, dy, a0, a1);
    Ahead(second_, dy, b0, b1);
    // Not ahead of the second: the complement of [b0, b1), one side of it.
    int64_t n0 = kFarLeft, n1 = kFarRight;
    if (b0 >= b1) {
    } else if (b0 == kFarLeft && b1 == kFarRight) {
        n0 = n1 = 0;
    } else if (b0 == kFarLeft) {
        n0 = b1;
    } else {
        n1 = b0;
    }
    int64_t left = std::max(a0, n0), right = std::min(a1, n1);
    if (left >= right) left = right = 0;
    auto absolute = [&](int64_t v) { return v == kFarLeft || v == kFarRight ? v : v + cx_; };
    if (!reflex_) return AppendInterval(out, absolute(left), absolute(right));
    if (left >= right) return out.push_back({kFarLeft, kFarRight});
    return AppendInterval(out, kFarLeft, absolute(left)) &&
           AppendInterval(out, absolute(right), kFarRight);
}

// --- The public shapes ---------------------------------------------------------------

namespace {

bool RadiusOk(int32_t r) { return r >= 0 && r <= kMaxShapeRadius; }

EllipseRows AbsoluteEllipse(const Device& device, int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
    return EllipseRows(int64_t(cx) + device.viewLeft, int64_t(cy) + device.viewTop, rx, ry);
}

}  // namespace
}  // namespace draw

using draw::RunWriter;

void FillRect(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t mode) {
    draw::RectRows rect = draw::AbsoluteRect(device, x1, y1, x2, y2);
    const RunWriter writer(device, colour, mode);
    if (!writer.Empty() && !rect.Block(writer)) rect.Fill(writer);
}

void DrawRect(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
              uint32_t mode) {
    draw::RectRows rect = draw::AbsoluteRect(device, x1, y1, x2, y2);
    draw::BorderRows(rect, RunWriter(device, colour, mode));
}

void FillEllipse(Device& device, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour,
                 uint32_t mode) {
    if (!draw::RadiusOk(rx) || !draw::RadiusOk(ry)) return;
    draw::EllipseRows ellipse = draw::AbsoluteEllipse(device, cx, cy, rx, ry);
    if ((mode & kShapeSmooth) && draw::CanSmooth(device)) {
        draw::SmoothEllipse(device, int64_t(cx) + device.viewLeft, int64_t(cy) + device.viewTop,
                            rx, ry, colour);
        return;
    }
    draw::FillRows(ellipse, RunWriter(device, colour, mode));
}

void DrawEllipse(Device& device, int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint32_t colour,
                 uint32_t mode) {
    if (!draw::RadiusOk(rx) || !draw::RadiusOk(ry)) return;
    draw::EllipseRows ellipse = draw::AbsoluteEllipse(device, cx, cy, rx, ry);
    draw::BorderRows(ellipse, RunWriter(device, colour, mode));
}

void FillCircle(Device& device, int32_t cx, int32_t cy, int32_t radius, uint32_t colour,
                uint32_t mode) {
    FillEllipse(device, cx, cy, radius, radius, colour, mode);
}

void DrawCircle(Device& device, int32_t cx, int32_t cy, int32_t radius, uint32_t colour,
                uint32_t mode) {
    DrawEllipse(device, cx, cy, radius, radius, colour, mode);
}

void FillPie(Device& device, int32_t cx, int32_t cy, int32_t radius, int32_t startAngle,
             int32_t endAngle, uint32_t colour, uint32_t mode) {
    if (!draw::RadiusOk(radius)) return;
    draw::EllipseRows circle = draw::AbsoluteEllipse(device, cx, cy, radius, radius);
    draw::SectorRows sector(int64_t(cx) + device.viewLeft, int64_t(cy) + device.viewTop,
                            startAngle, endAngle);
    if (sector.Nothing()) return;
    draw::MaskedRows pie(circle, sector);
    draw::FillRows(pie, RunWriter(device, colour, mode));
}

void DrawArc(Device& device, int32_t cx, int32_t cy, int32_t radius, int32_t startAngle,
             int32_t endAngle, uint32_t colour, uint32_t mode) {
    if (!draw::RadiusOk(radius)) return;
    draw::EllipseRows circle = draw::AbsoluteEllipse(device, cx, cy, radius, radius);
    draw::SectorRows sector(int64_t(cx) + device.viewLeft, int64_t(cy) + device.viewTop,
                            startAngle, endAngle);
    if (sector.Nothing()) return;
    draw::BorderRows(circle, RunWriter(device, colour, mode), &sector);
}

}  // namespace orbex
