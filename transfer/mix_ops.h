// Per-byte and per-pixel bodies of the cross-fade, resize and effect rows,
// each a template over the pixel traits and the number of bytes it treats
// as channels (3 for the colour bytes, 4 where the fourth byte is a channel
// too).  The plain rows are loops over these; the vector forms use them for
// the pixels before and after their whole steps, so a pixel handled one at
// a time gives the plain result by construction.  Internal to the transfer
// unit.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pixel/pixel_traits.h"

namespace orbex::transfer {

using pixel::Pixel24;
using pixel::Pixel32;

// b + floor((a - b) * f / 256) for f in 0..255, written without signed
// arithmetic: it equals floor((a * f + b * (256 - f)) / 256), whose terms are
// non-negative and whose sum stays below 65536.
inline uint8_t MixByte(uint32_t a, uint32_t b, uint32_t f) {
    return uint8_t((a * f + b * (256 - f)) >> 8);
}

// --- double and half size -----------------------------------------------------------

// One source pixel p (r right of it, d below, e below r) into its 2 x 2
// destination pixels: top left and right in `top`, the two below in `bottom`.
template <class P, uint32_t Channels>
inline void DoublePixel(const uint8_t* p, const uint8_t* d, uint8_t* top, uint8_t* bottom) {
    constexpr uint32_t B = P::kBytes;
    static_assert(Channels <= B);
    for (uint32_t c = 0; c < Channels; ++c) {
        const uint32_t self = p[c], right = p[B + c], below = d[c], diagonal = d[B + c];
        top[c] = uint8_t(self);
        top[B + c] = uint8_t((self + right) >> 1);
        bottom[c] = uint8_t((self + below) >> 1);
        bottom[B + c] = uint8_t((self + right + below + diagonal) >> 2);
    }
}

// One destination pixel from the 2 x 2 block at `top` and `bottom`; a byte
// that is no channel comes from the top-left pixel.
template <class P, uint32_t Channels>
inline void HalvePixel(const uint8_t* top, const uint8_t* bottom, uint8_t* out) {
    constexpr uint32_t B = P::kBytes;
    static_assert(Channels <= B);
    for (uint32_t c = 0; c < Channels; ++c)
        out[c] = uint8_t((top[c] + top[B + c] + bottom[c] + bottom[B + c]) >> 2);
    for (uint32_t c = Channels; c < B; ++c) out[c] = top[c];
}

// --- row effects --------------------------------------------------------------------

template <uint32_t Channels>
inline void AddColorPixel(uint8_t* p, uint32_t colour) {
    for (uint32_t c = 0; c < Channels; ++c)
        p[c] = uint8_t(std::min<uint32_t>(p[c] + (colour >> (8 * c) & 0xFF), 255));
}
template <uint32_t Channels>
inline void SubColorPixel(uint8_t* p, uint32_t colour) {
    for (uint32_t c = 0; c < Channels; ++c) {
        const uint32_t v = colour >> (8 * c) & 0xFF;
        p[c] = uint8_t(p[c] > v ? p[c] - v : 0);
    }
}

// floor(c * factor / 256) per colour byte.  At 32 bits the fourth byte
// becomes 0 (plain) or is copied (KeepFourth, the MMX form's rule).
template <class P, bool KeepFourth>
inline void ScalePixel(const uint8_t* s, uint8_t* d, uint32_t factor) {
    for (uint32_t c = 0; c < 3; ++c) d[c] = uint8_t(s[c] * factor >> 8);
    if constexpr (P::kBytes == 4) d[3] = KeepFourth ? s[3] : 0;
}

// The blur of one pixel from its running neighbours: `left` (already
// replaced) or, at the ends of the run, the pixel itself twice.  A byte that
// is no channel becomes 0.
template <class P, uint32_t Channels>
inline void BlurPixel(const uint8_t* left, uint8_t* self, const uint8_t* right,
                      const uint8_t* below) {
    static_assert(Channels <= P::kBytes);
    for (uint32_t c = 0; c < Channels; ++c)
        self[c] = uint8_t((left[c] + self[c] + right[c] + below[c]) >> 2);
    for (uint32_t c = Channels; c < P::kBytes; ++c) self[c] = 0;
}

// The whole blur of a run of `pixels` pixels at `row`, the row below at
// `below`, with the vector step `middle` for pixels 1 .. pixels - 2 (it
// takes the first pixel to do and the count, and returns how many it did).
// Runs of fewer than three pixels stay as they are.
template <class P, uint32_t Channels, class Middle>
inline void BlurRun(uint8_t* row, const uint8_t* below, uint32_t pixels, Middle middle) {
    constexpr uint32_t B = P::kBytes;
    if (pixels < 3) return;
    // The first pixel counts itself in place of its left neighbour, but the
    // left operand must hold the old value: copy it before it is replaced.
    uint8_t first[B];
    std::copy(row, row + B, first);
    BlurPixel<P, Channels>(first, row, row + B, below);
    uint32_t i = 1 + middle(1, pixels - 2);
    for (; i + 1 < pixels; ++i)
        BlurPixel<P, Channels>(row + (i - 1) * B, row + i * B, row + (i + 1) * B, below + i * B);
    uint8_t last[B];
    const uint32_t end = (pixels - 1) * B;
    std::copy(row + end, row + end + B, last);
    BlurPixel<P, Channels>(row + end - B, row + end, last, below + end);
}

}  // namespace orbex::transfer
