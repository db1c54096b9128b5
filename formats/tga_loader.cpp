// TGA loader: the 18-byte header, the image ID and the colour map, then the
// pixels, stored or run-length encoded, each row converted into the image
// as it is complete.  Rows are stored bottom-up unless the descriptor's bit
// 5 says top-down; bit 4 stores each row right to left.
#include <algorithm>
#include <cstring>

#include "formats/picture.h"
#include "formats/picture_internal.h"

namespace orbex::tga {
namespace {

using picture::Input;
using picture::Le16;
using picture::Source;
using picture::Target;
using picture::Widen5;

constexpr uint32_t kHeaderSize = 18;
constexpr uint8_t kMapped = 1, kTrue = 2, kGrey = 3, kRle = 8;

struct Header {
    uint8_t idLength, mapType, type;
    uint16_t mapFirst, mapLength;
    uint8_t mapBits;
    uint16_t width, height;
    uint8_t bits, descriptor;
    unsigned AttributeBits() const { return descriptor & 15; }
    bool TopDown() const { return (descriptor & 0x20) != 0; }
    bool RightToLeft() const { return (descriptor & 0x10) != 0; }
    uint8_t Kind() const { return type & ~kRle; }
};

Header Parse(const uint8_t* b) {
    return {b[0], b[1], b[2], Le16(b + 3), Le16(b + 5), b[7], Le16(b + 12), Le16(b + 14), b[16], b[17]};
}

bool TrueBits(unsigned bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// Attribute (alpha) bits the pixel can hold: 1 of a 16-bit pixel, 8 of a
// 32-bit one, none otherwise.
unsigned MostAttributeBits(const Header& h) {
    const unsigned bits = h.Kind() == kMapped ? h.mapBits : h.bits;
    return bits == 32 ? 8 : bits == 16 ? 1 : 0;
}

bool HeaderAllowed(const Header& h) {
    if (h.mapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xC0) != 0) return false;
    if (h.type != h.Kind() && h.type != (h.Kind() | kRle)) return false;
    if (h.mapType == 1 && (!TrueBits(h.mapBits) || h.mapLength == 0)) return false;
    if (h.AttributeBits() > MostAttributeBits(h)) return false;
    switch (h.Kind()) {
        case kMapped: return h.mapType == 1 && h.bits == 8;
        case kTrue: return TrueBits(h.bits);
        case kGrey: return h.bits == 8;
        default: return false;
    }
}

// A 15- or 16-bit colour (x, red, green, blue from the top) as 0x00RRGGBB.
uint32_t Colour15(uint16_t v) {
    return uint32_t(Widen5(v >> 10)) << 16 | uint32_t(Widen5(v >> 5)) << 8 | Widen5(v);
}

// The colour map's entries from index mapFirst on; those past 255 are out
// of reach of 8-bit indices and skipped.
ErrorCode ReadMap(Input& in, const Header& h, uint32_t* palette, uint32_t& entries) {
    const uint32_t size = (h.mapBits + 7) / 8;
    entries = 0;
    for (uint32_t i = 0; i < h.mapLength; ++i) {
        uint8_t p[4];
        if (ErrorCode e = in.Read(p, size)) return e;
        const uint32_t index = h.mapFirst + i;
        if (index > 255) continue;
        palette[index] = size == 2 ? Colour15(Le16(p)) : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        entries = index + 1;
    }
    return kOk;
}

void Describe(const Header& h, const uint32_t* palette, uint32_t entries, Source& s) {
    s.width = h.width;
    s.height = h.height;
    s.bits = s.fileBits = h.bits == 16 ? 15 : h.bits;
    s.alpha = h.bits == 32 && h.AttributeBits() == 8;
    if (h.bits == 8) {
        s.palette = palette;
        s.paletteEntries = entries;
        s.grey = h.Kind() == kGrey;
    }
}

// --- Pixels --------------------------------------------------------------------------------
// Pixels go into the row buffer one stored pixel at a time; a full row is
// put into the image.  15- and 16-bit pixels lose their attribute bit.
class Rows {
public:
    Rows(Target& target, const Header& h) : target_(target), h_(h), size_((h.bits + 7) / 8) {}

