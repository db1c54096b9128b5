// FloodFill and FloodFillBorder: a scan-line fill over a stack of runs.
//
// A stack entry names a row and a range of columns next to a run already
// filled; popping it finds the fillable runs that touch the range, widens
// each as far as it goes, draws it as one run and pushes the ranges above
// and below it.  "Fillable" is the region's colour test on the pixel as it
// was before the fill, and "not yet drawn": one bit per viewport pixel
// records what is drawn, so a raster mode or pattern that leaves a pixel in
// the region's colour (or a fill colour equal to it) cannot make the fill
// come back to it, and a drawn pixel is never read again.  Rows are read
// through the device's read window into a small cache of whole rows; a
// cached row stays true for every pixel not yet drawn, since the fill
// writes drawn pixels only.
#include <algorithm>
#include <bit>
#include <cstring>

#include "draw/shapes_internal.h"
#include "draw/spans_match.h"

namespace orbex {
namespace draw {
namespace {

// One entry of the stack: row y, columns from ... to (inclusive), absolute.
struct Segment {
    int32_t y, from, to;
};
using SegmentStack = HeapArray<Segment, 256>;

constexpr uint32_t kCachedRows = 4;

class Flood {
public:
    Flood(Device& device, uint32_t colour, uint32_t mode)
        : device_(device), writer_(device, colour, mode), clip_(writer_.clip()),
          bytes_(device.bytesPerPixel), match_(MatchRoutinesFor(device.bytesPerPixel)) {}

    bool Inside(int64_t X, int64_t Y) const {
        return !writer_.Empty() && X >= clip_.left && X <= clip_.right && Y >= clip_.top &&
               Y <= clip_.bottom;
    }
    // The value of pixel (X, Y) inside the clip; false when the heap cannot
    // hold the row cache.
    bool ValueAt(int32_t X, int32_t Y, uint32_t& value) {
        value = 0;
        const uint8_t* row = Row(Y);
        if (!row) return false;
        std::memcpy(&value, Pixel(row, X), bytes_);
        return true;
    }
    ErrorCode Prepare() {
        width_ = uint32_t(clip_.right - clip_.left + 1);
        const uint64_t bits = uint64_t(width_) * uint32_t(clip_.bottom - clip_.top + 1);
        const uint64_t words = (bits + 63) / 64;
        if (words > 0x1FFFFFFF || !drawn_.Reserve(uint32_t(words))) return kErrorOutOfMemory;
        std::memset(drawn_.data(), 0, words * 8);
        return 0;
    }
    // Fills from (X, Y): the region of pixels whose value matches (equal)
    // or differs from (not equal) `value`.
    ErrorCode Run(int32_t X, int32_t Y, uint32_t value, bool equal);

private:
    const uint8_t* Row(int32_t Y);
    bool ReadRow(int32_t Y, uint8_t* into);
    uint64_t Bit(int32_t X, int32_t Y) const {
        return uint64_t(uint32_t(Y - clip_.top)) * width_ + uint32_t(X - clip_.left);
    }
    bool Drawn(uint64_t bit) const { return (drawn_[uint32_t(bit >> 6)] >> (bit & 63)) & 1; }
    // Pixels from `bit` on (forwards) or from bit - 1 down (backwards), at
    // most `limit`, that are drawn (drawn) or not yet drawn (!drawn).
    uint32_t SameAfter(uint64_t bit, uint32_t limit, bool drawn) const;
    uint32_t SameBefore(uint64_t bit, uint32_t limit, bool drawn) const;
    const uint8_t* Pixel(const uint8_t* row, int32_t X) const {
        return row + uint32_t(X - clip_.left) * bytes_;
    }
    void MarkDrawn(uint64_t bit, uint32_t count);
    // Fillable pixels from X on row Y (up to the clip), forwards or backwards.
    uint32_t FillableAfter(const uint8_t* row, int32_t X, int32_t Y) const;
    uint32_t FillableBefore(const uint8_t* row, int32_t X, int32_t Y) const;
    // Runs of row Y that touch from ... to.
    bool Scan(const Segment& segment);

