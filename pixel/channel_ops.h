// Channel-wise operations on one pixel of a traits type: the saturating add
// and subtract that the primitives, the spans and the transfers share.
//
// Bits outside the channels come out 0, except the depth's kept bits (the
// fourth byte of a 32-bit pixel), which are those of `pixel`.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pixel/pixel_traits.h"

namespace orbex::pixel {

// `value` (cut to the channel's width) placed in its channel.
constexpr uint32_t PutChannel(Channel channel, uint32_t value) {
    return (value & channel.Limit()) << channel.shift;
}

// combine(channel of pixel, same channel of value, channel limit) for each
// channel, the result placed back.
template <class P, class Combine>
constexpr uint32_t PerChannel(uint32_t pixel, uint32_t value, Combine combine) {
    uint32_t result = pixel & P::kKeepMask;
    for (const Channel c : {P::kBlue, P::kGreen, P::kRed})
        result |= PutChannel(c, combine(c.Get(pixel), c.Get(value), c.Limit()));
    return result;
}

// pixel + value per channel, each stopping at its channel's limit.
template <class P>
constexpr uint32_t AddSaturate(uint32_t pixel, uint32_t value) {
    return PerChannel<P>(pixel, value, [](uint32_t a, uint32_t b, uint32_t limit) {
        return std::min(a + b, limit);
    });
}

// pixel - value per channel, each stopping at 0.
template <class P>
constexpr uint32_t SubSaturate(uint32_t pixel, uint32_t value) {
    return PerChannel<P>(pixel, value, [](uint32_t a, uint32_t b, uint32_t) { return a > b ? a - b : 0u; });
}

static_assert(AddSaturate<Pixel16>(0xF81F, 0x0841) == 0xF85F);
static_assert(SubSaturate<Pixel32>(0xAA102030, 0x55203010) == 0xAA000020);

}  // namespace orbex::pixel
