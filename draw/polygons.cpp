// Polygons and triangles under the sample rule, filled or as the border of
// the fill, with the even-odd or the non-zero winding rule.
//
// An edge counts on the rows from its upper end down to, not including,
// its lower end; on such a row it crosses at an exact rational column c,
// and the pixel centres at or right of c lie to its right.  Only ceil(c)
// matters, which each edge keeps as an integer and a remainder and steps
// row by row without division.  Horizontal edges never count: the rows
// they bound follow from the others.
#include <algorithm>

#include "draw/polygon_rows_internal.h"
#include "draw/smooth_shapes_internal.h"

namespace orbex {
namespace draw {

__extension__ using Wide = __int128;

void PolygonRows::Edge(uint32_t i, Vertex& top, Vertex& bottom, int32_t& winding) const {
    const Vertex a = Point(i), b = Point(i + 1 == count_ ? 0 : i + 1);
    winding = a.y < b.y ? 1 : -1;
    top = a.y < b.y ? a : b;
    bottom = a.y < b.y ? b : a;
}

ErrorCode PolygonRows::Prepare() {
    if (!order_.Reserve(count_)) return kErrorOutOfMemory;
    for (uint32_t i = 0; i < count_; ++i) {
        const int64_t y0 = Point(i).y, y1 = Point(i + 1 == count_ ? 0 : i + 1).y;
        if (y0 == y1) continue;
        order_.push_back(i);
        first_ = order_.size() == 1 ? std::min(y0, y1) : std::min({first_, y0, y1});
        last_ = order_.size() == 1 ? std::max(y0, y1) - 1 : std::max({last_, y0 - 1, y1 - 1});
    }
    std::sort(order_.data(), order_.data() + order_.size(),
              [&](uint32_t a, uint32_t b) { return TopRow(a) < TopRow(b); });
    return 0;
}

bool PolygonRows::Activate(uint32_t edge, int64_t Y) {
    Vertex top, bottom;
    int32_t winding;
    Edge(edge, top, bottom, winding);
    if (Y >= bottom.y) return true;
    const int64_t dx = bottom.x - top.x, dy = bottom.y - top.y;
    const Wide num = Wide(Y - top.y) * dx;
    Wide q = num / dy;
    if (q * dy < num) ++q;  // ceil: dy > 0
    Active a;
    a.x = top.x + int64_t(q);
    a.r = int64_t(q * dy - num);
    a.dq = dx / dy;
    if (a.dq * dy > dx) --a.dq;  // floor
    a.dr = dx - a.dq * dy;
    a.dy = dy;
    a.bottom = bottom.y;
    a.winding = winding;
    return active_.push_back(a);
}

bool PolygonRows::Start(int64_t Y) {
    active_.clear();
    nextEdge_ = 0;
    y_ = Y;
    for (; nextEdge_ < order_.size() && TopRow(order_[nextEdge_]) <= Y; ++nextEdge_) {
        if (!Activate(order_[nextEdge_], Y)) return false;
    }
    return true;
}

// Every active edge one row down; the edges that end there leave.
void PolygonRows::Step() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < active_.size(); ++i) {
        Active a = active_[i];
        if (a.bottom == y_ + 1) continue;
        a.x += a.dq;
        if (a.dr > a.r) {
            ++a.x;
            a.r += a.dy - a.dr;
        } else {
            a.r -= a.dr;
        }
        active_[kept++] = a;
    }
    active_.resize_down(kept);
}

bool PolygonRows::Next(RowIntervals& out) {
    // Crossings in column order.
    Active* a = active_.data();
    SortNearlySorted(a, active_.size(), [](const Active& e) { return e.x; });
    int32_t winding = 0;
    int64_t start = 0;
    for (uint32_t i = 0; i < active_.size();) {
        const int64_t x = a[i].x;
        const bool wasInside = nonZero_ ? winding != 0 : (winding & 1) != 0;
        for (; i < active_.size() && a[i].x == x; ++i) winding += a[i].winding;
        const bool inside = nonZero_ ? winding != 0 : (winding & 1) != 0;
        if (inside && !wasInside) start = x;
        if (!inside && wasInside && !AppendInterval(out, start, x)) return false;
    }
    Step();
    ++y_;
    for (; nextEdge_ < order_.size() && TopRow(order_[nextEdge_]) <= y_; ++nextEdge_) {
        if (!Activate(order_[nextEdge_], y_)) return false;
    }
    return true;
}

namespace {

ErrorCode CheckPoints(const ShapePoint* points, uint32_t count) {
    if (count != 0 && points == nullptr) return kErrorGeneric;
    if (count > kMaxPolygonPoints) return kErrorOutOfRange;
    return 0;
}

ErrorCode Polygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                  uint32_t mode, bool border) {
    if (const ErrorCode check = CheckPoints(points, count)) return check;
    if (count < 3) return 0;
    // A smoothed fill without the memory for its rows falls back to the
    // plain fill, as the smoothed ellipse does.
    if (!border && (mode & kShapeSmooth) && CanSmooth(device) &&
        SmoothPolygon(device, points, count, colour, (mode & kShapeNonZero) != 0) == 0)
        return 0;
    PolygonRows polygon(points, count, device.viewLeft, device.viewTop, (mode & kShapeNonZero) != 0);
    if (const ErrorCode prepared = polygon.Prepare()) return prepared;
    const RunWriter writer(device, colour, mode);
    const bool done = border ? BorderRows(polygon, writer) : FillRows(polygon, writer);
    return done ? 0 : kErrorOutOfMemory;
}

}  // namespace
}  // namespace draw

ErrorCode FillPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                      uint32_t mode) {
    return draw::Polygon(device, points, count, colour, mode, false);
}

ErrorCode DrawPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                      uint32_t mode) {
    return draw::Polygon(device, points, count, colour, mode, true);
}

void FillTriangle(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3,
                  int32_t y3, uint32_t colour, uint32_t mode) {
    const ShapePoint corners[3] = {{x1, y1}, {x2, y2}, {x3, y3}};
    FillPolygon(device, corners, 3, colour, mode);
}

}  // namespace orbex
