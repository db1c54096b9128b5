// BMP loader: the file and info headers (core, info and V2 to V5), the
// palette, and the pixel data: uncompressed rows of 1 to 32 bits, bit
// fields, and RLE8 and RLE4, each row converted into the image as it is
// read.  Rows are stored bottom-up unless the height is negative.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/picture.h"
#include "formats/picture_internal.h"

namespace orbex::bmp {
namespace {

using picture::Input;
using picture::Le16;
using picture::Le32;
using picture::Source;
using picture::Target;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;

struct Header {
    uint32_t width = 0, height = 0;
    bool topDown = false;
    unsigned bits = 0;
    uint32_t compression = kRgb;
    uint32_t masks[4] = {};  // red, green, blue, alpha
    uint32_t dataOffset = 0;
    uint32_t paletteEntries = 0;
    uint32_t paletteEntrySize = 4;
};

// How the rows' pixels reach the target.
enum class Layout {
    Indices,     // 1, 4 or 8 bits: unpacked to one index a byte
    Direct,      // the file's bytes are the source's pixels (15, 16, 24, 32 bits)
    Fields,      // other bit fields: each channel taken out and scaled
};

bool Contiguous(uint32_t mask) { return mask != 0 && std::has_single_bit((mask >> std::countr_zero(mask)) + 1); }

// Masks of the bit-field compressions: red, green and blue present, each a
// run of bits within the pixel, no two overlapping.
bool MasksAllowed(const Header& h) {
    const uint64_t inPixel = (uint64_t(1) << h.bits) - 1;
    uint32_t seen = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const uint32_t m = h.masks[i];
        if (m == 0 && i == 3) continue;
        if (!Contiguous(m) || (m & seen) != 0 || m > inPixel) return false;
        seen |= m;
    }
    return true;
}

void DefaultMasks(Header& h) {
    if (h.bits == 16) {
        h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F, h.masks[3] = 0;
    } else {
        h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF, h.masks[3] = 0;
    }
}

bool CompressionAllowed(const Header& h) {
    switch (h.compression) {
        case kRgb: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
        case kRle8: return h.bits == 8 && !h.topDown;
        case kRle4: return h.bits == 4 && !h.topDown;
        case kBitFields:
        case kAlphaBitFields: return h.bits == 16 || h.bits == 32;
        default: return false;
    }
}

// The info header after its size field; `size` is 12 (core) or 40 and more.
ErrorCode ReadInfo(Input& in, uint32_t size, Header& h) {
    uint8_t b[124] = {};
    if (ErrorCode e = in.Read(b + 4, size - 4)) return e;
    uint32_t planes = 0, colours = 0;
    if (size == kCoreHeaderSize) {
        h.width = Le16(b + 4), h.height = Le16(b + 6), planes = Le16(b + 8), h.bits = Le16(b + 10);
        h.paletteEntrySize = 3;
    } else {
        const int32_t width = int32_t(Le32(b + 4)), height = int32_t(Le32(b + 8));
        if (width <= 0 || height == 0) return kErrorFormat;
        if (width > 0xFFFF || height > 0xFFFF || height < -0xFFFF) return kErrorTooLarge;
        h.width = uint32_t(width);
        h.topDown = height < 0;
        h.height = uint32_t(h.topDown ? -height : height);
        planes = Le16(b + 12), h.bits = Le16(b + 14), h.compression = Le32(b + 16), colours = Le32(b + 32);
        for (unsigned i = 0; i < 4 && 40 + 4 * i + 4 <= size; ++i) h.masks[i] = Le32(b + 40 + 4 * i);
    }
    if (planes != 1 || h.width == 0 || h.height == 0 || !CompressionAllowed(h)) return kErrorFormat;
    // An info header of 40 bytes has its masks after it.
    const uint32_t maskCount = h.compression == kBitFields ? 3 : h.compression == kAlphaBitFields ? 4 : 0;
    if (size == 40 && maskCount > 0) {
        uint8_t m[16];
        if (ErrorCode e = in.Read(m, 4 * maskCount)) return e;
        for (unsigned i = 0; i < 4; ++i) h.masks[i] = i < maskCount ? Le32(m + 4 * i) : 0;
    }
    if (h.compression == kBitFields && size < 56) h.masks[3] = 0;
    if (maskCount == 0) DefaultMasks(h);
    if ((h.bits == 16 || h.bits == 32) && !MasksAllowed(h)) return kErrorFormat;
    if (h.bits <= 8) {
        const uint32_t most = 1u << h.bits;
        if (colours > most) return kErrorFormat;
        h.paletteEntries = colours == 0 ? most : colours;
    }
    return kOk;
}

ErrorCode ReadHeaders(Input& in, Header& h) {
    uint8_t file[kFileHeaderSize + 4];
    if (in.Read(file, sizeof file) != kOk || file[0] != 'B' || file[1] != 'M') return kErrorFormat;
    h.dataOffset = Le32(file + 10);
    const uint32_t size = Le32(file + 14);
    if (size != kCoreHeaderSize && size != 40 && size != 52 && size != 56 && size != 108 && size != 124) {
        return kErrorFormat;
    }
    if (ErrorCode e = ReadInfo(in, size, h)) return e;
    // The palette lies between the headers and the pixels; a shorter space
    // holds fewer entries (the rest are black), none at all is refused.
    const uint32_t paletteAt = in.Offset();
    if (h.dataOffset < paletteAt) return kErrorFormat;
    h.paletteEntries = std::min(h.paletteEntries, (h.dataOffset - paletteAt) / h.paletteEntrySize);
    if (h.bits <= 8 && h.paletteEntries == 0) return kErrorFormat;
    return kOk;
}

ErrorCode ReadPalette(Input& in, const Header& h, uint32_t* palette) {
    uint8_t entries[256 * 4];
    if (ErrorCode e = in.Read(entries, h.paletteEntries * h.paletteEntrySize)) return e;
    for (uint32_t i = 0; i < h.paletteEntries; ++i) {
        const uint8_t* p = entries + i * h.paletteEntrySize;  // blue, green, red
        palette[i] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    return kOk;
}

// --- Pixel layouts -------------------------------------------------------------------
bool MasksAre(const Header& h, uint32_t r, uint32_t g, uint32_t b) {
    return h.masks[0] == r && h.masks[1] == g && h.masks[2] == b;
}

Layout LayoutOf(const Header& h, const uint32_t* palette, Source& s) {
    s.width = h.width;
    s.height = h.height;
    s.fileBits = h.bits;
    if (h.bits <= 8) {
        s.bits = 8;
        s.palette = palette;
        s.paletteEntries = h.paletteEntries;
        return Layout::Indices;
    }
    s.bits = s.fileBits = h.bits == 32 ? 32 : h.bits == 24 ? 24 : 16;
    s.alpha = h.masks[3] != 0;
    if (h.bits == 24) return Layout::Direct;
    if (h.bits == 16 && MasksAre(h, 0x7C00, 0x03E0, 0x001F)) {
        s.bits = s.fileBits = 15;
        return Layout::Direct;
    }
    if (h.bits == 16 && MasksAre(h, 0xF800, 0x07E0, 0x001F)) return Layout::Direct;
    const bool alphaAbove = h.masks[3] == 0 || h.masks[3] == 0xFF000000u;
    if (h.bits == 32 && MasksAre(h, 0xFF0000, 0xFF00, 0xFF) && alphaAbove) return Layout::Direct;
    s.bits = s.fileBits = 32;
    return Layout::Fields;
}

// Rows of 1 or 4 bits, the first pixel in the high bits, as one index a byte.
void UnpackIndices(const uint8_t* from, uint8_t* to, uint32_t width, unsigned bits) {
    const unsigned mask = (1u << bits) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t bit = x * bits;
        to[x] = uint8_t((from[bit >> 3] >> (8 - bits - (bit & 7))) & mask);
    }
}

// One channel of a bit-field pixel scaled to 0..255 (rounded to nearest);
// a missing alpha is opaque.
struct Field {
    uint32_t mask = 0;
    unsigned shift = 0;
    uint32_t top = 0;  // the channel's largest value
    uint8_t Take(uint32_t v) const {
        if (mask == 0) return 255;
        return uint8_t((((v & mask) >> shift) * 255 + top / 2) / top);
    }
};
Field FieldOf(uint32_t mask) {
    if (mask == 0) return {};
    const unsigned shift = unsigned(std::countr_zero(mask));
    return {mask, shift, mask >> shift};
}

void ExpandFields(const Header& h, const uint8_t* from, uint8_t* to) {
    const Field r = FieldOf(h.masks[0]), g = FieldOf(h.masks[1]), b = FieldOf(h.masks[2]), a = FieldOf(h.masks[3]);
    const unsigned step = h.bits / 8;
    for (uint32_t x = 0; x < h.width; ++x, from += step, to += 4) {
        const uint32_t v = step == 2 ? Le16(from) : Le32(from);
        to[0] = b.Take(v), to[1] = g.Take(v), to[2] = r.Take(v), to[3] = a.Take(v);
    }
}

uint32_t ImageRow(const Header& h, uint32_t stored) { return h.topDown ? stored : h.height - 1 - stored; }

// Bytes the stored rows take; the last row may go without its padding.
uint32_t Stride(const Header& h) { return (h.width * h.bits + 31) / 32 * 4; }
uint64_t RowsSize(const Header& h) { return uint64_t(Stride(h)) * (h.height - 1) + (h.width * h.bits + 7) / 8; }

ErrorCode ReadRows(Input& in, Target& target, const Header& h, Layout layout) {
    const uint32_t stride = Stride(h), used = (h.width * h.bits + 7) / 8;
    picture::Block line;
    if (layout != Layout::Direct && !line.Allocate(stride)) return kErrorOutOfMemory;
    uint8_t* row = target.Row();
    for (uint32_t stored = 0; stored < h.height; ++stored) {
        uint8_t* into = layout == Layout::Direct ? row : line.host();
        if (ErrorCode e = in.Read(into, stored + 1 == h.height ? used : stride)) return e;
        if (layout == Layout::Indices && h.bits == 8) std::memcpy(row, into, h.width);
        if (layout == Layout::Indices && h.bits < 8) UnpackIndices(into, row, h.width, h.bits);
        if (layout == Layout::Fields) ExpandFields(h, into, row);
        target.PutRow(ImageRow(h, stored));
    }
    return kOk;
}

// --- RLE --------------------------------------------------------------------------------
// The picture is decoded into one row at a time; rows and pixels that the
// codes skip are index 0.  A run or a move that would leave the row or the
// picture is refused.
class RleRows {
public:
    RleRows(Target& target, const Header& h) : target_(target), h_(h), row_(target.Row()) {
        std::memset(row_, 0, h.width);
    }

