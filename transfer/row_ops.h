// Per-pixel bodies of the transfer row routines, one template per family over
// the pixel traits (pixel/pixel_traits.h, and draw's 8-bit one).  The plain routines are loops over
// these; the vector forms use them for their scalar heads and tails, so a
// pixel handled one at a time gives the plain result by construction.
// Internal to the transfer unit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "draw/primitives.h"

namespace orbex::transfer {

using draw::Pixel15;
using draw::Pixel16;
using draw::Pixel24;
using draw::Pixel32;
using draw::Pixel8;

constexpr uint32_t LowBytesMask(uint32_t bytes) {
    return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1u;
}

// --- colour key ---------------------------------------------------------------
// The bits of a pixel compared with the key, and the bits of the key it is
// compared with.  At 32 bits the pixel's three colour bytes meet the whole
// key, so a key with a nonzero fourth byte matches nothing, and a written
// pixel takes only its compared bits (fourth byte 0).
template <class P>
inline constexpr uint32_t kKeyComparedBits = P::kDepth == 32 ? 0x00FFFFFFu : LowBytesMask(P::kBytes);
template <class P>
inline constexpr uint32_t kKeyBits = LowBytesMask(P::kBytes);

template <class P>
inline void KeyPixel(const uint8_t* source, uint8_t* destination, uint32_t key) {
    const uint32_t pixel = P::Load(source) & kKeyComparedBits<P>;
    if (pixel != (key & kKeyBits<P>)) P::Store(destination, pixel);
}

template <class P>
inline void KeyPixels(const uint8_t* source, uint8_t* destination, uint32_t pixels,
                      uint32_t key) {
    for (uint32_t i = 0; i < pixels; ++i)
        KeyPixel<P>(source + i * P::kBytes, destination + i * P::kBytes, key);
}

// --- saturating add and subtract ------------------------------------------------
template <class P>
inline constexpr uint32_t kColourBits = P::kChannelMask;

// The 15- and 16-bit rows darken the device by the image; the 24- and 32-bit
// rows take the device from the image.  Both directions are what programs
// written for this library rely on.
template <class P>
inline constexpr bool kSubtractsDeviceFromImage = P::kDepth >= 24;

template <class P, class Combine>
inline uint32_t PerChannel(uint32_t s, uint32_t d, Combine combine) {
    uint32_t out = d & P::kKeepMask;
    for (const draw::Channel c : {P::kBlue, P::kGreen, P::kRed})
        out |= draw::PutChannel(c, combine(c.Get(s), c.Get(d), c.Limit()));
    return out;
}

template <class P>
inline uint32_t AddPixels(uint32_t s, uint32_t d) {
    return PerChannel<P>(s, d, [](uint32_t a, uint32_t b, uint32_t limit) {
        return std::min(a + b, limit);
    });
}

template <class P>
inline uint32_t SubPixels(uint32_t s, uint32_t d) {
    return PerChannel<P>(s, d, [](uint32_t a, uint32_t b, uint32_t) {
        if constexpr (kSubtractsDeviceFromImage<P>) return a > b ? a - b : 0u;
        else return b > a ? b - a : 0u;
    });
}

// A source pixel without colour leaves its destination alone (no write, so
// the 15-bit destination keeps its bit 15 too).
template <class P, bool Add>
inline void CombinePixel(const uint8_t* source, uint8_t* destination) {
    const uint32_t s = P::Load(source);
    if ((s & kColourBits<P>) == 0) return;
    const uint32_t d = P::Load(destination);
    P::Store(destination, Add ? AddPixels<P>(s, d) : SubPixels<P>(s, d));
}

template <class P, bool Add>
inline void CombinePixels(const uint8_t* source, uint8_t* destination, uint32_t pixels) {
    for (uint32_t i = 0; i < pixels; ++i)
        CombinePixel<P, Add>(source + i * P::kBytes, destination + i * P::kBytes);
}

// --- opacity --------------------------------------------------------------------
// s + floor((d - s) * (256 - a) / 256) equals floor((s * a + d * (256 - a)) / 256):
// both terms are non-negative, so the mix needs neither signed arithmetic nor
// more than 16 bits (at most 255 * 256).
inline uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) { return (s * a + d * (256 - a)) >> 8; }

// One 32-bit source pixel (bytes blue, green, red, opacity) over one pixel
// of P.  Opacity 0 writes nothing.
template <class P>
inline void AlphaPixel(const uint8_t* source, uint8_t* destination) {
    const uint32_t s = Pixel32::Load(source);
    const uint32_t a = s >> 24;
    if (a == 0) return;
    const uint32_t d = P::Load(destination);
    // Source bytes 0, 1, 2 are blue, green, red: the channel order below.
    const draw::Channel channels[3] = {P::kBlue, P::kGreen, P::kRed};
    uint32_t out = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        const draw::Channel c = channels[i];
        const uint32_t s8 = (s >> (8 * i)) & 0xFF;
        out |= draw::PutChannel(c, c.Narrow(Mix(s8, c.Widen(c.Get(d)), a)));
    }
    if constexpr (P::kDepth == 32) out |= Mix(a, d >> 24, a) << 24;
    P::Store(destination, out);
}

}  // namespace orbex::transfer
