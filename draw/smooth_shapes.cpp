// Antialiased polygons and ellipses.
//
// Each pixel row is sampled along kCoverageSubRows horizontal lines; on
// each line the shape is a set of exact intervals, and every pixel gets the
// length of its overlap with them in 1/256 of a pixel.  The sum over the
// lines is the pixel's coverage.  Whole pixels inside an interval go into
// a difference array, so a long interval costs two entries, and a row of a
// convex shape (one interval on every line) skips the columns that every
// line covers: those are stored as one run of the colour.
#include <algorithm>
#include <cmath>
#include <limits>

#include "draw/primitives.h"
#include "draw/shapes_internal.h"
#include "draw/smooth_shapes_internal.h"
#include "draw/spans_coverage.h"
#include "pixel/color.h"
#include "pixel/simd.h"

namespace orbex::draw {
namespace {

// One line's interval in 1/256 of a pixel from the clip's left edge.
struct FixedInterval {
    int64_t from, to;
    int32_t line;
};

constexpr uint32_t kInlineColumns = 1024;

// Coverage of one pixel row at a time, drawn when the row is complete.
class CoverageRow {
public:
    CoverageRow(Device& device, uint32_t colour) : device_(device), colour_(colour) {
        clip_ = DeviceClip(device);
        RgbTriple triple;
        device.UnpackColor(colour, triple);
        rgb_ = uint32_t(triple.blue) | uint32_t(triple.green) << 8 | uint32_t(triple.red) << 16;
        if (clip_.left > clip_.right || clip_.top > clip_.bottom) return;
        width_ = uint32_t(clip_.right - clip_.left + 1);
        if (!cells_.Reserve(width_ + 1) || !steps_.Reserve(width_ + 1) || !strengths_.Reserve(width_ + 1))
            return;
        std::fill_n(cells_.data(), width_ + 1, 0);
        std::fill_n(steps_.data(), width_ + 1, 0);
        ready_ = true;
    }
    bool Ready() const { return ready_; }
    const ClipRect& clip() const { return clip_; }

    // Columns left ... right (absolute, real) of sample line `line` of
    // the current row.
    bool Add(double left, double right, int32_t line) {
        int64_t a, b;
        Fixed(left, right, a, b);
        return AddFixed(a, b, line);
    }
    // Draws the row's coverage on row Y, and the same on row `mirror`
    // (a shape symmetric about a row between them) unless it is kNoRow.
    void Draw(int64_t Y, int64_t mirror = kNoRow);
    // One sample line's single interval (convex shapes), absolute columns,
    // as the fixed ends Add would store; empty when from >= to.
    void Fixed(double left, double right, int64_t& from, int64_t& to) const {
        const double origin = double(clip_.left) - 0.5, limit = double(width_) * kCoverageOne;
        from = int64_t(std::clamp((left - origin) * kCoverageOne, 0.0, limit) + 0.5);
        to = int64_t(std::clamp((right - origin) * kCoverageOne, 0.0, limit) + 0.5);
    }
    bool AddFixed(int64_t from, int64_t to, int32_t line) { return from >= to || pieces_.push_back({from, to, line}); }
    // A row whose every line holds one interval (fixed ends from[], to[])
    // with whole pixels inside all of them: the edge columns' coverage
    // summed directly, the same sums Draw makes of the pieces.  False when
    // the row is not such a row (add the pieces and Draw then).
    bool DrawConvex(const int64_t* from, const int64_t* to, int64_t Y, int64_t mirror);
    static constexpr int64_t kNoRow = INT64_MIN;

private:
    void Accumulate(const FixedInterval& piece, int64_t fullFrom, int64_t fullTo);
    void Scan(int64_t from, int64_t to);
    // Columns from ... to - 1 by their strengths: whole ones as runs.
    void DrawStrengths(int64_t from, int64_t to);
    void Full(int64_t from, int64_t to) const {
        if (from >= to) return;
        for (int64_t Y : rows_) {
            if (Y == kNoRow) continue;
            device_.HLine(int32_t(from + clip_.left - device_.viewLeft), int32_t(Y - device_.viewTop),
                          int32_t(to - from), colour_, device_);
        }
    }
    void Blend(int64_t x, int32_t alpha) const {
        for (int64_t Y : rows_) {
            if (Y != kNoRow)
                device_.BlendPixel(int32_t(x + clip_.left), int32_t(Y), rgb_, uint16_t(alpha), device_);
        }
    }

