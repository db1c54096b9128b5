// Runs and lines: HLine, VLine, StyledHLine and Line, one template each over
// pixel traits and access kind.
//
// Runs are clipped once and written by span routines (two or more on a
// banked device whose run crosses a window end).  Line does not clip: the
// caller passes absolute points on the device (DrawLine clips).  A line
// with an end point off the device draws nothing, since the points between
// two points on the device are on it too and nothing else needs checking.
#pragma once

#include <bit>
#include <cstdint>

#include "draw/pixel_primitives.h"
#include "draw/raster_routines.h"
#include "draw/spans.h"

namespace orbex::draw {

// A clipped run: first pixel (X, Y) absolute, n pixels.
struct Run {
    int32_t X, Y;
    uint32_t n;
};

// Clips a run along x (Horizontal) or y.  False when nothing is left.
template <bool Horizontal>
bool ClipRun(const Device& device, int64_t x, int64_t y, int64_t length, Run& run) {
    if (length == 0) return false;
    if (length < 0) {
        length = -length;
        (Horizontal ? x : y) -= length;
    }
    const ClipRect clip = DeviceClip(device);
    const int64_t along = (Horizontal ? x + device.viewLeft : y + device.viewTop);
    const int64_t across = (Horizontal ? y + device.viewTop : x + device.viewLeft);
    const int64_t lo = Horizontal ? clip.left : clip.top;
    const int64_t hi = Horizontal ? clip.right : clip.bottom;
    const int64_t acrossLo = Horizontal ? clip.top : clip.left;
    const int64_t acrossHi = Horizontal ? clip.bottom : clip.right;
    if (across < acrossLo || across > acrossHi) return false;
    const int64_t first = std::max(along, lo);
    const int64_t end = std::min(along + length, hi + 1);
    if (end <= first) return false;
    run.n = uint32_t(end - first);
    run.X = int32_t(Horizontal ? first : across);
    run.Y = int32_t(Horizontal ? across : first);
    return true;
}

// Calls piece(windowOffset, bytes, bytesBefore) for each part of a banked
// run of `bytes` bytes from window offset `offset`, moving to the next bank
// at each window end.
template <class Piece>
void SplitAtWindowEnd(uint32_t offset, uint32_t bytes, Piece piece) {
    if (offset + bytes <= kWindowSize - 1) {
        piece(offset, bytes, 0u);
        return;
    }
    uint32_t done = kWindowSize - offset;
    piece(offset, done, 0u);
    for (;;) {
        NextBankHook();
        const uint32_t part = std::min(bytes - done, kWindowSize);
        piece(0u, part, done);
        done += part;
        if (done >= bytes) return;
    }
}

// The fill span of a depth's runs (through the table entries for runs).
template <class P>
SpanRoutine RunFill() {
    if constexpr (P::kBytes == 1) return RasterRoutines.RunFillSpan8;
    else if constexpr (P::kBytes == 2) return RasterRoutines.RunFillSpan16;
    else if constexpr (P::kBytes == 3) return RasterRoutines.RunFillSpan24;
    else return RasterRoutines.RunFillSpan32;
}

template <class P, class Access>
void HLine(int32_t x, int32_t y, int32_t length, uint32_t colour, Device& device) {
    Run run;
    if (!ClipRun<true>(device, x, y, length, run)) return;
    const uint32_t bytes = run.n * P::kBytes;
    const SpanRoutine fill = RunFill<P>();
    if constexpr (Access::kBanked) {
        SplitAtWindowEnd(Access::Map(device, run.X, run.Y), bytes,
                         [&](uint32_t offset, uint32_t count, uint32_t) {
                             fill({offset, device.writeSelector}, count, colour);
                         });
    } else {
        fill({Access::Offset(device, run.X, run.Y), device.writeSelector}, bytes, colour);
    }
}

template <class P, class Access>
void VLine(int16_t x, int16_t y, int16_t length, uint32_t colour, Device& device) {
    Run run;
    if (!ClipRun<false>(device, x, y, length, run)) return;
    const uint32_t pitch = device.bytesPerLine;
    if constexpr (Access::kBanked) {
        const uint32_t step = uint16_t(pitch);
        uint32_t offset = Access::Map(device, run.X, run.Y);
        for (uint32_t i = 0;;) {
            P::Store(HostPointer({offset, device.writeSelector}, P::kBytes), colour);
            if (++i == run.n) return;
            offset += step;
            if (offset > 0xFFFFu) {
                NextBankHook();
                offset &= 0xFFFFu;
            }
        }
    } else {
        uint8_t* at = HostPointer({Access::Offset(device, run.X, run.Y), device.writeSelector},
                                  (run.n - 1) * pitch + P::kBytes);
        for (uint32_t i = 0; i < run.n; ++i, at += pitch) P::Store(at, colour);
    }
}

// The spans of StyledHLine for one depth, by operation: copy, subtract,
// add, exclusive-or.  Entries that sit in RasterRoutines go through thunks
// so that the variant bound at start-up is used.
struct StyledSpans {
    SpanRoutine solid[4];
    PatternSpanRoutine patterned[4];
};

inline constexpr StyledSpans kStyledSpans8 = {
    {[](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.RunFillSpan8(d, n, v); },
     SubSpan8, AddSpan8, XorSpan8},
    {PatternFillSpan8, PatternSubSpan8, PatternAddSpan8, PatternXorSpan8},
};
inline constexpr StyledSpans kStyledSpans15 = {
    {[](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.RunFillSpan16(d, n, v); },
     SubSpan15, AddSpan15,
     [](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.XorSpan16(d, n, v); }},
    {PatternFillSpan16, PatternSubSpan15, PatternAddSpan15, PatternXorSpan16},
};
inline constexpr StyledSpans kStyledSpans16 = {
    {[](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.RunFillSpan16(d, n, v); },
     SubSpan16, AddSpan16,
     [](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.XorSpan16(d, n, v); }},
    {PatternFillSpan16, PatternSubSpan16, PatternAddSpan16, PatternXorSpan16},
};
inline constexpr StyledSpans kStyledSpans24 = {
    {[](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.RunFillSpan24(d, n, v); },
     SubSpan24, AddSpan24, XorSpan24},
    {PatternFillSpan24, PatternSubSpan24, PatternAddSpan24, PatternXorSpan24},
};
inline constexpr StyledSpans kStyledSpans32 = {
    {[](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.RunFillSpan32(d, n, v); },
     [](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.SubSpan32(d, n, v); },
     [](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.AddSpan32(d, n, v); },
     [](HugeAddress d, uint32_t n, uint32_t v) { RasterRoutines.XorSpan32(d, n, v); }},
    {PatternFillSpan32,
     [](HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
         RasterRoutines.PatternSubSpan32(d, n, v, phase, row);
     },
     [](HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
         RasterRoutines.PatternAddSpan32(d, n, v, phase, row);
     },
     [](HugeAddress d, uint32_t n, uint32_t v, uint16_t phase, uint16_t row) {
         RasterRoutines.PatternXorSpan32(d, n, v, phase, row);
     }},
};

template <class P>
constexpr const StyledSpans& StyledSpansOf() {
    if constexpr (P::kDepth == 8) return kStyledSpans8;
    else if constexpr (P::kDepth == 15) return kStyledSpans15;
    else if constexpr (P::kDepth == 16) return kStyledSpans16;
    else if constexpr (P::kDepth == 24) return kStyledSpans24;
    else return kStyledSpans32;
}

// Operation index of a RasterMode; undefined modes copy.
constexpr int RasterOperation(uint32_t mode) {
    switch (mode >> kRasterModeShift) {
        case RasterSubtract: return 1;
        case RasterAdd: return 2;
        case RasterXor: return 3;
        default: return 0;
    }
}

template <class P, class Access>
void StyledHLine(int16_t x, int16_t y, int16_t length, uint32_t colour, uint32_t mode,
                 Device& device) {
    Run run;
    if (!ClipRun<true>(device, x, y, length, run)) return;
    const StyledSpans& spans = StyledSpansOf<P>();
    const int operation = RasterOperation(mode);
    const bool solid = device.FillPattern[0] == kFillSolid;
    const uint32_t row = uint32_t(run.Y) + (Access::kBanked ? device.lineOffset : 0u);
    const uint16_t pattern = device.FillPattern[1 + row % 8];
    // One piece of the run: `before` bytes of it lie left of this piece.
    auto draw = [&](HugeAddress at, uint32_t count, uint32_t before) {
        if (solid) {
            spans.solid[operation](at, count, colour);
        } else {
            const uint16_t phase = uint16_t(uint32_t(run.X) + before / P::kBytes) & 0xFFu;
            spans.patterned[operation](at, count, colour, phase, pattern);
        }
    };
    const uint32_t bytes = run.n * P::kBytes;
    if constexpr (Access::kBanked) {
        SplitAtWindowEnd(Access::Map(device, run.X, run.Y), bytes,
                         [&](uint32_t offset, uint32_t count, uint32_t before) {
                             draw({offset, device.writeSelector}, count, before);
                         });
    } else {
        draw({Access::Offset(device, run.X, run.Y), device.writeSelector}, bytes, 0);
    }
}

inline bool OnDevice(const Device& device, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < int32_t(device.width) && y < int32_t(device.height);
}

// Linear Bresenham line with LineStyle.  The whole box of the line is
// resolved once; the loop then steps a host pointer by constant increments.
template <class P>
void LineLinear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                Device& device) {
    if (!OnDevice(device, x1, y1) || !OnDevice(device, x2, y2)) return;
    const int32_t p = int32_t(P::kBytes), L = int32_t(device.bytesPerLine);
    const int32_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const bool steep = dx < dy;
    if (steep ? y1 > y2 : x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const uint32_t low = LinearAccess::Offset(device, std::min(x1, x2), std::min(y1, y2));
    const uint32_t high = LinearAccess::Offset(device, std::max(x1, x2), std::max(y1, y2));
    uint8_t* box = HostPointer({low, device.writeSelector}, high - low + P::kBytes);
    uint8_t* at = box + (LinearAccess::Offset(device, x1, y1) - low);

    // Major step always, minor step when the decision says so.
    const int32_t major = steep ? L : p;
    const int32_t minor = steep ? (x2 >= x1 ? p : -p) : (y2 >= y1 ? L : -L);
    const int32_t dMajor = steep ? dy : dx, dMinor = steep ? dx : dy;
    int32_t d = 2 * dMinor - dMajor;
    const int32_t a = 2 * dMinor, b = 2 * (dMinor - dMajor);

    uint32_t style = device.LineStyle;
    const bool solid = style == kSolidLineStyle;
    if (solid || (style & 1u)) P::Store(at, colour);
    for (int32_t k = dMajor; k > 0; --k) {
        if (d >= 0) {
            at += minor;
            d += b;
        } else {
            d += a;
        }
        at += major;
        if (solid) {
            P::Store(at, colour);
        } else {
            style = std::rotr(style, 1);
            if (style & 1u) P::Store(at, colour);
        }
    }
}

// Moves a banked window offset by `delta`; a wrap moves the bank.
inline void StepWindow(int32_t& offset, int32_t delta) {
    offset += delta;
    if (offset > 0xFFFF) {
        NextBankHook();
        offset &= 0xFFFF;
    } else if (offset < 0) {
        PrevBankHook();
        offset &= 0xFFFF;
    }
}

// Banked line: always solid; every wrap of the window offset moves the bank.
template <class P>
void LineBanked(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                Device& device) {
    if (!OnDevice(device, x1, y1) || !OnDevice(device, x2, y2)) return;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int32_t offset = BankedAccess::Map(device, x1, y1);
    const int32_t p = int32_t(P::kBytes), L = uint16_t(device.bytesPerLine);
    auto plot = [&] { P::Store(HostPointer({uint32_t(offset), device.writeSelector}, P::kBytes), colour); };
    plot();
    const int32_t dx = x2 - x1, dy = std::abs(y2 - y1);
    const int32_t rowStep = y2 < y1 ? -L : L;
    // Steep lines (dx <= dy) take the row step always and the column step
    // when the error says so; flat lines the other way round.
    const bool steep = dx <= dy;
    const int32_t major = steep ? rowStep : p, minor = steep ? p : rowStep;
    const int32_t dMajor = steep ? dy : dx, dMinor = steep ? dx : dy;
    for (int32_t k = dMajor, e = -dMajor; k > 0; --k) {
        StepWindow(offset, major);
        e += 2 * dMinor;
        if (e >= 0) {
            e -= 2 * dMajor;
            StepWindow(offset, minor);
        }
        plot();
    }
}

template <class P, class Access>
void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, Device& device) {
    if constexpr (Access::kBanked) LineBanked<P>(x1, y1, x2, y2, colour, device);
    else LineLinear<P>(x1, y1, x2, y2, colour, device);
}

}  // namespace orbex::draw
