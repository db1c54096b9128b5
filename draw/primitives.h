// Building blocks shared by the per-pixel primitives, the runs and the lines:
// pixel traits per depth, the two access kinds and the clip rectangle.
//
// Every routine family is one template over a pixel-traits type (how a
// pixel is stored and how its channels lie) and an access type (how a
// device coordinate becomes a host pointer).  The binders instantiate them
// per depth and access kind; nothing here tests a depth at run time.
#pragma once

#include <algorithm>
#include <cstdint>

#include "device/device.h"
#include "memory/memory.h"
#include "pixel/channel_ops.h"
#include "pixel/pixel_traits.h"

namespace orbex::draw {

using pixel::Pixel8;
using pixel::Pixel15;
using pixel::Pixel16;
using pixel::Pixel24;
using pixel::Pixel32;
using pixel::Channel;
using pixel::PutChannel;

// The 15- and 16-bit routines that only move 16-bit values are one routine
// for both depths; they are instantiated with Pixel16.
static_assert(Pixel15::kBytes == Pixel16::kBytes);

// Inclusive rectangle in absolute device coordinates; empty when
// left > right or top > bottom.
struct ClipRect {
    int32_t left, top, right, bottom;
};

// The viewport intersected with the device.  The viewport is stored
// unchecked, so drawing clips against this: a viewport larger than the
// device, or inverted, must neither reach outside the device's memory nor
// turn into a negative count.
inline ClipRect DeviceClip(const Device& device) {
    return {std::max(device.viewLeft, 0), std::max(device.viewTop, 0),
            std::min(device.viewRight, int32_t(device.width) - 1),
            std::min(device.viewBottom, int32_t(device.height) - 1)};
}

// Relative (x, y) made absolute and clipped; false when rejected.
inline bool ClipRelativePoint(const Device& device, int32_t x, int32_t y, int32_t& X,
                              int32_t& Y) {
    if (x < 0 || y < 0) return false;
    const ClipRect clip = DeviceClip(device);
    const int64_t ax = int64_t(x) + device.viewLeft;
    const int64_t ay = int64_t(y) + device.viewTop;
    if (ax < clip.left || ax > clip.right || ay < clip.top || ay > clip.bottom) return false;
    X = int32_t(ax);
    Y = int32_t(ay);
    return true;
}

inline void MapBank(uint16_t bank) {
    if (bank != currentBank) SetBankHook(bank);
}

// Linear access: one selector, 32-bit offsets from baseOffset.
struct LinearAccess {
    static constexpr bool kBanked = false;
    static uint32_t Offset(const Device& device, int32_t X, int32_t Y) {
        return uint32_t(Y) * device.bytesPerLine + uint32_t(X) * device.bytesPerPixel +
               device.baseOffset;
    }
};

// Banked access: the 64 KiB window.  The 32-bit offset is built from 16-bit
// parts (y' times the low word of bytesPerLine, plus the 16-bit x product
// with carry), its high word is the bank, its low word the window offset.
struct BankedAccess {
    static constexpr bool kBanked = true;
    static uint32_t Offset32(const Device& device, uint16_t x, uint16_t y) {
        return uint32_t(y) * uint16_t(device.bytesPerLine) +
               uint16_t(uint32_t(x) * device.bytesPerPixel);
    }
    // Window offset of absolute (X, Y), lineOffset added, bank mapped.
    static uint16_t Map(const Device& device, int32_t X, int32_t Y) {
        const uint32_t offset =
            Offset32(device, uint16_t(X), uint16_t(uint32_t(Y) + device.lineOffset));
        MapBank(uint16_t(offset >> 16));
        return uint16_t(offset);
    }
};

inline constexpr uint32_t kWindowSize = 0x10000;

}  // namespace orbex::draw