    Device& device_;
    uint32_t colour_, rgb_ = 0;
    ClipRect clip_{};
    uint32_t width_ = 0;
    bool ready_ = false;
    int64_t rows_[2] = {kNoRow, kNoRow};  // the rows being drawn
    HeapArray<int32_t, kInlineColumns + 1> cells_;  // partial coverage per column
    HeapArray<int32_t, kInlineColumns + 1> steps_;  // whole pixels: +one at start, -one past end
    HeapArray<uint8_t, kInlineColumns + 1> strengths_;
    HeapArray<FixedInterval, 32> pieces_;
};

void CoverageRow::Accumulate(const FixedInterval& p, int64_t fullFrom, int64_t fullTo) {
    const int64_t first = p.from >> 8, last = p.to >> 8;
    int32_t* cells = cells_.data();
    int32_t* steps = steps_.data();
    if (first == last) {
        cells[first] += int32_t(p.to - p.from);
        return;
    }
    cells[first] += int32_t(kCoverageOne - (p.from & 0xFF));
    cells[last] += int32_t(p.to & 0xFF);
    // Whole pixels first + 1 ... last - 1, except those every line covers.
    auto whole = [&](int64_t from, int64_t to) {
        if (from >= to) return;
        steps[from] += kCoverageOne;
        steps[to] -= kCoverageOne;
    };
    whole(first + 1, std::min(last, fullFrom));
    whole(std::max(first + 1, fullTo), last);
}

// Columns from ... to - 1: whole pixels as runs of the colour, the others
// blended with their strength.
void CoverageRow::Scan(int64_t from, int64_t to) {
    if (from >= to) return;
    uint8_t* strength = strengths_.data();
    CoverageRoutines.CoverageSpan(cells_.data() + from, steps_.data() + from, uint32_t(to - from),
                                  strength + from);
    DrawStrengths(from, to);
}

void CoverageRow::DrawStrengths(int64_t from, int64_t to) {
    const uint8_t* strength = strengths_.data();
    int64_t runStart = -1;
    for (int64_t x = from; x < to; ++x) {
        if (strength[x] == kCoverageWhole) {
            if (runStart < 0) runStart = x;
            continue;
        }
        if (runStart >= 0) Full(runStart, x);
        runStart = -1;
        if (strength[x]) Blend(x, strength[x]);
    }
    if (runStart >= 0) Full(runStart, to);
}

bool CoverageRow::DrawConvex(const int64_t* from, const int64_t* to, int64_t Y, int64_t mirror) {
    int64_t minFrom = from[0], maxFrom = from[0], minTo = to[0], maxTo = to[0];
    bool every = true;
    for (int line = 0; line < kCoverageSubRows; ++line) {
        every &= from[line] < to[line];
        minFrom = std::min(minFrom, from[line]);
        maxFrom = std::max(maxFrom, from[line]);
        minTo = std::min(minTo, to[line]);
        maxTo = std::max(maxTo, to[line]);
    }
    const int64_t fullFrom = (maxFrom + kCoverageOne - 1) >> 8, fullTo = minTo >> 8;
    if (!every || fullFrom >= fullTo) return false;
    rows_[0] = Y;
    rows_[1] = mirror == Y ? kNoRow : mirror;
    // Left of the whole run a line covers a column from its start on, right
    // of it up to its end: each column's sum over the lines.
    uint8_t* strength = strengths_.data();
    const int64_t lo = minFrom >> 8, end = std::min<int64_t>((maxTo >> 8) + 1, width_ + 1);
    for (int64_t x = lo; x < fullFrom; ++x) {
        int32_t sum = 0;
        for (int line = 0; line < kCoverageSubRows; ++line)
            sum += int32_t(std::clamp<int64_t>((x + 1) * kCoverageOne - from[line], 0, kCoverageOne));
        strength[x] = CoverageStrength(sum);
    }
    for (int64_t x = fullTo; x < end; ++x) {
        int32_t sum = 0;
        for (int line = 0; line < kCoverageSubRows; ++line)
            sum += int32_t(std::clamp<int64_t>(to[line] - x * kCoverageOne, 0, kCoverageOne));
        strength[x] = CoverageStrength(sum);
    }
    DrawStrengths(lo, fullFrom);
    Full(fullFrom, fullTo);
    DrawStrengths(fullTo, end);
    return true;
}

void CoverageRow::Draw(int64_t Y, int64_t mirror) {
    if (pieces_.size() == 0) return;
    rows_[0] = Y;
    rows_[1] = mirror == Y ? kNoRow : mirror;
    // A row whose every line holds one interval: the columns inside all of
    // them are whole.
    int32_t counts[kCoverageSubRows] = {};
    int64_t fullFrom = 0, fullTo = INT64_MAX, lo = INT64_MAX, hi = 0;
    for (uint32_t i = 0; i < pieces_.size(); ++i) {
        const FixedInterval& p = pieces_[i];
        ++counts[p.line];
        fullFrom = std::max(fullFrom, (p.from + kCoverageOne - 1) >> 8);
        fullTo = std::min(fullTo, p.to >> 8);
        lo = std::min(lo, p.from >> 8);
        hi = std::max(hi, p.to >> 8);
    }
    const bool convex = std::all_of(counts, counts + kCoverageSubRows, [](int32_t c) { return c == 1; });
    if (!convex || fullFrom >= fullTo) fullFrom = fullTo = 0;
    for (uint32_t i = 0; i < pieces_.size(); ++i) Accumulate(pieces_[i], fullFrom, fullTo);
    pieces_.clear();
    const int64_t end = std::min<int64_t>(hi + 1, width_ + 1);
    if (fullFrom < fullTo) {
        Scan(lo, fullFrom);
        Full(fullFrom, fullTo);
        // The one column of the whole run that a line may have touched: a
        // line starting on its left edge, or one ending whole pixels there.
        cells_[uint32_t(fullFrom)] = steps_[uint32_t(fullFrom)] = 0;
        Scan(fullTo, end);
    } else {
        Scan(lo, end);
    }
}

// The y of sample line `line` of row Y: pixel rows span Y - 1/2 ... Y + 1/2.
double LineY(int64_t Y, int line) { return double(Y) - 0.5 + (line + 0.5) / kCoverageSubRows; }

// Rows first ... last through the clip, each line's intervals added by
// `lineOf(y, next, line)` (next: the y of the line after it).
template <class Lines>
bool CoverRows(CoverageRow& row, int64_t first, int64_t last, Lines lineOf) {
    first = std::max<int64_t>(first, row.clip().top);
    last = std::min<int64_t>(last, row.clip().bottom);
    for (int64_t Y = first; Y <= last; ++Y) {
        for (int line = 0; line < kCoverageSubRows; ++line) {
            const double next = line + 1 < kCoverageSubRows ? LineY(Y, line + 1) : LineY(Y + 1, 0);
            if (!lineOf(LineY(Y, line), next, line)) return false;
        }
        row.Draw(Y);
    }
    return true;
}

// The polygon's edges as real lines, walked down sample line by line.
class PolygonLines {
public:
    PolygonLines(const ShapePoint* points, uint32_t count, int64_t ox, int64_t oy, bool nonZero)
        : points_(points), count_(count), ox_(ox), oy_(oy), nonZero_(nonZero) {}

