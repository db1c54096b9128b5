// Helpers of the PNG loader tests: files in memory streams, the reference
// decoder's view of a file turned into the pixels our loader should make,
// and a chunk editor for crafted files.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/image.h"
#include "formats/png.h"
#include "formats/png_checksum.h"
#include "formats/stream.h"
#include "tests/support/reference_png.h"

namespace orbex::testing {

// The PNG suite's copy in the repository.
inline std::string SuiteDir() { return std::string(ORBEX_TEST_DATA_DIR) + "/pngsuite"; }
inline std::string SuitePath(const std::string& name) { return SuiteDir() + "/" + name; }

// A file's bytes; a file that cannot be read fails the test with its name
// and gives no bytes, which the callers check before they look inside.
inline Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "test data missing: cannot read " << path;
        return {};
    }
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A memory stream holding `file` in a block of its own.
inline void FillStream(MemoryStream& stream, const Bytes& file) {
    stream.Create({0, 0}, int32_t(file.size()));
    if (!file.empty() && stream.base.selector != 0) {
        std::memcpy(HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
    }
}

// LoadPng over a memory stream holding `file`.
inline ErrorCode LoadFromBytes(const Bytes& file, Image& image, uint32_t depth, uint32_t flags = 0) {
    MemoryStream stream;
    FillStream(stream, file);
    return LoadPng(stream, image, depth, flags);
}

// --- Reference decode --------------------------------------------------------------
// A 16-bit sample as our rules narrow it: the nearest 8-bit value, or with
// `highByte` the high byte.
inline uint8_t NarrowSample(unsigned v, bool highByte) {
    return uint8_t(highByte ? v >> 8 : (v * 255 + 32767) / 65535);
}

// The file as the reference decoder reads it: one sample per byte (packed
// depths unpacked, interlacing resolved, 16-bit samples narrowed by the
// decoder's own scaling, or its stripping with `highByte`), plus the
// palette and tRNS as stored.
struct Reference {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, channels = 0;
    Bytes samples;  // height rows of width * channels bytes
    std::vector<png_color> palette;
    bool hasTrns = false;
    Bytes trnsAlpha;
    png_color_16 trnsColour{};
};

inline Reference DecodeWithReference(const Bytes& file, bool highByte = false) {
    Reference ref;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Reader {
        const Bytes* file;
        size_t pos;
    } reader{&file, 0};
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep out, size_t n) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->pos + n > r->file->size()) png_error(p, "short");
        std::memcpy(out, r->file->data() + r->pos, n);
        r->pos += n;
    });
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Reference{};
    }
    png_read_info(png, info);
    ref.width = png_get_image_width(png, info);
    ref.height = png_get_image_height(png, info);
    ref.bitDepth = png_get_bit_depth(png, info);
    ref.colourType = png_get_color_type(png, info);
    png_colorp pal = nullptr;
    int palCount = 0;
    if (png_get_PLTE(png, info, &pal, &palCount)) ref.palette.assign(pal, pal + palCount);
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    png_color_16p colour = nullptr;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, &colour)) {
        ref.hasTrns = true;
        if (alpha) ref.trnsAlpha.assign(alpha, alpha + alphaCount);
        if (colour) ref.trnsColour = *colour;
    }
    if (ref.bitDepth < 8) png_set_packing(png);
    if (ref.bitDepth == 16 && highByte) png_set_strip_16(png);
    if (ref.bitDepth == 16 && !highByte) png_set_scale_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ref.channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    ref.samples.resize(rowBytes * ref.height);
    std::vector<png_bytep> rows(ref.height);
    for (uint32_t y = 0; y < ref.height; ++y) rows[y] = ref.samples.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return ref;
}

// The colour our rules give a pixel: red, green, blue, opacity.
struct Colour {
    uint8_t r, g, b, a;
};
// A grey sample as a level: 1-bit white is 255, 2- and 4-bit samples are
// shifted up, 8-bit and narrowed 16-bit samples are levels already.
inline uint8_t GreyLevel(unsigned value, int bitDepth) {
    if (bitDepth >= 8) return uint8_t(value);
    return bitDepth == 1 ? uint8_t(value * 255) : uint8_t(value << (8 - bitDepth));
}
inline Colour ExpectedColour(const Reference& ref, uint32_t x, uint32_t y) {
    const uint8_t* s = ref.samples.data() + (size_t(y) * ref.width + x) * ref.channels;
    switch (ref.colourType) {
        case PNG_COLOR_TYPE_GRAY: {
            const uint8_t v = GreyLevel(s[0], ref.bitDepth);
            return {v, v, v, 255};
        }
        case PNG_COLOR_TYPE_GRAY_ALPHA: return {s[0], s[0], s[0], s[1]};
        case PNG_COLOR_TYPE_PALETTE: {
            if (s[0] >= ref.palette.size()) return {0, 0, 0, 255};
            const png_color& c = ref.palette[s[0]];
            return {c.red, c.green, c.blue, 255};
        }
        case PNG_COLOR_TYPE_RGB: return {s[0], s[1], s[2], 255};
        default: return {s[0], s[1], s[2], s[3]};
    }
}

// The pixel value an image of `depth` should hold for a colour.
inline uint32_t PackExpected(Colour c, unsigned depth) {
    switch (depth) {
        case 15: return uint32_t(c.r >> 3) << 10 | uint32_t(c.g >> 3) << 5 | (c.b >> 3);
        case 16: return uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | (c.b >> 3);
        default: return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
}

inline uint32_t ImagePixel(const Image& image, uint32_t x, uint32_t y) {
    const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
    if (image.depth < 8) {
        const uint32_t bit = x * image.depth;
        return (row[bit >> 3] >> (8 - image.depth - (bit & 7))) & ((1u << image.depth) - 1);
    }
    uint32_t v = 0;
    std::memcpy(&v, row + x * image.bytesPerPixel, image.bytesPerPixel);
    return v;
}

// --- Chunk editing -------------------------------------------------------------------
struct Chunk {
    std::string type;
    Bytes data;
    bool badCrc = false;
};
inline uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void PutBe32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}
inline std::vector<Chunk> SplitChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    for (size_t p = 8; p + 12 <= file.size();) {
        const uint32_t n = Be32(&file[p]);
        chunks.push_back({std::string(file.begin() + long(p) + 4, file.begin() + long(p) + 8),
                          Bytes(file.begin() + long(p) + 8, file.begin() + long(p) + 8 + n)});
        p += 12 + n;
    }
    return chunks;
}
inline Bytes JoinChunks(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const Chunk& c : chunks) {
        PutBe32(out, uint32_t(c.data.size()));
        const size_t typeAt = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        uint32_t crc = png::Crc32Final(png::Crc32Update(png::kCrcStart, &out[typeAt], 4 + c.data.size()));
        if (c.badCrc) crc ^= 1;
        PutBe32(out, crc);
    }
    return out;
}

}  // namespace orbex::testing
