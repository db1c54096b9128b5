// Pixel encodings as types.
//
// Each routine family (fills, saturating spans, converters) is written once
// as a template over one of these traits and instantiated per depth.  A
// traits type knows its size in bytes, its colour channels (position and
// width) and how to load and store one pixel at any byte address.
#pragma once

#include <cstdint>
#include <cstring>

#include "memory/memory.h"

namespace orbex::pixel {

// Host memory of a run of `count` elements of `size` bytes.  A run whose
// length does not fit in 32 bits cannot lie in any block: it is the same
// machine fault as any other access outside a block, not a wrapped length.
inline uint8_t* HostRun(HugeAddress address, uint32_t count, uint32_t size) {
    const uint64_t bytes = uint64_t(count) * size;
    if (bytes > 0xFFFFFFFFu) machine::Fault("run longer than the address space");
    return HostPointer(address, uint32_t(bytes));
}

// Rows have any alignment, so single pixels move through memcpy, which the
// compiler turns into one plain load or store.
template <class T>
inline T LoadAs(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}
template <class T>
inline void StoreAs(uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

// One colour channel inside a pixel value.
struct Channel {
    int shift;
    int bits;
    constexpr uint32_t Limit() const { return (1u << bits) - 1; }
    constexpr uint32_t Mask() const { return Limit() << shift; }
    constexpr uint32_t Get(uint32_t pixel) const { return (pixel >> shift) & Limit(); }
    // Channel value from 8 bits: truncation (8 -> 5 is >> 3, 8 -> 6 is >> 2).
    constexpr uint32_t Narrow(uint32_t value8) const { return value8 >> (8 - bits); }
    // Channel value to 8 bits: the low bits become 0, never copies of the high bits.
    constexpr uint32_t Widen(uint32_t value) const { return value << (8 - bits); }
};

// Channels of a pixel expanded to 8 bits each.
struct Rgb8 {
    uint32_t red, green, blue;
};

template <int Depth, int Bytes, Channel Red, Channel Green, Channel Blue, uint32_t KeepMask>
struct PixelTraits {
    static constexpr int kDepth = Depth;
    static constexpr uint32_t kBytes = Bytes;
    static constexpr Channel kRed = Red, kGreen = Green, kBlue = Blue;
    // Bits a channel-wise operation leaves as they were: the fourth byte of a
    // 32-bit pixel.  Every other bit outside the channels comes out 0.
    static constexpr uint32_t kKeepMask = KeepMask;
    static constexpr uint32_t kChannelMask = Red.Mask() | Green.Mask() | Blue.Mask();

    static uint32_t Load(const uint8_t* p) {
        if constexpr (Bytes == 2) return LoadAs<uint16_t>(p);
        if constexpr (Bytes == 3) return p[0] | p[1] << 8 | uint32_t(p[2]) << 16;
        if constexpr (Bytes == 4) return LoadAs<uint32_t>(p);
    }
    // Load for a pixel that is not the last of its run: a 24-bit pixel is
    // read as one 4-byte word, whose extra byte (the next pixel's) is masked.
    static uint32_t LoadInside(const uint8_t* p) {
        if constexpr (Bytes == 3) return LoadAs<uint32_t>(p) & 0xFFFFFF;
        else return Load(p);
    }
    static void Store(uint8_t* p, uint32_t pixel) {
        if constexpr (Bytes == 2) StoreAs<uint16_t>(p, uint16_t(pixel));
        if constexpr (Bytes == 3) {
            p[0] = uint8_t(pixel);
            p[1] = uint8_t(pixel >> 8);
            p[2] = uint8_t(pixel >> 16);
        }
        if constexpr (Bytes == 4) StoreAs<uint32_t>(p, pixel);
    }
    static constexpr Rgb8 Unpack(uint32_t pixel) {
        return {Red.Widen(Red.Get(pixel)), Green.Widen(Green.Get(pixel)),
                Blue.Widen(Blue.Get(pixel))};
    }
    static constexpr uint32_t Pack(uint32_t red8, uint32_t green8, uint32_t blue8) {
        return Red.Narrow(red8) << Red.shift | Green.Narrow(green8) << Green.shift |
               Blue.Narrow(blue8) << Blue.shift;
    }
};

// 8 bits hold palette indices: a pixel is stored and loaded, never taken
// apart into channels.
struct Pixel8 {
    static constexpr int kDepth = 8;
    static constexpr uint32_t kBytes = 1;
    static uint32_t Load(const uint8_t* at) { return at[0]; }
    static void Store(uint8_t* at, uint32_t value) { at[0] = uint8_t(value); }
};

using Pixel15 = PixelTraits<15, 2, Channel{10, 5}, Channel{5, 5}, Channel{0, 5}, 0>;
using Pixel16 = PixelTraits<16, 2, Channel{11, 5}, Channel{5, 6}, Channel{0, 5}, 0>;
using Pixel24 = PixelTraits<24, 3, Channel{16, 8}, Channel{8, 8}, Channel{0, 8}, 0>;
using Pixel32 = PixelTraits<32, 4, Channel{16, 8}, Channel{8, 8}, Channel{0, 8}, 0xFF000000u>;

static_assert(Pixel15::kChannelMask == 0x7FFF);
static_assert(Pixel16::kChannelMask == 0xFFFF);
static_assert(Pixel24::kChannelMask == 0xFFFFFF && Pixel32::kChannelMask == 0xFFFFFF);
static_assert(Pixel16::Pack(8, 4, 8) == 0x0821);

}  // namespace orbex::pixel