    uint32_t PixelSize() const { return size_; }
    uint32_t PixelsLeft() const { return (uint32_t(h_.height) - y_) * h_.width - x_; }
    // The row buffer at the next pixel, and the pixels left in its row;
    // Advance moves on, putting a row into the image when it is full.
    uint8_t* At() { return target_.Row() + x_ * size_; }
    uint32_t RoomInRow() const { return h_.width - x_; }
    void Advance(uint32_t count) {
        x_ += count;
        if (x_ < h_.width) return;
        FinishRow();
        x_ = 0;
        ++y_;
    }

private:
    void FinishRow() {
        uint8_t* row = target_.Row();
        if (size_ == 2) {
            for (uint32_t x = 0; x < h_.width; ++x) row[2 * x + 1] &= 0x7F;
        }
        if (h_.RightToLeft()) Reverse(row);
        target_.PutRow(h_.TopDown() ? y_ : h_.height - 1u - y_);
    }
    void Reverse(uint8_t* row) const {
        for (uint32_t a = 0, b = h_.width - 1u; a < b; ++a, --b) {
            uint8_t t[4];
            std::memcpy(t, row + a * size_, size_);
            std::memcpy(row + a * size_, row + b * size_, size_);
            std::memcpy(row + b * size_, t, size_);
        }
    }
    Target& target_;
    const Header& h_;
    uint32_t size_;
    uint32_t x_ = 0, y_ = 0;
};

ErrorCode ReadStored(Input& in, Rows& rows, const Header& h) {
    for (uint32_t y = 0; y < h.height; ++y) {
        if (ErrorCode e = in.Read(rows.At(), h.width * rows.PixelSize())) return e;
        rows.Advance(h.width);
    }
    return kOk;
}

// Packets of up to 128 pixels: a repeated pixel (bit 7 set) or literal
// ones.  A packet may go on into the next row, never past the picture.
ErrorCode ReadRle(Input& in, Rows& rows) {
    const uint32_t size = rows.PixelSize();
    while (rows.PixelsLeft() > 0) {
        uint8_t packet = 0;
        if (ErrorCode e = in.Byte(packet)) return e;
        uint32_t count = (packet & 0x7Fu) + 1;
        if (count > rows.PixelsLeft()) return kErrorFormat;
        uint8_t pixel[4];
        const bool repeated = (packet & 0x80) != 0;
        if (repeated) {
            if (ErrorCode e = in.Read(pixel, size)) return e;
        }
        while (count > 0) {
            const uint32_t n = std::min(count, rows.RoomInRow());
            uint8_t* to = rows.At();
            if (repeated) {
                for (uint32_t i = 0; i < n; ++i) std::memcpy(to + i * size, pixel, size);
            } else if (ErrorCode e = in.Read(to, n * size)) {
                return e;
            }
            rows.Advance(n);
            count -= n;
        }
    }
    return kOk;
}

ErrorCode Decode(Input& in, Target& target, Image& image, uint32_t depth, uint32_t flags) {
    uint8_t b[kHeaderSize];
    if (ErrorCode e = in.Read(b, kHeaderSize)) return e == kErrorEndOfFile ? kErrorFormat : e;
    const Header h = Parse(b);
    if (!HeaderAllowed(h)) return kErrorFormat;
    if (ErrorCode e = in.Skip(h.idLength)) return e;
    uint32_t palette[256] = {};
    uint32_t entries = 0;
    if (h.mapType == 1) {
        if (ErrorCode e = ReadMap(in, h, palette, entries)) return e;
    }
    if (h.Kind() == kGrey) {
        for (uint32_t i = 0; i < 256; ++i) palette[i] = i * 0x010101u;
        entries = 256;
    }
    Source source;
    Describe(h, palette, entries, source);
    // A file too short for its pixels is refused before the image is made:
    // stored pixels take their size, a run packet at most 128 pixels.
    const uint64_t pixels = uint64_t(h.width) * h.height, size = (h.bits + 7) / 8;
    const bool rle = (h.type & kRle) != 0;
    if (rle ? pixels > 128 * uint64_t(in.Left()) : pixels * size > in.Left()) return kErrorEndOfFile;
    if (ErrorCode e = target.Prepare(image, source, depth, flags)) return e;
    Rows rows(target, h);
    return rle ? ReadRle(in, rows) : ReadStored(in, rows, h);
}

}  // namespace
}  // namespace orbex::tga

namespace orbex {

ErrorCode LoadTga(Stream& stream, Image& image, uint32_t depth, uint32_t flags) {
    return picture::RunLoad(stream, image, depth, flags, tga::Decode);
}

}  // namespace orbex
