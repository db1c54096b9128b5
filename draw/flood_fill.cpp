// FloodFill and FloodFillBorder: a scan-line fill over a stack of runs.
//
// A stack entry names a row, the columns of the run it came from on the
// neighbouring row (its parent) and the direction it goes.  Popping it
// finds the fillable runs of its row that touch those columns, widens each
// as far as it goes, draws it as one run, and pushes the row beyond it in
// the same direction; where a run reaches past its parent's columns, the
// parent's row beside them is pushed too, going back.  So each pixel of an
// open region is read about once.
//
// "Fillable" is the region's test on the pixel as it was before the fill.
// When a drawn pixel fails that test by itself (a solid copy whose colour
// leaves the region), reading the row again is enough, and the run is
// filled as it is measured (the match-and-fill spans), so each pixel of an
// open region is read and written in one pass; otherwise (XOR,
// add, subtract, a pattern that skips pixels, a fill colour of the region)
// one bit per viewport pixel records what is drawn, so the fill cannot come
// back to a pixel.  Rows of a linear device are read in place through the
// read selector (resolved once for the whole clip); those of a banked one
// are copied from the read window into a small cache of whole rows, which
// always uses the bits: a copy does not see what the fill draws.
//
// A row whose only run is exactly its parent's leads to nothing but the
// next row the same way, so that row is scanned at once, without a trip
// through the stack: an open region costs one run a row.  Filled in place
// on rows that lie end to end, the rows below (or above) a run from edge
// to edge are one run of memory, measured and filled by one call.
#include <algorithm>
#include <bit>
#include <cstring>

#include "draw/lines.h"
#include "draw/shapes_internal.h"
#include "draw/spans_match.h"

namespace orbex {
namespace draw {
namespace {

// One entry of the stack: row y to scan, the parent run from ... to on
// row y - dy (inclusive, absolute), dy = +1 or -1.
struct Segment {
    int32_t y, from, to, dy;
};
using SegmentStack = HeapArray<Segment, 256>;

constexpr uint32_t kCachedRows = 4;

class Flood {
public:
    Flood(Device& device, uint32_t colour, uint32_t mode)
        : device_(device), writer_(device, colour, mode), clip_(writer_.clip()),
          bytes_(device.bytesPerPixel), match_(MatchRoutinesFor(device.bytesPerPixel)),
          colour_(colour), mode_(mode),
          width_(writer_.Empty() ? 0 : uint32_t(clip_.right - clip_.left + 1)) {}