    // The rows the polygon touches (none: top > bottom); false when the
    // heap cannot hold the edge list.
    bool Prepare(int64_t& top, int64_t& bottom) {
        top = 1;
        bottom = 0;
        if (!order_.Reserve(count_)) return false;
        double lo = 0, hi = 0;
        for (uint32_t i = 0; i < count_; ++i) {
            const Edge e = EdgeOf(i);
            if (e.y0 == e.y1) continue;
            lo = order_.size() ? std::min(lo, e.y0) : e.y0;
            hi = order_.size() ? std::max(hi, e.y1) : e.y1;
            order_.push_back(i);
        }
        if (order_.size() == 0) return true;
        // By their tops, as keys that hold the top (below the highest, it
        // fits 32 bits) over the index: the sort compares plain integers.
        lo_ = lo;
        for (uint32_t k = 0; k < order_.size(); ++k) {
            const uint32_t i = uint32_t(order_[k]);
            order_[k] = uint64_t(uint32_t(TopOf(i) - lo)) << 32 | i;
        }
        std::sort(order_.data(), order_.data() + order_.size());
        top = int64_t(std::floor(lo + 0.5));
        bottom = int64_t(std::floor(hi + 0.5));
        return true;
    }

    // Lines come in increasing y, 1 / kCoverageSubRows apart: each active
    // edge steps its crossing by its slope over that distance, and those
    // that end above the next line (`next`) are dropped on the way.  Each
    // interval inside the shape goes to emit(left, right), which returns
    // false when it cannot take it.
    template <bool NonZero, class Emit>
    bool Intervals(double y, double next, Emit emit) {
        if (!pruned_ || prunedFor_ != y) Prune(y);
        const uint32_t carried = active_.size();
        for (; next_ < order_.size() && lo_ + double(order_[next_] >> 32) <= y; ++next_) {
            const Edge e = EdgeOf(uint32_t(order_[next_]));
            if (e.y1 <= y) continue;
            if (!active_.push_back({e.x0 + (y - e.y0) * e.slope, e.slope / kCoverageSubRows, e.y1, e.winding}))
                return false;
        }
        Crossing* a = active_.data();
        const uint32_t n = active_.size();
        SortCrossings(a, carried, n);
        int32_t winding = 0;
        double start = 0, last = std::numeric_limits<double>::lowest();
        uint32_t kept = 0;
        bool ordered = true;
        for (uint32_t i = 0; i < n; ++i) {
            const Crossing c = a[i];
            if (c.bottom > next) {  // on to the next line
                const double x = c.x + c.step;
                ordered &= x >= last;
                last = x;
                a[kept++] = {x, c.step, c.bottom, c.winding};
            }
            if constexpr (!NonZero) {
                // Every crossing changes the parity: inside from each even one
                // to the odd one after it.
                if (!(i & 1)) start = c.x;
                else if (start < c.x && !emit(start, c.x)) return false;
                continue;
            }
            const bool was = winding != 0;
            winding += c.winding;
            const bool now = winding != 0;
            if (now && !was) start = c.x;
            if (!now && was && start < c.x && !emit(start, c.x)) return false;
        }
        active_.resize_down(kept);
        ordered_ = ordered;
        pruned_ = true;
        prunedFor_ = next;
        return true;
    }
    bool NonZero() const { return nonZero_; }

private:
    struct Edge {
        double x0, y0, x1, y1, slope;
        int32_t winding;
    };
    // An active edge: its crossing on the current line, the step to the
    // next line, the y where it ends.
    struct Crossing {
        double x, step, bottom;
        int32_t winding;
    };
    // Sorts the n crossings by x, the first `carried` of them those of the
    // line before.  Those are in order unless edges crossed in between
    // (seen as they were stepped); a few new ones each go straight to
    // their place, found by bisection, after crossings at the same x, as
    // an insertion sort would put them.  (Walking from the end, each new
    // edge passed half the active ones: on a small shape of many edges
    // that was most of the fill's time.)  Many new ones at once are sorted
    // with the rest, in bounded time.
    void SortCrossings(Crossing* a, uint32_t carried, uint32_t n) const {
        constexpr uint32_t kFewNew = 16;
        const auto key = [](const Crossing& c) { return c.x; };
        if (n - carried > kFewNew) return SortNearlySorted(a, n, key);
        if (!ordered_) SortNearlySorted(a, carried, key);
        for (uint32_t j = carried; j < n; ++j) {
            const Crossing c = a[j];
            Crossing* at = std::upper_bound(a, a + j, c.x, [](double x, const Crossing& d) { return x < d.x; });
            std::move_backward(at, a + j, a + j + 1);
            *at = c;
        }
    }
    // Drops the edges that end at or above line y.
    void Prune(double y) {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < active_.size(); ++i) {
            if (active_[i].bottom > y) active_[kept++] = active_[i];
        }
        active_.resize_down(kept);
    }
    double TopOf(uint32_t i) const {
        const ShapePoint& p = points_[i];
        const ShapePoint& q = points_[i + 1 == count_ ? 0 : i + 1];
        return double(std::min(p.y, q.y) + oy_);
    }
    Edge EdgeOf(uint32_t i) const {
        const ShapePoint& p = points_[i];
        const ShapePoint& q = points_[i + 1 == count_ ? 0 : i + 1];
        double ax = double(p.x + ox_), ay = double(p.y + oy_);
        double bx = double(q.x + ox_), by = double(q.y + oy_);
        const int32_t winding = ay < by ? 1 : -1;
        if (ay > by) {
            std::swap(ax, bx);
            std::swap(ay, by);
        }
        return {ax, ay, bx, by, ay == by ? 0.0 : (bx - ax) / (by - ay), winding};
    }

