// Per-pixel primitives: PutPixel, GetPixel, AddPixel, SubPixel, BlendPixel
// and PixelOffset, one template each over pixel traits and access kind.
//
// Relative routines reject x < 0 or y < 0 and clip the absolute point to the
// viewport intersected with the device.  Banked routines write through
// writeSelector and read through readSelector: both windows show the same
// bank, and on a card with separate windows only the read window returns
// the pixels.
#pragma once

#include <cstdint>

#include "draw/primitives.h"

namespace orbex::draw {

// The one pixel at absolute (X, Y), resolved for `Bytes` bytes.
struct PixelPlace {
    uint8_t* write;
    const uint8_t* read;
};

template <class Access, uint32_t Bytes>
PixelPlace Locate(const Device& device, int32_t X, int32_t Y) {
    if constexpr (Access::kBanked) {
        const uint16_t offset = Access::Map(device, X, Y);
        return {HostPointer({offset, device.writeSelector}, Bytes),
                HostPointer({offset, device.readSelector}, Bytes)};
    } else {
        uint8_t* at = HostPointer({Access::Offset(device, X, Y), device.writeSelector}, Bytes);
        return {at, at};
    }
}

// result = s + floor((d - s) * w / 256) per channel, modulo 256, with the
// pixel's channels widened to 8 bits and narrowed again.  The fourth byte of
// a 32-bit pixel is kept.
template <class P>
constexpr uint32_t BlendChannels(uint32_t pixel, uint32_t rgb, int32_t weight) {
    constexpr Channel kRgb[3] = {{0, 8}, {8, 8}, {16, 8}};
    constexpr Channel kPixel[3] = {P::kBlue, P::kGreen, P::kRed};
    uint32_t result = pixel & P::kKeepMask;
    for (int i = 0; i < 3; ++i) {
        const int32_t d = int32_t(kPixel[i].Widen(kPixel[i].Get(pixel)));
        const int32_t s = int32_t(kRgb[i].Get(rgb));
        const uint32_t blended = uint32_t(s + (((d - s) * weight) >> 8)) & 0xFFu;
        result |= PutChannel(kPixel[i], kPixel[i].Narrow(blended));
    }
    return result;
}

template <class P, class Access>
void PutPixel(int32_t x, int32_t y, uint32_t colour, Device& device) {
    int32_t X, Y;
    if (!ClipRelativePoint(device, x, y, X, Y)) return;
    P::Store(Locate<Access, P::kBytes>(device, X, Y).write, colour);
}

template <class P, class Access>
uint32_t GetPixel(int32_t x, int32_t y, Device& device) {
    int32_t X, Y;
    if (!ClipRelativePoint(device, x, y, X, Y)) return 0;
    return P::Load(Locate<Access, P::kBytes>(device, X, Y).read);
}

template <class P, class Access, uint32_t (*Combine)(uint32_t, uint32_t)>
void CombinePixel(int32_t x, int32_t y, uint32_t colour, Device& device) {
    int32_t X, Y;
    if (!ClipRelativePoint(device, x, y, X, Y)) return;
    const PixelPlace place = Locate<Access, P::kBytes>(device, X, Y);
    P::Store(place.write, Combine(P::Load(place.read), colour));
}

template <class P, class Access>
void AddPixel(int32_t x, int32_t y, uint32_t colour, Device& device) {
    CombinePixel<P, Access, pixel::AddSaturate<P>>(x, y, colour, device);
}

template <class P, class Access>
void SubPixel(int32_t x, int32_t y, uint32_t colour, Device& device) {
    CombinePixel<P, Access, pixel::SubSaturate<P>>(x, y, colour, device);
}

// Absolute coordinates.  The banked 32-bit form takes 0 as its lower bounds
// instead of viewLeft and viewTop (ZeroLowerBounds).
template <class P, class Access, bool ZeroLowerBounds = false>
void BlendPixel(int32_t x, int32_t y, uint32_t colour, uint16_t alpha, Device& device) {
    const ClipRect clip = DeviceClip(device);
    const int32_t left = ZeroLowerBounds ? 0 : clip.left;
    const int32_t top = ZeroLowerBounds ? 0 : clip.top;
    if (x < left || x > clip.right || y < top || y > clip.bottom) return;
    const uint32_t a = alpha & 0xFFu;
    if (a == 0) return;
    const PixelPlace place = Locate<Access, P::kBytes>(device, x, y);
    P::Store(place.write, BlendChannels<P>(P::Load(place.read), colour, int32_t(256 - a)));
}

// Absolute, not clipped, baseOffset and lineOffset not added.  The linear
// form is the linear pixel address without baseOffset, in full 32 bits: an
// image can be wider than 64 KiB per row (16384 pixels at 32 bits), and the
// transfers address it through this slot.
template <class Access>
uint32_t PixelOffset(uint16_t x, uint16_t y, Device& device) {
    if constexpr (Access::kBanked) {
        const uint32_t offset = BankedAccess::Offset32(device, x, y);
        MapBank(uint16_t(offset >> 16));
        return offset & 0xFFFFu;
    } else {
        return uint32_t(y) * device.bytesPerLine + uint32_t(x) * device.bytesPerPixel;
    }
}

}  // namespace orbex::draw
