#include <cstring>

#include "core/graphics_core.h"
#include "device/image.h"
#include "pixel/color.h"
#include "pixel/row_converter.h"

namespace orbex {
namespace {

// Scratch for the key colour, past the palette slots.
constexpr uint32_t kKeySource = kConvertKeySourceRegion.offset;
constexpr uint32_t kKeyTarget = kConvertKeyTargetRegion.offset;

// What a converter's count means for this source: pixels for palette
// sources, bytes for the others (CopyRow, for equal depths, counts bytes).
// Always the image's width, never bytesPerLine, so the last row of a target
// with narrower rows cannot overflow its block.
uint32_t RowCount(const Image& source, uint16_t depth, uint32_t pixels) {
    if (source.depth == depth && depth < 8) return uint32_t((uint64_t(pixels) * depth + 7) / 8);
    if (source.depth <= 8) return pixels;
    return pixels * source.bytesPerPixel;
}

// Points ConversionPalette at slots of the target encoding for a palette
// source.
void PreparePalette(const Image& source, uint16_t depth) {
    const HugeAddress palette{source.paletteOffset, source.memory};
    const uint32_t entries = 1u << source.depth;
    ConversionPalette = GraphicDataBuffer;
    if (depth == 24 || depth == 32) ConversionPalette = palette;
    if (depth == 16) PaletteToSlots16(palette, GraphicDataBuffer, entries);
    if (depth == 15) PaletteToSlots15(palette, GraphicDataBuffer, entries);
}

// The key converted like one pixel: from a one-pixel buffer (a palette
// index below 8 bits sits where a row's first pixel does, in the top bits
// of the first byte, and comes back from there when the target has the
// same depth).
uint32_t ConvertKey(const Image& source, uint16_t depth, RowConverter convert) {
    uint32_t key = source.keyColour;
    if (source.depth < 8) key <<= 8 - source.depth;
    const HugeAddress from = Advance(GraphicDataBuffer, kKeySource);
    const HugeAddress to = Advance(GraphicDataBuffer, kKeyTarget);
    std::memcpy(HostPointer(from, 4), &key, 4);
    std::memset(HostPointer(to, 4), 0, 4);
    convert(from, to, RowCount(source, depth, 1));
    uint32_t result;
    std::memcpy(&result, HostPointer(to, 4), 4);
    if (depth < 8) return (result & 0xFFu) >> (8 - depth);
    const uint32_t bytes = (depth + 7u) / 8u;
    return bytes >= 4 ? result : result & ((1u << (8 * bytes)) - 1);
}

ErrorCode Convert(const Image& source, Image& target, uint16_t depth) {
    if (source.depth <= 8) PreparePalette(source, depth);
    if (IsImage(target)) {
        if (const ErrorCode code = FreeImage(target)) return code;
    }
    if (const ErrorCode code = AllocImage(target, uint16_t(source.width),
                                          uint16_t(source.height), depth, 1, 0)) {
        return code;
    }
    const RowConverter convert = SelectRowConverter(source.depth, depth, 0);
    if (convert == nullptr) {
        FreeImage(target);
        return kErrorColorResolution;
    }
    const uint32_t count = RowCount(source, depth, source.width);
    HugeAddress from = ImagePixels(source), to = ImagePixels(target);
    for (uint32_t y = 0; y < source.height; ++y) {
        convert(from, to, count);
        from = Advance(from, source.bytesPerLine);
        to = Advance(to, target.bytesPerLine);
    }
    if (source.flags & ImageKeyed) {
        target.keyColour = ConvertKey(source, depth, convert);
        target.flags |= ImageKeyed;
    }
    return kOk;
}

}  // namespace

ErrorCode ConvertImage(const Image& source, Image& target, uint16_t depth) {
    // Converting a record into itself would free the source before reading it.
    if (&source == &target || !IsImage(source)) return kErrorGeneric;
    if (source.flags & kImageNoConvert) return kErrorFormat;
    if (source.depth <= 8 && (source.flags & ImagePaletted) == 0) return kErrorPaletteExpected;
    const ErrorCode code = Convert(source, target, depth);
    ConversionPalette = GraphicDataBuffer;
    return code;
}

}  // namespace orbex
