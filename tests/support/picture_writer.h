// BMP, TGA and PCX files written in memory from a small picture, in every
// variant the loaders read: the tests' corpus (checked against the
// reference decoder, or against the picture itself where it has none), the
// fuzz targets' seeds and the benchmarks' files come from here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orbex::testing {

using PictureBytes = std::vector<uint8_t>;

// width x height pixels as 0xAARRGGBB, and as indices into `palette`
// (0x00RRGGBB) for the palette variants.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    std::vector<uint8_t> index;
    std::vector<uint32_t> palette;
    uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
    uint8_t IndexAt(uint32_t x, uint32_t y) const { return index[size_t(y) * width + x]; }
};

// A picture with smooth gradients, sharp edges, runs of one colour (for the
// RLE forms) and varying opacity; its indices use `colours` entries of a
// palette of that many colours, and each index's colour is its pixel's.
inline Picture MakePicture(uint32_t width, uint32_t height, uint32_t colours, uint32_t seed = 1) {
    Picture p;
    p.width = width, p.height = height;
    for (uint32_t i = 0; i < colours; ++i) {
        const uint32_t h = (i + seed) * 2654435761u;
        p.palette.push_back((h >> 8) & 0xFFFFFF);
    }
    uint32_t state = seed * 747796405u + 1;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Bands of one index (runs), broken by noise in every third band.
            uint32_t index = (x / 7 + y / 3) % colours;
            if ((x / 7) % 3 == 1) index = (state >> 24) % colours;
            p.index.push_back(uint8_t(index));
            const uint32_t alpha = (x * 255 / (width > 1 ? width - 1 : 1)) ^ (y & 1 ? 0x40 : 0);
            p.argb.push_back((alpha & 0xFF) << 24 | p.palette[index]);
        }
    }
    return p;
}

inline void Put16(PictureBytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
inline void Put32(PictureBytes& b, uint32_t v) { Put16(b, v & 0xFFFF), Put16(b, v >> 16); }
inline void Set16(PictureBytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
inline void Set32(PictureBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// --- BMP ----------------------------------------------------------------------------
struct BmpLayout {
    uint32_t headerSize = 40;  // 12, 40, 52, 56, 108 or 124
    unsigned bits = 24;
    uint32_t compression = 0;  // 0 stored, 1 RLE8, 2 RLE4, 3 bit fields, 6 with alpha
    uint32_t masks[4] = {};    // red, green, blue, alpha, for 16 and 32 bits
    bool topDown = false;
    uint32_t colourCount = 0;  // the header's count of palette entries (0: all)
    bool rleDeltas = false;    // RLE: skip index-0 stretches with delta and end-of-line codes
};

// The channels of a pixel into the masks, each scaled to its field.
inline uint32_t PackFields(uint32_t argb, const uint32_t* masks) {
    const unsigned shifts[4] = {16, 8, 0, 24};
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (masks[i] == 0) continue;
        unsigned shift = 0;
        while (((masks[i] >> shift) & 1) == 0) ++shift;
        const uint32_t top = masks[i] >> shift, c = (argb >> shifts[i]) & 0xFF;
        v |= ((c * top + 127) / 255) << shift;
    }
    return v;
}

// RLE8 or RLE4 codes of one row of indices.  With `deltas`, stretches of
// index 0 are skipped with a delta code, and a row ending in index 0 ends
// with its end-of-line code.
inline void EncodeRleRow(PictureBytes& out, const uint8_t* row, uint32_t width, bool four, bool deltas) {
    uint32_t end = width;
    if (deltas) {
        while (end > 0 && row[end - 1] == 0) --end;
    }
    for (uint32_t x = 0; x < end;) {
        uint32_t same = 1;
        while (x + same < end && same < 255 && row[x + same] == row[x]) ++same;
        if (deltas && row[x] == 0 && same >= 2) {
            out.insert(out.end(), {0, 2, uint8_t(same), 0});
            x += same;
            continue;
        }
        if (same >= 3) {
            out.push_back(uint8_t(same));
            out.push_back(four ? uint8_t(row[x] << 4 | row[x]) : row[x]);
            x += same;
            continue;
        }
        // A literal stretch up to the next run of three.
        uint32_t n = 0;
        while (x + n < end && n < 254 &&
               !(x + n + 2 < end && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2])) {
            ++n;
        }
        if (n < 3) {  // too short for absolute mode: runs of one or two pixels
            const uint32_t pair = std::min<uint32_t>(n, four ? 2 : 1);
            out.push_back(uint8_t(pair));
            out.push_back(four ? uint8_t(row[x] << 4 | (pair == 2 ? row[x + 1] : row[x])) : row[x]);
            x += pair;
            continue;
        }
        out.insert(out.end(), {0, uint8_t(n)});
        PictureBytes literal;
        for (uint32_t i = 0; i < n; ++i) {
            if (!four) literal.push_back(row[x + i]);
            else if (i % 2 == 0) literal.push_back(uint8_t(row[x + i] << 4));
            else literal.back() |= row[x + i];
        }
        if (literal.size() % 2) literal.push_back(0);
        out.insert(out.end(), literal.begin(), literal.end());
        x += n;
    }
    out.insert(out.end(), {0, 0});
}

inline PictureBytes WriteBmp(const Picture& p, const BmpLayout& s) {
    PictureBytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put32(b, s.headerSize);
    const int32_t height = s.topDown ? -int32_t(p.height) : int32_t(p.height);
    if (s.headerSize == 12) {
        Put16(b, p.width), Put16(b, p.height), Put16(b, 1), Put16(b, s.bits);
    } else {
        Put32(b, p.width), Put32(b, uint32_t(height)), Put16(b, 1), Put16(b, s.bits);
        Put32(b, s.compression), Put32(b, 0), Put32(b, 2835), Put32(b, 2835);
        Put32(b, s.colourCount), Put32(b, 0);
        for (unsigned i = 0; i < 4 && 40 + 4 * i < s.headerSize; ++i) Put32(b, s.masks[i]);
        while (b.size() < 14 + s.headerSize) b.push_back(0);
        if (s.headerSize == 40 && (s.compression == 3 || s.compression == 6)) {
            for (unsigned i = 0; i < (s.compression == 6 ? 4u : 3u); ++i) Put32(b, s.masks[i]);
        }
    }
    if (s.bits <= 8) {
        const uint32_t entries = s.colourCount ? s.colourCount : 1u << s.bits;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
            b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            if (s.headerSize != 12) b.push_back(0);
        }
    }
    Set32(b, 10, uint32_t(b.size()));
    const bool rle = s.compression == 1 || s.compression == 2;
    for (uint32_t i = 0; i < p.height; ++i) {
        const uint32_t y = s.topDown ? i : p.height - 1 - i;
        if (rle) {
            EncodeRleRow(b, &p.index[size_t(y) * p.width], p.width, s.compression == 2, s.rleDeltas);
            continue;
        }
        const size_t start = b.size();
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            if (s.bits <= 8) {
                const unsigned per = 8 / s.bits, shift = 8 - s.bits * (1 + x % per);
                if (x % per == 0) b.push_back(0);
                b.back() |= uint8_t(p.IndexAt(x, y) << shift);
            } else if (s.bits == 24) {
                b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            } else {
                const uint32_t v = s.compression == 0 && s.bits == 32 ? c : PackFields(c, s.masks);
                if (s.bits == 16) Put16(b, v);
                else Put32(b, v);
            }
        }
        while ((b.size() - start) % 4) b.push_back(0);
    }
    if (rle) b.insert(b.end(), {0, 1});
    Set32(b, 2, uint32_t(b.size()));
    return b;
}

