// The rows of a polygon under the sample rule: an edge list sorted by its
// top row and the list of edges that cross the current row, each carrying
// its exact crossing as an integer and a remainder.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/error.h"
#include "draw/shapes_internal.h"

namespace orbex::draw {

class PolygonRows : public ShapeRows {
public:
    // Points relative to (originX, originY); the caller keeps them.
    PolygonRows(const ShapePoint* points, uint32_t count, int64_t originX, int64_t originY,
                bool nonZero)
        : points_(points), count_(count), originX_(originX), originY_(originY), nonZero_(nonZero) {}
    // Sorts the edges; kErrorOutOfMemory when the heap cannot hold them.
    ErrorCode Prepare();
    void Rows(int64_t& first, int64_t& last) const override {
        first = first_;
        last = last_;
    }
    bool Start(int64_t Y) override;
    bool Next(RowIntervals& out) override;

private:
    // An edge oriented downwards: crossing column x = top.x + q on the
    // current row, where q = ceil(num / dy) and r = q dy - num (0 <= r < dy)
    // for num = (row - top.y) dx.  One row further adds dx = dq dy + dr.
    struct Active {
        int64_t x, r, dq, dr, dy, bottom;
        int32_t winding;
    };
    struct Vertex {
        int64_t x, y;
    };
    Vertex Point(uint32_t i) const {
        return {points_[i].x + originX_, points_[i].y + originY_};
    }
    // The edge from point i to the next, its top and bottom rows, winding.
    void Edge(uint32_t i, Vertex& top, Vertex& bottom, int32_t& winding) const;
    int64_t TopRow(uint32_t i) const {
        return std::min(Point(i).y, Point(i + 1 == count_ ? 0 : i + 1).y);
    }
    bool Activate(uint32_t edge, int64_t Y);
    void Step();

    const ShapePoint* points_;
    uint32_t count_;
    int64_t originX_, originY_;
    bool nonZero_;
    HeapArray<uint32_t, 16> order_;  // edges that span rows, by top row
    HeapArray<Active, 16> active_;
    uint32_t nextEdge_ = 0;           // first edge of order_ not yet activated
    int64_t first_ = 1, last_ = 0;    // rows the polygon can touch
    int64_t y_ = 0;
};

}  // namespace orbex::draw
