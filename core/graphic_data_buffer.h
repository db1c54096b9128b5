// The map of the GraphicDataBuffer: where in the shared 128 KiB scratch
// block each operation keeps what, in one place.
//
// The buffer has no lock: the operations that use it never run at the same
// time (one thread; a transfer does not convert an image, a text draw does
// not cross-fade), so regions of different operations may overlap freely.
// The regions that one operation uses together must not, and every region
// must lie inside the buffer; the checks at the end say so for each
// operation.  A new user adds its regions here and its line to the checks.
#pragma once

#include <cstdint>

namespace orbex {

inline constexpr uint32_t kGraphicDataBufferSize = 0x20000;

struct BufferRegion {
    uint32_t offset;
    uint32_t bytes;
    constexpr uint32_t End() const { return offset + bytes; }
};

// Palette slots: 256 entries of 4 bytes, a palette in the destination's
// encoding (ConversionPalette points here).  ConvertImage, the put slots,
// the PNG loader.
inline constexpr BufferRegion kPaletteSlotsRegion = {0, 256 * 4};
// The plain cross-fade's mixing table (511 signed steps).
inline constexpr BufferRegion kMixingTableRegion = {0, 511};
// Text drawing's jitter: one 16-bit value per character and one more, 256
// at most, first for x, then for y.
inline constexpr BufferRegion kJitterXRegion = {0, 0x200};
inline constexpr BufferRegion kJitterYRegion = {0x200, 0x200};
// ConvertImage's key colour: one pixel in the source's format and the same
// pixel converted, past the palette slots.
inline constexpr BufferRegion kConvertKeySourceRegion = {0x1000, 16};
inline constexpr BufferRegion kConvertKeyTargetRegion = {0x1010, 16};
// The PNG loader's key colour: four bytes of samples and the converted
// pixel, past the palette slots.
inline constexpr BufferRegion kPngKeyRegion = {256 * 4, 8};
// The put slots' repacked rows of 1- to 4-bit images, past the slots.
inline constexpr BufferRegion kRepackRegion = {256 * 4, kGraphicDataBufferSize - 256 * 4};
// The scaled transfer's scratch row, and its palette slots in the last
// 1024 bytes (the scratch row cannot hold them: it may be a whole row).
inline constexpr BufferRegion kStretchScratchRegion = {0, 0x1FC00};
inline constexpr BufferRegion kStretchSlotsRegion = {0x1FC00, 256 * 4};

namespace graphic_data_buffer_detail {

constexpr bool Inside(BufferRegion r) { return r.bytes != 0 && r.End() <= kGraphicDataBufferSize; }
constexpr bool Apart(BufferRegion a, BufferRegion b) { return a.End() <= b.offset || b.End() <= a.offset; }

// True when every region lies in the buffer and no two of them overlap.
template <class... Regions>
constexpr bool UsableTogether(Regions... regions) {
    const BufferRegion all[] = {regions...};
    for (const BufferRegion& r : all)
        if (!Inside(r)) return false;
    for (const BufferRegion& a : all)
        for (const BufferRegion& b : all)
            if (&a != &b && !Apart(a, b)) return false;
    return true;
}

}  // namespace graphic_data_buffer_detail

// The regions each operation uses together.
static_assert(graphic_data_buffer_detail::UsableTogether(kPaletteSlotsRegion, kConvertKeySourceRegion,
                                                         kConvertKeyTargetRegion),
              "ConvertImage");
static_assert(graphic_data_buffer_detail::UsableTogether(kPaletteSlotsRegion, kRepackRegion),
              "the put slots");
static_assert(graphic_data_buffer_detail::UsableTogether(kPaletteSlotsRegion, kPngKeyRegion),
              "the PNG loader");
static_assert(graphic_data_buffer_detail::UsableTogether(kStretchScratchRegion, kStretchSlotsRegion),
              "the scaled transfer");
static_assert(graphic_data_buffer_detail::UsableTogether(kJitterXRegion, kJitterYRegion), "text drawing");
static_assert(graphic_data_buffer_detail::UsableTogether(kMixingTableRegion), "the cross-fade");

}  // namespace orbex
