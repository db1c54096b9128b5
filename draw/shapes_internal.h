// What the shape routines share: arrays in machine heap blocks, rows of
// column intervals, and drawing the rows of a shape (filled or as the
// border of the fill) through the device's run slots.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "draw/primitives.h"
#include "draw/shapes.h"
#include "memory/memory.h"

namespace orbex::draw {

// An array of trivially copyable elements: the first Inline elements in the
// object itself, more in a block of the machine's heap that grows in steps
// (doubling; the old block is freed once its elements are copied).  Grow
// reports a full heap instead of faulting.
template <class T, uint32_t Inline>
class HeapArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    HeapArray() = default;
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    ~HeapArray() { FreeBlock(block_); }

    T* data() { return data_; }
    const T* data() const { return data_; }
    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    T& operator[](uint32_t i) { return data_[i]; }
    const T& operator[](uint32_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    void clear() { size_ = 0; }
    void pop_back() { --size_; }
    void resize_down(uint32_t n) { size_ = n; }

    // Room for at least `n` elements; false when the heap cannot give it.
    bool Reserve(uint32_t n) {
        if (n <= capacity_) return true;
        uint64_t want = std::max<uint64_t>(n, uint64_t(capacity_) * 2);
        const uint64_t limit = 0xFFFFFFF0u / sizeof(T);
        if (n > limit) return false;
        want = std::min(want, limit);
        Selector fresh = 0;
        AllocBlock(fresh, uint32_t(want * sizeof(T)));
        if (!fresh) return false;
        T* moved = reinterpret_cast<T*>(HostPointer({0, fresh}, uint32_t(want * sizeof(T))));
        if (size_) std::memcpy(static_cast<void*>(moved), data_, size_ * sizeof(T));
        FreeBlock(block_);
        block_ = fresh;
        data_ = moved;
        capacity_ = uint32_t(want);
        return true;
    }
    bool push_back(const T& value) {
        if (size_ == capacity_ && !Reserve(size_ + 1)) return false;
        data_[size_++] = value;
        return true;
    }

private:
    T inline_[Inline];
    T* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = Inline;
    Selector block_ = 0;
};

// Sorts by `key`: an insertion sort, as the lists of crossings are nearly
// sorted from one row to the next, that hands over to std::sort once it has
// moved more than a few elements per element (new edges, many crossings).
template <class T, class Key>
void SortNearlySorted(T* items, uint32_t count, Key key) {
    uint64_t budget = uint64_t(count) * 4 + 16;
    for (uint32_t i = 1; i < count; ++i) {
        const T item = items[i];
        uint32_t j = i;
        for (; j > 0 && key(items[j - 1]) > key(item); --j) items[j] = items[j - 1];
        items[j] = item;
        budget -= std::min<uint64_t>(budget, i - j);
        if (budget == 0) {
            std::sort(items, items + count, [&](const T& a, const T& b) { return key(a) < key(b); });
            return;
        }
    }
}

// Columns left ... right - 1 of one row, absolute.
struct Interval {
    int64_t left, right;
};

// The intervals of one row, sorted and disjoint, none empty.
using RowIntervals = HeapArray<Interval, 8>;

// Far beyond any column of the 32-bit range, and safe to add 1 to.
inline constexpr int64_t kFarLeft = -(int64_t(1) << 40);
inline constexpr int64_t kFarRight = int64_t(1) << 40;

// Appends [left, right) to sorted intervals, merging with the last one when
// they touch; false when the heap is full.
inline bool AppendInterval(RowIntervals& row, int64_t left, int64_t right) {
    if (left >= right) return true;
    if (row.size() && row.back().right >= left) {
        row.back().right = std::max(row.back().right, right);
        return true;
    }
    return row.push_back({left, right});
}

// out = the pixels of `row` inside every one of a, b and `row` shrunk by one
// at each end, i.e. the pixels with all four neighbours in the shape; then
// `outline` = row minus those.  All lists sorted and disjoint.
bool BorderOfRow(const RowIntervals& above, const RowIntervals& row, const RowIntervals& below,
                 RowIntervals& outline);

// Keeps the parts of `row` that also lie in `mask` (both sorted, disjoint).
bool IntersectRows(const RowIntervals& row, const RowIntervals& mask, RowIntervals& out);

// Where the runs of one shape go: the device, the colour and the mode, the
// clip, and the run slot that suits the mode.  8-bit devices have no run
// slots (their record keeps the slot table of the other depths); the
// shapes take the same run templates instantiated for palette indices.
class RunWriter {
public:
    RunWriter(Device& device, uint32_t colour, uint32_t mode);
    const ClipRect& clip() const { return clip_; }
    bool Empty() const { return clip_.left > clip_.right || clip_.top > clip_.bottom; }
    // Draws columns [left, right) of absolute row Y, clipped.
    void Run(int64_t Y, int64_t left, int64_t right) const;
    // Rows top ... bottom - 1, columns left ... right - 1 at once, when that
    // is one run of memory: a solid copy over whole rows of a linear
    // device without padding.  False when it is not (draw row by row).
    bool Block(int64_t top, int64_t bottom, int64_t left, int64_t right) const;
    // Rows top ... bottom - 1, columns left ... right - 1, row by row: the
    // clip taken once, then one run slot call a row.
    void Rect(int64_t top, int64_t bottom, int64_t left, int64_t right) const;
    void Row(int64_t Y, const RowIntervals& row) const {
        for (uint32_t i = 0; i < row.size(); ++i) Run(Y, row[i].left, row[i].right);
    }

private:
    Device& device_;
    uint32_t colour_;
    uint32_t mode_;
    bool plain_;  // solid copy: the 32-bit HLine slot
    ClipRect clip_;
    HLineSlot hline_;
    StyledHLineSlot styled_;
};

// A shape as rows of intervals, produced top to bottom: Rows() gives the
// first and last absolute row that can hold pixels, Start(Y) prepares row Y
// and Next(out) fills the intervals of the prepared row and moves on to the
// next.  Columns may lie beyond the clip.
struct ShapeRows {
    virtual ~ShapeRows() = default;
    virtual void Rows(int64_t& first, int64_t& last) const = 0;
    virtual bool Start(int64_t Y) = 0;
    virtual bool Next(RowIntervals& out) = 0;
};

// Fills the shape's rows inside the clip; false when the heap ran out.
bool FillRows(ShapeRows& shape, const RunWriter& writer);
// Draws the border of the shape's fill inside the clip, optionally only
// the part inside `mask` (a second shape read row by row alongside).
bool BorderRows(ShapeRows& shape, const RunWriter& writer, ShapeRows* mask = nullptr);

// The shape's rows restricted to a mask shape's rows, row by row.
class MaskedRows : public ShapeRows {
public:
    MaskedRows(ShapeRows& shape, ShapeRows& mask) : shape_(shape), mask_(mask) {}
    void Rows(int64_t& first, int64_t& last) const override { shape_.Rows(first, last); }
    bool Start(int64_t Y) override { return shape_.Start(Y) && mask_.Start(Y); }
    bool Next(RowIntervals& out) override;

private:
    ShapeRows& shape_;
    ShapeRows& mask_;
    RowIntervals a_, b_;
};

// The ellipse with half-axes rx + 1/2 and ry + 1/2 around (cx, cy), absolute.
class EllipseRows : public ShapeRows {
public:
    EllipseRows(int64_t cx, int64_t cy, int64_t rx, int64_t ry) : cx_(cx), cy_(cy), rx_(rx), ry_(ry) {}
    void Rows(int64_t& first, int64_t& last) const override {
        first = cy_ - ry_;
        last = cy_ + ry_;
    }
    bool Start(int64_t Y) override {
        y_ = Y;
        return true;
    }
    bool Next(RowIntervals& out) override;
    // Largest |dx| inside on row offset dy (|dy| <= ry).
    int64_t HalfWidth(int64_t dy) const;

private:
    int64_t cx_, cy_, rx_, ry_;
    int64_t y_ = 0;
};

// The columns of a sector around (cx, cy), row by row (see shapes.h for
// the angles and the rays).
class SectorRows : public ShapeRows {
public:
    SectorRows(int64_t cx, int64_t cy, int32_t startAngle, int32_t endAngle);
    bool Nothing() const { return empty_; }
    void Rows(int64_t& first, int64_t& last) const override {
        first = kFarLeft;
        last = kFarRight;
    }
    bool Start(int64_t Y) override {
        y_ = Y;
        return true;
    }
    bool Next(RowIntervals& out) override;

private:
    struct Ray {
        int64_t x, y;
    };
    // Columns [from, to) of row offset dy strictly counter-clockwise
    // ahead of the ray (within half a turn).
    static void Ahead(Ray ray, int64_t dy, int64_t& from, int64_t& to);
    int64_t cx_, cy_;
    Ray first_{}, second_{};
    bool empty_ = false, full_ = false, reflex_ = false;
    int64_t y_ = 0;
};

// The integer direction of a ray at `degrees` (any value), as shapes.h
// gives it.
void RayDirection(int32_t degrees, int64_t& x, int64_t& y);

}  // namespace orbex::draw
