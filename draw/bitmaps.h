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
    if (rowBytes == 1) return word == 0 ? row[0] : 0;  // the 8-pixel fonts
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

// Banked: every pixel maps its own bank.  2- and 4-byte pixels never
// straddle a window end, and MapBank switches only when the bank changes.
template <class P, class Access>
void PutBitmapBanked(int32_t X, int32_t Y, const BitmapRows& bitmap, uint32_t colour, Device& device) {
    const uint32_t words = (bitmap.width + kBitmapWordBits - 1) / kBitmapWordBits;
    const uint8_t* row = bitmap.rows;
    for (uint32_t r = 0; r < bitmap.height; ++r, row += bitmap.rowBytes) {
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t bits = BitmapWord(row, bitmap.rowBytes, w) & BitmapWordMask(bitmap.width, w);
            for (; bits != 0; bits &= bits - 1) {
                const int32_t x = X + int32_t(w * kBitmapWordBits) + std::countr_zero(bits);
                const uint16_t offset = Access::Map(device, x, Y + int32_t(r));
                P::Store(HostPointer({offset, device.writeSelector}, P::kBytes), colour);
            }
        }
    }
}

// Linear: one limit check for the bitmap's whole box, then stores at fixed
// steps from its corner.
template <class P, class Access>
void PutBitmapLinear(int32_t X, int32_t Y, const BitmapRows& bitmap, uint32_t colour, Device& device) {
    const uint32_t line = device.bytesPerLine;
    const uint32_t boxBytes = (bitmap.height - 1) * line + bitmap.width * P::kBytes;
    uint8_t* box = HostPointer({Access::Offset(device, X, Y), device.writeSelector}, boxBytes);
    const uint32_t words = (bitmap.width + kBitmapWordBits - 1) / kBitmapWordBits;
    const uint8_t* row = bitmap.rows;
    for (uint32_t r = 0; r < bitmap.height; ++r, row += bitmap.rowBytes, box += line) {
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t bits = BitmapWord(row, bitmap.rowBytes, w) & BitmapWordMask(bitmap.width, w);
            uint8_t* at = box + w * kBitmapWordBits * P::kBytes;
            for (; bits != 0; bits &= bits - 1) P::Store(at + std::countr_zero(bits) * P::kBytes, colour);
        }
    }
}

template <class P, class Access>
void PutBitmap(int32_t X, int32_t Y, const BitmapRows& bitmap, uint32_t colour, Device& device) {
    if (bitmap.width == 0 || bitmap.height == 0) return;
    if constexpr (Access::kBanked) PutBitmapBanked<P, Access>(X, Y, bitmap, colour, device);
    else PutBitmapLinear<P, Access>(X, Y, bitmap, colour, device);
}

}  // namespace orbex::draw
