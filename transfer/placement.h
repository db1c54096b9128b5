// Clipping of a transfer block and the walk of its rows through the banked
// window.  Internal to the transfer unit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "device/device.h"
#include "draw/primitives.h"
#include "memory/memory.h"

namespace orbex::transfer {

inline constexpr uint32_t kWindowBytes = 0x10000;

// The visible part of an image block on a device, in absolute device
// coordinates, and how much of the image lies before it.
struct Placement {
    int32_t x = 0, y = 0;       // first drawn pixel
    uint32_t columns = 0;       // pixels per row
    uint32_t rows = 0;
    uint32_t skipColumns = 0;   // image columns clipped off at the left
    uint32_t skipRows = 0;      // image rows clipped off at the top
};

// Clips a width x height block whose top-left corner is at absolute
// (x, y) to the viewport intersected with the device.  64-bit arithmetic, so
// no position or size can wrap.  False when nothing is visible.
inline bool ClipBlock(const Device& device, int64_t x, int64_t y, int64_t width, int64_t height,
                      Placement& out) {
    const draw::ClipRect clip = draw::DeviceClip(device);
    if (clip.left > clip.right || clip.top > clip.bottom) return false;  // inverted viewport
    const int64_t x2 = x + width - 1, y2 = y + height - 1;
    if (width <= 0 || height <= 0 || x > clip.right || y > clip.bottom || x2 < clip.left ||
        y2 < clip.top)
        return false;
    const int64_t left = x < clip.left ? clip.left : x;
    const int64_t top = y < clip.top ? clip.top : y;
    const int64_t right = x2 > clip.right ? clip.right : x2;
    const int64_t bottom = y2 > clip.bottom ? clip.bottom : y2;
    out.x = int32_t(left);
    out.y = int32_t(top);
    out.columns = uint32_t(right - left + 1);
    out.rows = uint32_t(bottom - top + 1);
    out.skipColumns = uint32_t(left - x);
    out.skipRows = uint32_t(top - y);
    return true;
}

// Linear access: the device address of absolute (x, y).
inline HugeAddress LinearAddress(Device& device, int32_t x, int32_t y) {
    return {device.PixelOffset(uint16_t(x), uint16_t(y), device) + device.baseOffset,
            device.writeSelector};
}

// Banked access: walks `rows` rows of `units` units (pixels of `unitBytes`
// bytes, or bytes with unitBytes 1) from absolute (x, y) through the window.
// block(firstRow, windowOffset, count) takes `count` rows that lie whole in
// the window, a pitch apart, without the bank moving between them;
// piece(row, firstUnit, windowOffset, count) each part of a row cut at the
// window end, once or twice.  The split is decided and cut in device
// bytes, so no piece runs past the window; with a bytesPerLine that is not
// a multiple of the pixel size a pixel could straddle the window end, and
// that pixel is left out rather than written half into the wrong bank.
//
// The bank moves with NextBankHook: inside a row that is split, or after a
// row whose successor starts past the window end.  The first row's bank is
// mapped by PixelOffset.
template <class Block, class Piece>
void WalkBankedBlocks(Device& device, int32_t x, int32_t y, uint32_t rows, uint32_t units,
                      uint32_t unitBytes, Block block, Piece piece) {
    const uint32_t rowBytes = units * unitBytes;
    if (rowBytes > kWindowBytes) return;  // wider than the window: no banked mode has such rows
    const uint32_t pitch = uint16_t(device.bytesPerLine);
    uint32_t o = device.PixelOffset(uint16_t(x), uint16_t(uint32_t(y) + device.lineOffset), device);
    o &= 0xFFFF;
    for (uint32_t row = 0; row < rows;) {
        if (o + rowBytes < kWindowBytes) {
            // Rows from here whose ends stay below the window's end.
            const uint32_t room = kWindowBytes - 1 - rowBytes - o;
            const uint32_t count = pitch == 0 ? rows - row : std::min(rows - row, room / pitch + 1);
            block(row, o, count);
            row += count;
            o += count * pitch;
            if (o >= kWindowBytes) {
                NextBankHook();
                o -= kWindowBytes;
            }
            continue;
        }
        const uint32_t first = kWindowBytes - o;       // device bytes up to the window end
        const uint32_t second = (first + unitBytes - 1) / unitBytes;  // first whole unit after it
        if (first / unitBytes > 0) piece(row, 0u, o, first / unitBytes);
        NextBankHook();
        if (second < units) piece(row, second, second * unitBytes - first, units - second);
        o = (o + pitch) & 0xFFFF;
        ++row;
    }
}

// The same walk a row at a time: piece(row, firstUnit, windowOffset, count)
// once for a row whole in the window, once or twice for a row cut at its
// end.
template <class Piece>
void WalkBankedRows(Device& device, int32_t x, int32_t y, uint32_t rows, uint32_t units,
                    uint32_t unitBytes, Piece piece) {
    const uint32_t pitch = uint16_t(device.bytesPerLine);
    WalkBankedBlocks(
        device, x, y, rows, units, unitBytes,
        [&](uint32_t first, uint32_t o, uint32_t count) {
            for (uint32_t r = 0; r < count; ++r) piece(first + r, 0u, o + r * pitch, units);
        },
        piece);
}

// Banked access to `rows` rows of `rowBytes` bytes that follow each other
// without a gap in the device (a pitch of rowBytes): one run of bytes
// through the window, cut only at the window's end, so piece(done,
// windowOffset, count) is called once a bank instead of once or twice a
// row.  The bytes and the banks are those WalkBankedRows gives with
// unitBytes 1.
template <class Piece>
void WalkBankedRun(Device& device, int32_t x, int32_t y, uint32_t rows, uint32_t rowBytes,
                   Piece piece) {
    if (rowBytes > kWindowBytes || rows == 0) return;
    const uint64_t bytes = uint64_t(rows) * rowBytes;
    uint32_t o = device.PixelOffset(uint16_t(x), uint16_t(uint32_t(y) + device.lineOffset), device);
    o &= 0xFFFF;
    for (uint64_t done = 0;;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(bytes - done, kWindowBytes - o));
        piece(uint32_t(done), o, n);
        done += n;
        if (done == bytes) return;
        NextBankHook();
        o = 0;
    }
}

}  // namespace orbex::transfer