    bool Inside(int64_t X, int64_t Y) const {
        return !writer_.Empty() && X >= clip_.left && X <= clip_.right && Y >= clip_.top &&
               Y <= clip_.bottom;
    }
    // The region: pixels equal to `value` (equal) or different from it.
    ErrorCode Prepare(uint32_t value, bool equal);
    // The value of pixel (X, Y) inside the clip; false when the heap cannot
    // hold the row cache.
    bool ValueAt(int32_t X, int32_t Y, uint32_t& value) {
        value = 0;
        const uint8_t* row = Row(Y);
        if (!row) return false;
        std::memcpy(&value, Pixel(row, X), bytes_);
        return true;
    }
    ErrorCode Run(int32_t X, int32_t Y);

private:
    const uint8_t* Row(int32_t Y);
    // Row Y from the clip's left edge in the write window (linear devices).
    uint8_t* WriteRow(int32_t Y) const { return writeRows_ + uint32_t(Y - clip_.top) * device_.bytesPerLine; }
    // The clip's rows through `selector`: all of them resolved at once.
    uint8_t* ClipRows(Selector selector) const {
        const uint64_t bytes = uint64_t(uint32_t(clip_.bottom - clip_.top)) * device_.bytesPerLine + width_ * bytes_;
        return HostPointer({LinearAccess::Offset(device_, clip_.left, clip_.top), selector},
                           uint32_t(std::min<uint64_t>(bytes, UINT32_MAX)));
    }
    void CopyRow(int32_t Y, uint8_t* into);
    const uint8_t* Pixel(const uint8_t* row, int32_t X) const {
        return row + uint32_t(X - clip_.left) * bytes_;
    }
    uint8_t* Pixel(uint8_t* row, int32_t X) const { return row + uint32_t(X - clip_.left) * bytes_; }
    uint64_t Bit(int32_t X, int32_t Y) const {
        return uint64_t(uint32_t(Y - clip_.top)) * width_ + uint32_t(X - clip_.left);
    }
    // Pixels from `bit` on (forwards) or from bit - 1 down (backwards), at
    // most `limit`, that are drawn (drawn) or not yet drawn (!drawn).
    uint32_t SameAfter(uint64_t bit, uint32_t limit, bool drawn) const;
    uint32_t SameBefore(uint64_t bit, uint32_t limit, bool drawn) const;
    void MarkDrawn(uint64_t bit, uint32_t count);
    // Fillable pixels from X on, and before X, on row Y (up to the clip).
    // Without the bits (a solid copy that leaves the region), those pixels
    // are filled as they are counted, in the write row `out`.
    uint32_t FillableAfter(const uint8_t* row, uint8_t* out, int32_t X, int32_t Y, uint32_t limit) const;
    uint32_t FillableBefore(const uint8_t* row, uint8_t* out, int32_t X, int32_t Y) const;
    // Draws run left ... right of row Y (unless it was filled as measured).
    void Draw(int32_t Y, int32_t left, int32_t right) {
        if (!useBits_) return;
        MarkDrawn(Bit(left, Y), uint32_t(right - left + 1));
        writer_.Run(Y, left, int64_t(right) + 1);
    }
    // Draws the run and pushes the rows it leads to.
    bool Take(const Segment& from, int32_t left, int32_t right);
    bool Push(int32_t y, int32_t from, int32_t to, int32_t dy) {
        if (y < clip_.top || y > clip_.bottom || from > to) return true;
        return stack_.push_back({y, from, to, dy});
    }
    // Takes the runs of the segment's row.  kOnward: its one run is exactly
    // the parent's, drawn, and the next row is the segment's only sequel.
    enum class RowEnd { kFailed, kDone, kOnward };
    RowEnd ScanRow(const Segment& segment);
    // In place on rows that lie end to end (no padding, the clip as wide as
    // the line), the rows an open region fills from edge to edge are one
    // run of memory: one call measures and fills all of them from the
    // segment's row on.  Moves the segment to the first row it did not fill
    // whole and takes the part it filled there (from the near end).
    bool FillWholeRows(Segment& segment);
    // The segment's row, and its sequels while each leads only onwards.
    bool Scan(Segment segment);