    Device& device_;
    RunWriter writer_;
    ClipRect clip_;
    uint32_t bytes_;
    MatchRoutineSet match_;
    uint32_t width_ = 0;
    uint32_t value_ = 0;
    bool equal_ = true;
    HeapArray<uint64_t, 1> drawn_;
    SegmentStack stack_;
    HeapArray<uint8_t, 1> rows_;
    int32_t cachedRow_[kCachedRows] = {-1, -1, -1, -1};
};

bool Flood::ReadRow(int32_t Y, uint8_t* into) {
    // The row through the read window: one piece on a linear device, a
    // piece per window on a banked one.
    const uint32_t total = width_ * bytes_;
    if (IsLinear(device_)) {
        const uint32_t at = device_.PixelOffset(uint16_t(clip_.left), uint16_t(Y), device_) +
                            device_.baseOffset;
        std::memcpy(into, HostPointer({at, device_.readSelector}, total), total);
        return true;
    }
    uint32_t offset = device_.PixelOffset(uint16_t(clip_.left), uint16_t(uint32_t(Y) + device_.lineOffset),
                                          device_);
    for (uint32_t done = 0; done < total;) {
        const uint32_t piece = std::min(total - done, kWindowSize - offset);
        std::memcpy(into + done, HostPointer({offset, device_.readSelector}, piece), piece);
        done += piece;
        if (done < total) {
            NextBankHook();
            offset = 0;
        }
    }
    return true;
}

const uint8_t* Flood::Row(int32_t Y) {
    const uint32_t rowBytes = width_ * bytes_;
    if (rows_.capacity() < rowBytes * kCachedRows && !rows_.Reserve(rowBytes * kCachedRows))
        return nullptr;
    const uint32_t slot = uint32_t(Y) % kCachedRows;
    uint8_t* row = rows_.data() + slot * rowBytes;
    if (cachedRow_[slot] != Y) {
        if (!ReadRow(Y, row)) return nullptr;
        cachedRow_[slot] = Y;
    }
    return row;
}

uint32_t Flood::SameAfter(uint64_t bit, uint32_t limit, bool drawn) const {
    const uint64_t flip = drawn ? ~0ull : 0;
    uint32_t count = 0;
    while (count < limit) {
        const uint64_t at = bit + count;
        // Bits past the word's top shift in as 0, "the same": ctz stops first.
        const uint64_t word = (drawn_[uint32_t(at >> 6)] ^ flip) >> (at & 63);
        count += word ? uint32_t(std::countr_zero(word)) : uint32_t(64 - (at & 63));
        if (word) break;
    }
    return std::min(count, limit);
}

uint32_t Flood::SameBefore(uint64_t bit, uint32_t limit, bool drawn) const {
    const uint64_t flip = drawn ? ~0ull : 0;
    uint32_t count = 0;
    while (count < limit) {
        const uint64_t at = bit - 1 - count;  // the next bit to test, going down
        const uint64_t word = (drawn_[uint32_t(at >> 6)] ^ flip) << (63 - (at & 63));
        count += word ? uint32_t(std::countl_zero(word)) : uint32_t((at & 63) + 1);
        if (word) break;
    }
    return std::min(count, limit);
}

void Flood::MarkDrawn(uint64_t bit, uint32_t count) {
    uint64_t* words = drawn_.data();
    while (count) {
        const uint32_t offset = uint32_t(bit & 63);
        const uint32_t n = std::min<uint32_t>(count, 64 - offset);
        const uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << offset;
        words[uint32_t(bit >> 6)] |= mask;
        bit += n;
        count -= n;
    }
}

uint32_t Flood::FillableAfter(const uint8_t* row, int32_t X, int32_t Y) const {
    const uint32_t limit = uint32_t(clip_.right - X + 1);
    return match_.forward(Pixel(row, X), SameAfter(Bit(X, Y), limit, false), value_, equal_);
}

uint32_t Flood::FillableBefore(const uint8_t* row, int32_t X, int32_t Y) const {
    const uint32_t limit = uint32_t(X - clip_.left);
    return match_.backward(Pixel(row, X), SameBefore(Bit(X, Y), limit, false), value_, equal_);
}

bool Flood::Scan(const Segment& s) {
    const uint8_t* row = Row(s.y);
    if (!row) return false;
    for (int32_t x = s.from; x <= s.to;) {
        x += int32_t(SameAfter(Bit(x, s.y), uint32_t(s.to - x + 1), true));  // drawn already
        if (x > s.to) break;
        const uint32_t run = FillableAfter(row, x, s.y);
        if (run == 0) {  // outside the region: on to the next pixel that is not
            const uint32_t undrawn = SameAfter(Bit(x, s.y), uint32_t(s.to - x + 1), false);
            const uint32_t outside = match_.forward(Pixel(row, x), undrawn, value_, !equal_);
            x += int32_t(std::max<uint32_t>(outside, 1));
            continue;
        }
        const int32_t left = x - int32_t(FillableBefore(row, x, s.y));
        const int32_t right = x + int32_t(run) - 1;
        MarkDrawn(Bit(left, s.y), uint32_t(right - left + 1));
        writer_.Run(s.y, left, int64_t(right) + 1);
        if (s.y > clip_.top && !stack_.push_back({s.y - 1, left, right})) return false;
        if (s.y < clip_.bottom && !stack_.push_back({s.y + 1, left, right})) return false;
        x = right + 2;
    }
    return true;
}

ErrorCode Flood::Run(int32_t X, int32_t Y, uint32_t value, bool equal) {
    value_ = value;
    equal_ = equal;
    if (!stack_.push_back({Y, X, X})) return kErrorOutOfMemory;
    while (stack_.size()) {
        const Segment s = stack_.back();
        stack_.pop_back();
        if (!Scan(s)) return kErrorOutOfMemory;
    }
    return 0;
}

// Fills the region of the seed's value, or with `border` the region of
// every value but the border's.
ErrorCode FloodFrom(Device& device, int32_t x, int32_t y, uint32_t colour, uint32_t mode,
                    const uint32_t* border) {
    Flood flood(device, colour, mode);
    const int64_t X = int64_t(x) + device.viewLeft, Y = int64_t(y) + device.viewTop;
    if (!flood.Inside(X, Y)) return 0;
    uint32_t seed = 0;
    if (const ErrorCode prepared = flood.Prepare()) return prepared;
    if (!flood.ValueAt(int32_t(X), int32_t(Y), seed)) return kErrorOutOfMemory;
    if (!border) return flood.Run(int32_t(X), int32_t(Y), seed, true);
    const uint32_t bits = 8 * device.bytesPerPixel;
    const uint32_t value = bits >= 32 ? *border : *border & ((1u << bits) - 1);
    if (seed == value) return 0;
    return flood.Run(int32_t(X), int32_t(Y), value, false);
}

}  // namespace
}  // namespace draw

ErrorCode FloodFill(Device& device, int32_t x, int32_t y, uint32_t colour, uint32_t mode) {
    return draw::FloodFrom(device, x, y, colour, mode, nullptr);
}

ErrorCode FloodFillBorder(Device& device, int32_t x, int32_t y, uint32_t border, uint32_t colour,
                          uint32_t mode) {
    return draw::FloodFrom(device, x, y, colour, mode, &border);
}

}  // namespace orbex