    bool Fits(uint32_t pixels) const { return stored_ < h_.height && pixels <= h_.width - x_; }
    void Put(uint8_t index) { row_[x_++] = index; }
    void EndLine() { NextRows(1), x_ = 0; }
    bool Move(uint32_t dx, uint32_t dy) {
        if (dx > h_.width - x_ || (dy > 0 && dy >= h_.height - stored_)) return false;
        if (stored_ >= h_.height && (dx > 0 || dy > 0)) return false;
        NextRows(dy);
        x_ += dx;
        return true;
    }
    // The rows not reached yet, as index 0.
    void Finish() { NextRows(h_.height - std::min(stored_, h_.height)); }
    bool Complete() const { return stored_ >= h_.height; }

private:
    void NextRows(uint32_t count) {
        for (uint32_t i = 0; i < count && stored_ < h_.height; ++i) {
            target_.PutRow(ImageRow(h_, stored_++));
            std::memset(row_, 0, h_.width);
        }
    }
    Target& target_;
    const Header& h_;
    uint8_t* row_;
    uint32_t x_ = 0, stored_ = 0;
};

ErrorCode ReadRle(Input& in, Target& target, const Header& h) {
    RleRows rows(target, h);
    const bool four = h.compression == kRle4;
    for (;;) {
        uint8_t count = 0, value = 0;
        if (ErrorCode e = in.Byte(count)) return rows.Complete() ? kOk : e;
        if (ErrorCode e = in.Byte(value)) return e;
        if (count > 0) {  // a run: one index, or two alternating for RLE4
            if (!rows.Fits(count)) return kErrorFormat;
            for (unsigned i = 0; i < count; ++i) rows.Put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            rows.EndLine();
        } else if (value == 1) {
            rows.Finish();
            return kOk;
        } else if (value == 2) {
            uint8_t d[2];
            if (ErrorCode e = in.Read(d, 2)) return e;
            if (!rows.Move(d[0], d[1])) return kErrorFormat;
        } else {  // `value` literal pixels, padded to a 16-bit boundary
            if (!rows.Fits(value)) return kErrorFormat;
            const uint32_t bytes = four ? (value + 1u) / 2 : value;
            uint8_t literal[256];
            if (ErrorCode e = in.Read(literal, (bytes + 1) & ~1u)) return e;
            for (unsigned i = 0; i < value; ++i) {
                rows.Put(four ? (i & 1 ? literal[i / 2] & 15 : literal[i / 2] >> 4) : literal[i]);
            }
        }
    }
}

// --- The load ---------------------------------------------------------------------------
ErrorCode Decode(Input& in, Target& target, Image& image, uint32_t depth, uint32_t flags) {
    Header h;
    if (ErrorCode e = ReadHeaders(in, h)) return e;
    uint32_t palette[256] = {};
    if (ErrorCode e = ReadPalette(in, h, palette)) return e;
    Source source;
    const Layout layout = LayoutOf(h, palette, source);
    if (h.dataOffset > in.Size()) return kErrorEndOfFile;
    const bool rle = h.compression == kRle8 || h.compression == kRle4;
    // A file too short for its rows is refused before the image is made.
    if (!rle && RowsSize(h) > in.Size() - h.dataOffset) return kErrorEndOfFile;
    if (ErrorCode e = in.SeekTo(h.dataOffset)) return e;
    if (ErrorCode e = target.Prepare(image, source, depth, flags)) return e;
    return rle ? ReadRle(in, target, h) : ReadRows(in, target, h, layout);
}

}  // namespace
}  // namespace orbex::bmp

namespace orbex {

ErrorCode LoadBmp(Stream& stream, Image& image, uint32_t depth, uint32_t flags) {
    return picture::RunLoad(stream, image, depth, flags, bmp::Decode);
}

}  // namespace orbex