// --- TGA ----------------------------------------------------------------------------
struct TgaLayout {
    uint8_t type = 2;      // 1, 2, 3, or with 8 added their RLE forms
    unsigned bits = 24;    // of a pixel: 8 (indices, grey), 15, 16, 24, 32
    unsigned mapBits = 24; // of a colour map entry (types 1 and 9)
    bool topDown = false;
    bool rightToLeft = false;
    uint8_t attributeBits = 0;
    uint16_t mapFirst = 0;
};

inline void PutTgaPixel(PictureBytes& b, uint32_t c, unsigned bits) {
    if (bits == 15 || bits == 16) {
        const uint32_t v = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31) | (c >> 31) << 15;
        Put16(b, v);
    } else {
        b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
        if (bits == 32) b.push_back(uint8_t(c >> 24));
    }
}

// The grey level a TGA grey picture stores for a pixel.
inline uint8_t GreyOf(uint32_t c) { return uint8_t(((c >> 16 & 255) * 77 + (c >> 8 & 255) * 151 + (c & 255) * 28) >> 8); }

inline PictureBytes WriteTga(const Picture& p, const TgaLayout& s) {
    const uint8_t kind = s.type & 7;
    const bool mapped = kind == 1;
    PictureBytes b = {3, uint8_t(mapped ? 1 : 0), s.type};
    Put16(b, mapped ? s.mapFirst : 0), Put16(b, mapped ? uint32_t(p.palette.size()) : 0);
    b.push_back(uint8_t(mapped ? s.mapBits : 0));
    Put16(b, 0), Put16(b, 0), Put16(b, p.width), Put16(b, p.height);
    b.push_back(uint8_t(s.bits));
    b.push_back(uint8_t(s.attributeBits | (s.topDown ? 0x20 : 0) | (s.rightToLeft ? 0x10 : 0)));
    b.insert(b.end(), {'I', 'D', '!'});
    if (mapped) {
        for (uint32_t c : p.palette) PutTgaPixel(b, c | 0xFF000000u, s.mapBits);
    }
    // The stored pixels in file order, then packed or run-length encoded.
    std::vector<PictureBytes> pixels;
    for (uint32_t i = 0; i < p.height; ++i) {
        const uint32_t y = s.topDown ? i : p.height - 1 - i;
        for (uint32_t j = 0; j < p.width; ++j) {
            const uint32_t x = s.rightToLeft ? p.width - 1 - j : j;
            PictureBytes px;
            if (mapped) px.push_back(uint8_t(p.IndexAt(x, y) + s.mapFirst));
            else if (kind == 3) px.push_back(GreyOf(p.At(x, y)));
            else PutTgaPixel(px, p.At(x, y), s.bits);
            pixels.push_back(px);
        }
    }
    if (!(s.type & 8)) {
        for (const PictureBytes& px : pixels) b.insert(b.end(), px.begin(), px.end());
        return b;
    }
    // Runs of equal pixels, literal packets between them; packets cross rows.
    for (size_t i = 0; i < pixels.size();) {
        size_t same = 1;
        while (i + same < pixels.size() && same < 128 && pixels[i + same] == pixels[i]) ++same;
        if (same >= 2) {
            b.push_back(uint8_t(0x80 | (same - 1)));
            b.insert(b.end(), pixels[i].begin(), pixels[i].end());
            i += same;
            continue;
        }
        size_t n = 1;
        while (i + n < pixels.size() && n < 128 && pixels[i + n] != pixels[i + n - 1]) ++n;
        if (i + n < pixels.size() && n > 1) --n;  // the last one starts the next run
        b.push_back(uint8_t(n - 1));
        for (size_t k = 0; k < n; ++k) b.insert(b.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += n;
    }
    return b;
}

// --- PCX ----------------------------------------------------------------------------
struct PcxLayout {
    unsigned bits = 8;    // per plane: 8, or 1
    unsigned planes = 1;  // 8 bits: 1 (indices) or 3 (red, green, blue); 1 bit: 1 to 4
    uint8_t version = 5;
    uint16_t xMin = 0, yMin = 0;
    bool evenPadding = true;  // bytes a plane line takes rounded up to even
};

// The RLE form: a count byte 0xC0 | n (n up to 63) and a value for runs and
// for literal bytes of 0xC0 and above, the other bytes as they are.  Runs
// stay within one scan line.
inline void EncodePcxLine(PictureBytes& out, const PictureBytes& line) {
    for (size_t i = 0; i < line.size();) {
        size_t same = 1;
        while (i + same < line.size() && same < 63 && line[i + same] == line[i]) ++same;
        if (same > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | same));
        out.push_back(line[i]);
        i += same;
    }
}

