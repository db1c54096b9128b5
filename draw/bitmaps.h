// PutBitmap: one-bit bitmap rows stored straight into device memory in one
// colour, one template over pixel traits and access kind.  Text drawing's
// fast path calls it per glyph through the device's PutBitmap slot.
//
// Each row is taken 32 columns at a time as a little-endian word built from
// the row's own bytes only (a row of fewer than four bytes is never read as
// a whole word, so the last rows of a block's last glyph read nothing past
// it), and every set bit below the width is stored: columns at and above 32
// are drawn like the others.
#pragma once

#include <bit>
#include <cstdint>

#include "draw/primitives.h"

namespace orbex::draw {

inline constexpr uint32_t kBitmapWordBits = 32;

// Columns 32 * word to 32 * word + 31 of a row of rowBytes bytes.
inline uint32_t BitmapWord(const uint8_t* row, uint32_t rowBytes, uint32_t word) {
    const uint32_t first = word * 4;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 4 && first + i < rowBytes; ++i) bits |= uint32_t(row[first + i]) << (8 * i);
    return bits;
}

// The bits of `word` that lie below `width` columns.
constexpr uint32_t BitmapWordMask(uint32_t width, uint32_t word) {
    const uint32_t first = word * kBitmapWordBits;
    if (width >= first + kBitmapWordBits) return 0xFFFFFFFFu;
    return width <= first ? 0 : (1u << (width - first)) - 1;
}

// Stores `colour` at the set bits of `bits`, bit i at absolute (X + i, Y).
template <class P, class Access>
void StoreBitmapWord(Device& device, int32_t X, int32_t Y, uint32_t bits, uint32_t colour) {
    if constexpr (Access::kBanked) {
        // Every pixel maps its own bank: 2- and 4-byte pixels never straddle
        // a window end, and MapBank switches only when the bank changes.
        for (; bits != 0; bits &= bits - 1) {
            const int32_t x = X + std::countr_zero(bits);
            const uint16_t offset = Access::Map(device, x, Y);
            P::Store(HostPointer({offset, device.writeSelector}, P::kBytes), colour);
        }
    } else {
        // One limit check for the run up to the highest set bit.
        const uint32_t span = uint32_t(kBitmapWordBits - std::countl_zero(bits)) * P::kBytes;
        uint8_t* row = HostPointer({Access::Offset(device, X, Y), device.writeSelector}, span);
        for (; bits != 0; bits &= bits - 1) P::Store(row + std::countr_zero(bits) * P::kBytes, colour);
    }
}

template <class P, class Access>
void PutBitmap(int32_t X, int32_t Y, const BitmapRows& bitmap, uint32_t colour, Device& device) {
    const uint32_t words = (bitmap.width + kBitmapWordBits - 1) / kBitmapWordBits;
    const uint8_t* row = bitmap.rows;
    for (uint32_t r = 0; r < bitmap.height; ++r, row += bitmap.rowBytes) {
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t bits = BitmapWord(row, bitmap.rowBytes, w) & BitmapWordMask(bitmap.width, w);
            if (bits != 0) {
                StoreBitmapWord<P, Access>(device, X + int32_t(w * kBitmapWordBits), Y + int32_t(r),
                                           bits, colour);
            }
        }
    }
}

}  // namespace orbex::draw
