// The image a BMP, PCX or TGA file loads into: chosen and allocated as
// LoadPng does it, its palette written, and each row converted into it.
#include <algorithm>
#include <cstring>

#include "core/graphics_core.h"
#include "formats/picture_internal.h"
#include "formats/png.h"

namespace orbex::picture {

namespace {

uint32_t ChosenDepth(const Source& source, uint32_t depth, uint32_t flags) {
    if (flags & kPngSourceDepth) return source.fileBits;
    if ((flags & kPngAlphaTo32) && source.alpha) return 32;
    return depth;
}

}  // namespace

ErrorCode Target::Prepare(Image& image, const Source& source, uint32_t depth, uint32_t flags) {
    if (source.width > 0xFFFF || source.height > 0xFFFF) return kErrorTooLarge;
    if (!IsImage(image) || image.width != source.width || image.height != source.height) {
        const ErrorCode e = AllocImage(image, uint16_t(source.width), uint16_t(source.height),
                                       uint16_t(ChosenDepth(source, depth, flags)), 0,
                                       ImagePaletted | (flags & kPngSharedPalette));
        if (e != kOk) return e;
    }
    image_ = &image;
    source_ = source;
    // Indices go into 1- and 4-bit images packed by PackRow, into the others
    // through the converter.
    const bool packed = source.bits == 8 && image.depth < 8;
    if (!packed) {
        convert_ = SelectRowConverter(int32_t(source.bits), image.depth, flags & kPngDither);
        if (convert_ == nullptr) return kErrorColorResolution;
    }
    count_ = source.bits == 8 ? source.width : source.width * ((source.bits + 7) / 8);
    if (!row_.Allocate(source.width * 4 + 16)) return kErrorOutOfMemory;
    if (source.bits == 8) WritePalette(source);
    if (image.depth == 32 && source.alpha) image.flags |= ImageAlpha;
    if (source.grey && image.depth <= 8) image.flags |= ImageGrey;
    return kOk;
}

// The file's palette in the conversion palette: the image's own palette
// (0x00RRGGBB) when it has one, else slots of the graphic data buffer in
// the image's pixel format.  Indices past the file's palette are black.
void Target::WritePalette(const Source& source) {
    const Image& image = *image_;
    const bool own = (image.flags & ImagePaletted) != 0;
    ConversionPalette = own ? HugeAddress{image.paletteOffset, image.memory} : GraphicDataBuffer;
    const uint32_t slots = own ? 1u << image.depth : 256;
    uint8_t* to = HostPointer(ConversionPalette, slots * 4);
    std::memset(to, 0, slots * 4);
    const uint32_t entries = std::min(source.paletteEntries, slots);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t c = source.palette[i];
        const uint8_t r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c);
        const uint32_t value = image.depth == 15   ? PackColor15(r, g, b)
                               : image.depth == 16 ? PackColor16(r, g, b)
                                                   : c & 0xFFFFFF;
        std::memcpy(to + 4 * i, &value, 4);
    }
}

// Indices into a 1- or 4-bit row, the first pixel in the high bits.
void Target::PackRow(uint8_t* to) const {
    const unsigned bits = image_->depth, perByte = 8 / bits, mask = (1u << bits) - 1;
    const uint8_t* from = row_.host();
    for (uint32_t x = 0; x < source_.width; x += perByte) {
        unsigned byte = 0;
        for (unsigned i = 0; i < perByte; ++i) {
            const unsigned v = x + i < source_.width ? from[x + i] & mask : 0;
            byte = byte << bits | v;
        }
        to[x / perByte] = uint8_t(byte);
    }
}

void Target::PutRow(uint32_t y) {
    const Image& image = *image_;
    const HugeAddress line = Advance(ImagePixels(image), y * image.bytesPerLine);
    if (convert_ == nullptr) return PackRow(HostPointer(line, image.bytesPerLine));
    ditherX = 0;
    ditherY = int32_t(y);
    convert_(row_.At(0), line, count_);
}

void Target::Close() {
    row_.Free();
    ConversionPalette = GraphicDataBuffer;
}

ErrorCode RunLoad(Stream& stream, Image& image, uint32_t depth, uint32_t flags, DecodeRoutine decode) {
    if (stream.status != StatusOk) return kErrorFile;
    Input in;
    Target target;
    ErrorCode result = in.Open(stream);
    if (result == kOk) result = decode(in, target, image, depth, flags);
    target.Close();
    in.Close();
    stream.Destroy();
    return result;
}

}  // namespace orbex::picture