inline PictureBytes WritePcx(const Picture& p, const PcxLayout& s) {
    PictureBytes b(128, 0);
    b[0] = 0x0A, b[1] = s.version, b[2] = 1, b[3] = uint8_t(s.bits);
    auto put16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
    put16(4, s.xMin), put16(6, s.yMin), put16(8, s.xMin + p.width - 1), put16(10, s.yMin + p.height - 1);
    put16(12, 72), put16(14, 72);
    for (uint32_t i = 0; i < 16 && i < p.palette.size(); ++i) {
        const uint32_t c = p.palette[i];
        b[16 + 3 * i] = uint8_t(c >> 16), b[17 + 3 * i] = uint8_t(c >> 8), b[18 + 3 * i] = uint8_t(c);
    }
    b[65] = uint8_t(s.planes);
    uint32_t perPlane = (p.width * s.bits + 7) / 8;
    if (s.evenPadding) perPlane += perPlane & 1;
    put16(66, perPlane);
    put16(68, 1);
    for (uint32_t y = 0; y < p.height; ++y) {
        PictureBytes line(size_t(perPlane) * s.planes, 0);
        for (uint32_t x = 0; x < p.width; ++x) {
            const uint32_t c = p.At(x, y);
            if (s.planes == 3) {
                for (unsigned k = 0; k < 3; ++k) line[k * perPlane + x] = uint8_t(c >> (16 - 8 * k));
            } else if (s.bits == 8) {
                line[x] = p.IndexAt(x, y);
            } else {
                for (unsigned k = 0; k < s.planes; ++k) {
                    if ((p.IndexAt(x, y) >> k) & 1) line[k * perPlane + x / 8] |= uint8_t(0x80 >> (x % 8));
                }
            }
        }
        EncodePcxLine(b, line);
    }
    if (s.bits == 8 && s.planes == 1) {
        b.push_back(0x0C);
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
            b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }
    return b;
}

}  // namespace orbex::testing