    const ShapePoint* points_;
    uint32_t count_;
    int64_t ox_, oy_;
    bool nonZero_;
    HeapArray<uint64_t, 16> order_;  // top - lo_ << 32 | edge, sorted
    double lo_ = 0;                  // the highest top
    HeapArray<Crossing, 16> active_;
    uint32_t next_ = 0;
    bool ordered_ = true;  // the active edges are in the order of their crossings
    bool pruned_ = false;  // the active edges are those of line prunedFor_
    double prunedFor_ = 0;
};

}  // namespace

// The ellipse is symmetric about its centre row: row cy + dy and row
// cy - dy have the same coverage (their sample lines mirror each other), so
// each is computed once.  Rows are taken where at least one of the two lies
// in the clip, so a huge ellipse costs only the clip's rows.
void SmoothEllipse(Device& device, int64_t cx, int64_t cy, int32_t rx, int32_t ry, uint32_t colour) {
    CoverageRow row(device, colour);
    const double a = rx + 0.5, b = ry + 0.5;
    auto cover = [&](int64_t dy) {
        // All the lines' half-widths first, two lines a step (the divide and
        // the square root are most of a row's cost); lines off the ellipse
        // get 0 and add nothing.
        double half[kCoverageSubRows];
        const simd::Doubles top = simd::SplatDouble(double(dy) - 0.5), one = simd::SplatDouble(1);
        for (int line = 0; line < kCoverageSubRows; line += 2) {
            // t = (dy - 1/2 + (line + 1/2) / lines) / b, half = a sqrt(max(0, 1 - t t)).
            const simd::Doubles t = simd::DivDoubles(
                simd::AddDoubles(top, simd::MakeDoubles((line + 0.5) / kCoverageSubRows,
                                                        (line + 1.5) / kCoverageSubRows)),
                simd::SplatDouble(b));
            const simd::Doubles inside = simd::PositivePart(simd::SubDoubles(one, simd::MulDoubles(t, t)));
            simd::StoreDoubles(half + line, simd::MulDoubles(simd::SplatDouble(a), simd::SqrtDoubles(inside)));
        }
        int64_t from[kCoverageSubRows], to[kCoverageSubRows];
        for (int line = 0; line < kCoverageSubRows; ++line) {
            row.Fixed(double(cx) - half[line], double(cx) + half[line], from[line], to[line]);
            if (!(half[line] > 0)) from[line] = to[line] = 0;  // off the ellipse: nothing
        }
        if (row.DrawConvex(from, to, cy + dy, cy - dy)) return true;
        for (int line = 0; line < kCoverageSubRows; ++line) {
            if (!row.AddFixed(from[line], to[line], line)) return false;
        }
        row.Draw(cy + dy, cy - dy);
        return true;
    };
    bool done = row.Ready();
    const ClipRect& clip = row.clip();
    // Offsets dy >= 0 whose lower row, then whose upper row, is in the clip.
    const int64_t lowerFrom = std::max<int64_t>(0, clip.top - cy), lowerTo = std::min<int64_t>(ry, clip.bottom - cy);
    const int64_t upperFrom = std::max<int64_t>(0, cy - clip.bottom), upperTo = std::min<int64_t>(ry, cy - clip.top);
    for (int64_t dy = lowerFrom; done && dy <= lowerTo; ++dy) done = cover(dy);
    for (int64_t dy = upperFrom; done && dy <= upperTo; ++dy) {
        if (dy >= lowerFrom && dy <= lowerTo) continue;
        done = cover(dy);
    }
    if (!done) {
        // No memory for a row of coverage: the plain fill instead.
        EllipseRows ellipse(cx, cy, rx, ry);
        FillRows(ellipse, RunWriter(device, colour, 0));
    }
}

ErrorCode SmoothPolygon(Device& device, const ShapePoint* points, uint32_t count, uint32_t colour,
                        bool nonZero) {
    CoverageRow row(device, colour);
    PolygonLines lines(points, count, device.viewLeft, device.viewTop, nonZero);
    const ClipRect& clip = row.clip();
    if (clip.left > clip.right || clip.top > clip.bottom) return 0;
    int64_t top, bottom;
    if (!row.Ready() || !lines.Prepare(top, bottom)) return kErrorOutOfMemory;
    const auto cover = [&]<bool NonZero>() {
        return CoverRows(row, top, bottom, [&](double y, double next, int32_t line) {
            return lines.Intervals<NonZero>(y, next,
                                            [&](double left, double right) { return row.Add(left, right, line); });
        });
    };
    const bool done = lines.NonZero() ? cover.operator()<true>() : cover.operator()<false>();
    return done ? 0 : kErrorOutOfMemory;
}

}  // namespace orbex::draw
