// The undithered 32 -> 15 and 32 -> 16 narrowings: eight pixels per step
// over the vector operations of pixel/simd.h.  A row's last step is moved
// back to end at the row's end, overlapping the one before (the pixels it
// stores twice get the same values), and a row of 4 to 15 pixels takes two
// overlapping steps, so only rows under four pixels go through the scalar
// body.  The pixels are those of the scalar body, so the plain forms run
// this vector body (every x86-64 host has SSE2, and the portable vectors
// build anywhere).
#include "pixel/narrow_vector.h"

namespace orbex {

namespace {

template <int Depth, bool Swap>
inline void NarrowRow(const uint8_t* s, uint8_t* d, uint32_t pixels, NarrowScalar scalar) {
    if (pixels < 16) return NarrowShort<Depth, Swap>(s, d, pixels, scalar);
    uint32_t i = 0;
    for (; i + 8 <= pixels; i += 8) NarrowEight<Depth, Swap>(s + 4 * i, d + 2 * i);
    if (i < pixels) NarrowEight<Depth, Swap>(s + 4 * (pixels - 8), d + 2 * (pixels - 8));
}

}  // namespace

template <int Depth, bool Swap>
void NarrowVector(const uint8_t* s, uint8_t* d, uint32_t pixels, uint32_t sourcePitch,
                  uint32_t destinationPitch, uint32_t rows, NarrowScalar scalar) {
    for (uint32_t r = 0; r < rows; ++r, s += sourcePitch, d += destinationPitch)
        NarrowRow<Depth, Swap>(s, d, pixels, scalar);
}

template void NarrowVector<15, false>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowVector<15, true>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowVector<16, false>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);
template void NarrowVector<16, true>(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, NarrowScalar);

}  // namespace orbex
