// PCX loader: the 128-byte header, the 256-colour palette at the end of
// the file (8-bit pictures) or the header's 16 colours (1-bit planes), and
// the run-length encoded scan lines, each turned into a row of indices or
// of blue, green, red and converted into the image.
#include <algorithm>
#include <cstring>

#include "formats/picture.h"
#include "formats/picture_internal.h"

namespace orbex::pcx {
namespace {

using picture::Input;
using picture::Le16;
using picture::Source;
using picture::Target;

constexpr uint32_t kHeaderSize = 128;
constexpr uint8_t kManufacturer = 0x0A, kEncodingRle = 1;
constexpr uint8_t kPaletteMark = 0x0C;
constexpr uint32_t kPaletteSize = 1 + 256 * 3;  // the mark, then red, green, blue

struct Header {
    uint8_t version, bits, planes;
    uint32_t width, height;
    uint32_t bytesPerLine;  // of one plane
    const uint8_t* egaPalette;
};

// The layouts read: 8 bits in one plane (indices) or three (red, green,
// blue planes), and 1 bit in one to four planes (the bit of plane p is bit
// p of the index).
bool LayoutAllowed(const Header& h) {
    if (h.bits == 8) return h.planes == 1 || h.planes == 3;
    return h.bits == 1 && h.planes >= 1 && h.planes <= 4;
}

ErrorCode Parse(const uint8_t* b, Header& h) {
    const uint32_t xMin = Le16(b + 4), yMin = Le16(b + 6), xMax = Le16(b + 8), yMax = Le16(b + 10);
    h = {b[1], b[3], b[65], xMax - xMin + 1, yMax - yMin + 1, Le16(b + 66), b + 16};
    const bool versionKnown = h.version == 0 || (h.version >= 2 && h.version <= 5);
    if (b[0] != kManufacturer || !versionKnown || b[2] != kEncodingRle) return kErrorFormat;
    if (xMax < xMin || yMax < yMin || !LayoutAllowed(h)) return kErrorFormat;
    if (h.width > 0xFFFF || h.height > 0xFFFF) return kErrorTooLarge;
    if (h.bytesPerLine < (h.width * h.bits + 7) / 8) return kErrorFormat;
    return kOk;
}

// The 256 colours after the pixel data, at the end of the file.
ErrorCode ReadEndPalette(Input& in, uint32_t* palette) {
    if (in.Size() < kHeaderSize + kPaletteSize) return kErrorFormat;
    if (ErrorCode e = in.SeekTo(in.Size() - kPaletteSize)) return e;
    uint8_t p[kPaletteSize];
    if (ErrorCode e = in.Read(p, kPaletteSize)) return e;
    if (p[0] != kPaletteMark) return kErrorFormat;
    for (uint32_t i = 0; i < 256; ++i) {
        palette[i] = uint32_t(p[1 + 3 * i]) << 16 | uint32_t(p[2 + 3 * i]) << 8 | p[3 + 3 * i];
    }
    return in.SeekTo(kHeaderSize);
}

ErrorCode Describe(Input& in, const Header& h, uint32_t* palette, Source& s) {
    s.width = h.width;
    s.height = h.height;
    if (h.planes == 3) {
        s.bits = s.fileBits = 24;
        return kOk;
    }
    s.bits = 8;
    s.palette = palette;
    if (h.bits == 1) {
        s.fileBits = h.planes == 1 ? 1 : 4;
        s.paletteEntries = 1u << h.planes;
        // One plane is black and white; writers leave its header colours 0.
        if (h.planes == 1) {
            palette[0] = 0, palette[1] = 0xFFFFFF;
            return kOk;
        }
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t* c = h.egaPalette + 3 * i;
            palette[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
        return kOk;
    }
    s.fileBits = 8;
    s.paletteEntries = 256;
    return ReadEndPalette(in, palette);
}

// One scan line of every plane.  A run must end within it.
ErrorCode DecodeLine(Input& in, uint8_t* line, uint32_t size) {
    for (uint32_t at = 0; at < size;) {
        uint8_t b = 0;
        if (ErrorCode e = in.Byte(b)) return e;
        if (b < 0xC0) {
            line[at++] = b;
            continue;
        }
        const uint32_t count = b & 0x3Fu;
        uint8_t value = 0;
        if (ErrorCode e = in.Byte(value)) return e;
        if (count > size - at) return kErrorFormat;
        std::memset(line + at, value, count);
        at += count;
    }
    return kOk;
}

// A decoded scan line as the row the target takes.
void MakeRow(const Header& h, const uint8_t* line, uint8_t* row) {
    const uint32_t n = h.bytesPerLine;
    if (h.planes == 3) {  // planes red, green, blue to pixels blue, green, red
        for (uint32_t x = 0; x < h.width; ++x) {
            row[3 * x] = line[2 * n + x], row[3 * x + 1] = line[n + x], row[3 * x + 2] = line[x];
        }
    } else if (h.bits == 8) {
        std::memcpy(row, line, h.width);
    } else {
        for (uint32_t x = 0; x < h.width; ++x) {
            unsigned index = 0;
            for (unsigned p = 0; p < h.planes; ++p) index |= ((line[p * n + x / 8] >> (7 - x % 8)) & 1u) << p;
            row[x] = uint8_t(index);
        }
    }
}

ErrorCode Decode(Input& in, Target& target, Image& image, uint32_t depth, uint32_t flags) {
    uint8_t b[kHeaderSize];
    if (ErrorCode e = in.Read(b, kHeaderSize)) return e == kErrorEndOfFile ? kErrorFormat : e;
    Header h;
    if (ErrorCode e = Parse(b, h)) return e;
    uint32_t palette[256] = {};
    Source source;
    if (ErrorCode e = Describe(in, h, palette, source)) return e;
    // A file too short for its lines is refused before the image is made:
    // two bytes make at most 63.
    const uint32_t lineSize = h.bytesPerLine * h.planes;
    if (uint64_t(lineSize) * h.height > 32 * uint64_t(in.Left())) return kErrorEndOfFile;
    picture::Block line;
    if (!line.Allocate(lineSize)) return kErrorOutOfMemory;
    if (ErrorCode e = target.Prepare(image, source, depth, flags)) return e;
    for (uint32_t y = 0; y < h.height; ++y) {
        if (ErrorCode e = DecodeLine(in, line.host(), lineSize)) return e;
        MakeRow(h, line.host(), target.Row());
        target.PutRow(y);
    }
    // The palette is found by its place at the end: lines that run into it
    // mean the file was cut and the "palette" is pixel data.
    const bool endPalette = source.paletteEntries == 256;
    return endPalette && in.Offset() > in.Size() - kPaletteSize ? kErrorEndOfFile : kOk;
}

}  // namespace
}  // namespace orbex::pcx

namespace orbex {

ErrorCode LoadPcx(Stream& stream, Image& image, uint32_t depth, uint32_t flags) {
    return picture::RunLoad(stream, image, depth, flags, pcx::Decode);
}

}  // namespace orbex