    Device& device_;
    RunWriter writer_;
    ClipRect clip_;
    uint32_t bytes_;
    MatchRoutineSet match_;
    uint32_t colour_, mode_;
    uint32_t width_;
    uint32_t value_ = 0;
    uint32_t stored_ = 0;  // the colour as a stored pixel
    bool equal_ = true;
    bool useBits_ = true;
    bool wholeRows_ = false;
    HeapArray<uint64_t, 1> drawn_;
    SegmentStack stack_;
    HeapArray<uint8_t, 1> rows_;
    const uint8_t* readRows_ = nullptr;  // linear devices: the clip's top left
    uint8_t* writeRows_ = nullptr;
    int32_t cachedRow_[kCachedRows] = {-1, -1, -1, -1};
};

ErrorCode Flood::Prepare(uint32_t value, bool equal) {
    value_ = value;
    equal_ = equal;
    // A drawn pixel leaves the region by itself only for a solid copy of a
    // colour outside it, read back in place.
    const uint32_t bits = 8 * bytes_;
    stored_ = bits >= 32 ? colour_ : colour_ & ((1u << bits) - 1);
    const bool copy = RasterOperation(mode_) == 0 && device_.FillPattern[0] == kFillSolid;
    useBits_ = !(copy && IsLinear(device_) && (stored_ == value) != equal);
    if (!useBits_) {
        writeRows_ = ClipRows(device_.writeSelector);
        wholeRows_ = width_ * bytes_ == device_.bytesPerLine;
        return 0;
    }
    const uint64_t words = (uint64_t(width_) * uint32_t(clip_.bottom - clip_.top + 1) + 63) / 64;
    if (words > 0x1FFFFFFF || !drawn_.Reserve(uint32_t(words))) return kErrorOutOfMemory;
    std::memset(drawn_.data(), 0, words * 8);
    return 0;
}

void Flood::CopyRow(int32_t Y, uint8_t* into) {
    // A piece per window: at a window end the next bank comes in.
    const uint32_t total = width_ * bytes_;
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
}

const uint8_t* Flood::Row(int32_t Y) {
    if (IsLinear(device_)) {
        if (!readRows_) readRows_ = ClipRows(device_.readSelector);
        return readRows_ + uint32_t(Y - clip_.top) * device_.bytesPerLine;
    }
    const uint32_t rowBytes = width_ * bytes_;
    if (rows_.capacity() < rowBytes * kCachedRows && !rows_.Reserve(rowBytes * kCachedRows))
        return nullptr;
    const uint32_t slot = uint32_t(Y) % kCachedRows;
    uint8_t* row = rows_.data() + slot * rowBytes;
    if (cachedRow_[slot] != Y) {
        CopyRow(Y, row);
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

uint32_t Flood::FillableAfter(const uint8_t* row, uint8_t* out, int32_t X, int32_t Y, uint32_t limit) const {
    if (!useBits_) return match_.fillForward(Pixel(row, X), Pixel(out, X), limit, value_, equal_, stored_);
    limit = SameAfter(Bit(X, Y), limit, false);
    return match_.forward(Pixel(row, X), limit, value_, equal_);
}

uint32_t Flood::FillableBefore(const uint8_t* row, uint8_t* out, int32_t X, int32_t Y) const {
    uint32_t limit = uint32_t(X - clip_.left);
    if (limit == 0) return 0;  // most runs below an open parent start at the clip's edge
    if (!useBits_) return match_.fillBackward(Pixel(row, X), Pixel(out, X), limit, value_, equal_, stored_);
    limit = SameBefore(Bit(X, Y), limit, false);
    return match_.backward(Pixel(row, X), limit, value_, equal_);
}

bool Flood::Take(const Segment& s, int32_t left, int32_t right) {
    Draw(s.y, left, right);
    // Onwards, and back beside the parent where the run reaches past it.
    return Push(s.y + s.dy, left, right, s.dy) && Push(s.y - s.dy, left, s.from - 1, -s.dy) &&
           Push(s.y - s.dy, s.to + 1, right, -s.dy);
}

Flood::RowEnd Flood::ScanRow(const Segment& s) {
    const uint8_t* row = Row(s.y);
    if (!row) return RowEnd::kFailed;
    uint8_t* out = useBits_ ? nullptr : WriteRow(s.y);
    for (int32_t x = s.from; x <= s.to;) {
        if (useBits_) {
            x += int32_t(SameAfter(Bit(x, s.y), uint32_t(s.to - x + 1), true));  // drawn already
            if (x > s.to) break;
        }
        const uint32_t run = FillableAfter(row, out, x, s.y, uint32_t(clip_.right - x + 1));
        if (run == 0) {  // outside the region: on to the next pixel that is not
            uint32_t limit = uint32_t(s.to - x + 1);
            if (useBits_) limit = SameAfter(Bit(x, s.y), limit, false);
            x += int32_t(std::max<uint32_t>(match_.forward(Pixel(row, x), limit, value_, !equal_), 1));
            continue;
        }
        // Only the first run can reach left of the parent.
        const int32_t left = x == s.from ? x - int32_t(FillableBefore(row, out, x, s.y)) : x;
        const int32_t right = x + int32_t(run) - 1;
        if (left == s.from && right == s.to) {
            Draw(s.y, left, right);
            return RowEnd::kOnward;
        }
        if (!Take(s, left, right)) return RowEnd::kFailed;
        x = right + 2;
    }
    return RowEnd::kDone;
}

bool Flood::FillWholeRows(Segment& s) {
    const uint32_t rows = uint32_t(s.dy > 0 ? clip_.bottom - s.y : s.y - clip_.top) + 1;
    const uint32_t rowBytes = width_ * bytes_;
    // Backwards from the end of row y: down through the rows above it.
    const uint32_t filled =
        s.dy > 0 ? match_.fillForward(Row(s.y), WriteRow(s.y), rows * width_, value_, equal_, stored_)
                 : match_.fillBackward(Row(s.y) + rowBytes, WriteRow(s.y) + rowBytes, rows * width_, value_,
                                       equal_, stored_);
    s.y += s.dy * int32_t(filled / width_);
    const uint32_t part = filled % width_;
    if (part == 0) return true;
    return s.dy > 0 ? Take(s, clip_.left, clip_.left + int32_t(part) - 1)
                    : Take(s, clip_.right - int32_t(part) + 1, clip_.right);
}

bool Flood::Scan(Segment s) {
    for (;;) {
        if (wholeRows_ && s.from == clip_.left && s.to == clip_.right) {
            if (!FillWholeRows(s)) return false;
            if (s.y < clip_.top || s.y > clip_.bottom) return true;
        }
        const RowEnd end = ScanRow(s);
        if (end != RowEnd::kOnward) return end == RowEnd::kDone;
        s.y += s.dy;
        if (s.y < clip_.top || s.y > clip_.bottom) return true;
    }
}

ErrorCode Flood::Run(int32_t X, int32_t Y) {
    const uint8_t* row = Row(Y);
    if (!row) return kErrorOutOfMemory;
    uint8_t* out = useBits_ ? nullptr : WriteRow(Y);
    const uint32_t run = FillableAfter(row, out, X, Y, uint32_t(clip_.right - X + 1));
    if (run == 0) return 0;
    const int32_t left = X - int32_t(FillableBefore(row, out, X, Y)), right = X + int32_t(run) - 1;
    // The seed's run as if it came from both sides: both neighbours' rows
    // are pushed over its whole width.
    if (!Take({Y, left, right, 1}, left, right) || !Push(Y - 1, left, right, -1)) return kErrorOutOfMemory;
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
    if (!flood.ValueAt(int32_t(X), int32_t(Y), seed)) return kErrorOutOfMemory;
    const uint32_t bits = 8 * device.bytesPerPixel;
    const uint32_t value = !border ? seed : bits >= 32 ? *border : *border & ((1u << bits) - 1);
    if (border && seed == value) return 0;
    if (const ErrorCode prepared = flood.Prepare(value, !border)) return prepared;
    return flood.Run(int32_t(X), int32_t(Y));
}

}  // namespace
}  // namespace draw

// The fill reads and writes the memory itself: the mouse cursor is off
// the device meanwhile, so it neither stops the fill nor keeps old pixels.
ErrorCode FloodFill(Device& device, int32_t x, int32_t y, uint32_t colour, uint32_t mode) {
    DeviceDrawingBracket bracket(device);
    return draw::FloodFrom(device, x, y, colour, mode, nullptr);
}

ErrorCode FloodFillBorder(Device& device, int32_t x, int32_t y, uint32_t border, uint32_t colour,
                          uint32_t mode) {
    DeviceDrawingBracket bracket(device);
    return draw::FloodFrom(device, x, y, colour, mode, &border);
}

}  // namespace orbex
