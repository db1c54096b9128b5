// PNG row reconstruction: the decoded bytes are cut into stored rows, each
// row's filter is reversed against the previous row, and the pixels go into
// the image through the row converter.  Interlaced images follow the seven
// Adam7 passes; the pixels of passes 0 to 5 are spread out one by one.
#include <algorithm>
#include <cstring>

#include "formats/inflate.h"
#include "formats/png_checksum.h"
#include "formats/png_internal.h"

namespace orbex::png {

namespace {

struct Pass {
    uint8_t startRow, rowStep, startColumn, columnStep;
};
constexpr Pass kAdam7[7] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                            {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};
constexpr uint8_t kFinished = 7;

uint32_t Columns(uint8_t pass) {
    const Pass& p = kAdam7[pass];
    return (current.header.width + p.columnStep - p.startColumn - 1) / p.columnStep;
}
uint32_t Rows(uint8_t pass) {
    const Pass& p = kAdam7[pass];
    return (current.header.height + p.rowStep - p.startRow - 1) / p.rowStep;
}
bool Interlaced() { return current.header.interlaceMethod == 1; }

// --- Filters -------------------------------------------------------------------
// The PNG standard's filter types 1 to 4, from the stored bytes `s` into
// `row` (which may be `s` itself).  B is the distance to the byte of the
// same channel in the pixel before, so the first B bytes see zeros.
template <unsigned B>
void UnfilterSub(const uint8_t* s, uint8_t* row, uint32_t count) {
    const uint32_t head = std::min<uint32_t>(B, count);
    for (uint32_t i = 0; i < head; ++i) row[i] = s[i];
    for (uint32_t i = B; i < count; ++i) row[i] = uint8_t(s[i] + row[i - B]);
}
void UnfilterUp(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) row[i] = uint8_t(s[i] + prev[i]);
}
template <unsigned B>
void UnfilterAverage(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    const uint32_t head = std::min<uint32_t>(B, count);
    for (uint32_t i = 0; i < head; ++i) row[i] = uint8_t(s[i] + (prev[i] >> 1));
    for (uint32_t i = B; i < count; ++i) row[i] = uint8_t(s[i] + ((row[i - B] + prev[i]) >> 1));
}
// The standard's predictor (a if |p - a| is smallest, else b if |p - b| is,
// else c, for p = a + b - c) in a form with fewer steps after a is known:
// with t = 3c - a - b, the nearest is min(a, b) when max(a, b) <= t, c
// otherwise, unless t <= min(a, b), where it is max(a, b).  Both forms agree
// for every a, b and c.
inline uint8_t PaethPredictor(int a, int b, int c) {
    const int t = 3 * c - a - b;
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    const int t0 = hi <= t ? lo : c;
    return uint8_t(t <= lo ? hi : t0);
}
template <unsigned B>
void UnfilterPaeth(const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    const uint32_t head = std::min<uint32_t>(B, count);
    for (uint32_t i = 0; i < head; ++i) row[i] = uint8_t(s[i] + prev[i]);  // a = c = 0
    for (uint32_t i = B; i < count; ++i) {
        row[i] = uint8_t(s[i] + PaethPredictor(row[i - B], prev[i], prev[i - B]));
    }
}

template <unsigned B>
void Unfilter(uint8_t filter, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t count) {
    switch (filter) {
        case 1: return UnfilterSub<B>(s, row, count);
        case 2: return UnfilterUp(s, row, prev, count);
        case 3: return UnfilterAverage<B>(s, row, prev, count);
        case 4: return UnfilterPaeth<B>(s, row, prev, count);
        default:  // 0, and unknown filters leave the row as stored
            if (s != row) std::memcpy(row, s, count);
            return;
    }
}

}  // namespace

void Unfilter8(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<1>(f, s, row, prev, n);
}
void Unfilter16(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<2>(f, s, row, prev, n);
}
void Unfilter24(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<3>(f, s, row, prev, n);
}
void Unfilter32(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<4>(f, s, row, prev, n);
}
void Unfilter48(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<6>(f, s, row, prev, n);
}
void Unfilter64(uint8_t f, const uint8_t* s, uint8_t* row, const uint8_t* prev, uint32_t n) {
    Unfilter<8>(f, s, row, prev, n);
}

namespace {

// --- Placing rows ----------------------------------------------------------------
// Grey-with-alpha rows (of bytes, 16-bit samples narrowed already) become
// grey bytes for images of 8 bits or less, and blue, green, red and opacity
// otherwise.
void StageGreyAlpha(const uint8_t* source, uint32_t pixels) {
    RowTarget& t = current.target;
    uint8_t* out = t.staged.host;
    if (t.sourceBits == 8) {
        for (uint32_t i = 0; i < pixels; ++i) out[i] = source[2 * i];
        return;
    }
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t g = source[2 * i], a = source[2 * i + 1];
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = g;
        out[4 * i + 3] = a;
    }
}

// The pixels to convert: in the current row, narrowed to bytes (16-bit
// samples), or staged (grey with alpha).
HugeAddress RowPixels(uint32_t pixels) {
    RowTarget& t = current.target;
    HugeAddress row = current.currentRow.At(1);
    if (t.narrow != nullptr) {
        t.narrow(current.currentRow.host + 1, t.narrowed.host, pixels * current.bytesPerPixel / 2);
        row = t.narrowed.At(0);
    }
    if (!t.greyAlpha) return row;
    StageGreyAlpha(HostPointer(row, pixels * 2), pixels);
    return t.staged.At(0);
}

uint32_t ConvertCount(uint32_t pixels) {
    const RowTarget& t = current.target;
    if (t.sourceBits > 8) return pixels * (t.sourceBits / 8);
    return t.countsBytes ? (pixels * t.sourceBits + 7) / 8 : pixels;
}

HugeAddress ImagePoint(uint32_t x, uint32_t y) {
    const Image& image = *current.target.image;
    return {image.dataOffset + y * image.bytesPerLine + x * image.bytesPerPixel, image.memory};
}

// Converts `count` pixels into the image at (x, y); x is 0 for images of
// fewer than 8 bits.
void PlaceRow(uint32_t x, uint32_t y, uint32_t count, HugeAddress pixels) {
    ditherX = int32_t(x);
    ditherY = int32_t(y);
    current.target.convert(pixels, ImagePoint(x, y), ConvertCount(count));
}

// Sub-byte pixels of a reduced row go one by one into their columns of an
// image of the same depth.
void SpreadBits(const uint8_t* source, uint32_t y, const Pass& p, uint32_t columns) {
    const Image& image = *current.target.image;
    const unsigned bits = image.depth;
    uint8_t* row = HostPointer(ImagePoint(0, y), image.bytesPerLine);
    const unsigned mask = (1u << bits) - 1;
    for (uint32_t i = 0; i < columns; ++i) {
        const uint32_t from = i * bits, to = (p.startColumn + i * p.columnStep) * bits;
        const unsigned v = (source[from >> 3] >> (8 - bits - (from & 7))) & mask;
        const unsigned shift = 8 - bits - (to & 7);
        row[to >> 3] = uint8_t((row[to >> 3] & ~(mask << shift)) | (v << shift));
    }
}

// Converted pixels of S bytes go one by one into their columns.
template <unsigned S>
void Spread(uint8_t* row, const uint8_t* from, const Pass& p, uint32_t columns) {
    uint8_t* to = row + p.startColumn * S;
    const uint32_t step = p.columnStep * S;
    for (uint32_t i = 0; i < columns; ++i, to += step, from += S) std::memcpy(to, from, S);
}

// A reduced row of passes 0 to 5: converted whole into the scatter buffer
// and then spread out, or pixel by pixel when dithering (each pixel at its
// own dither position).
void PlacePassRow(const Pass& p, uint32_t y, uint32_t columns) {
    const Image& image = *current.target.image;
    if (image.depth < 8) return SpreadBits(current.currentRow.host + 1, y, p, columns);
    const HugeAddress pixels = RowPixels(columns);
    const uint32_t step = current.target.sourceBits / 8;
    if (current.target.dither) {
        for (uint32_t i = 0; i < columns; ++i) {
            PlaceRow(p.startColumn + i * p.columnStep, y, 1, Advance(pixels, i * step));
        }
        return;
    }
    ditherX = 0;
    ditherY = int32_t(y);
    current.target.convert(pixels, current.target.scattered.At(0), ConvertCount(columns));
    uint8_t* row = HostPointer(ImagePoint(0, y), image.bytesPerLine);
    switch (image.bytesPerPixel) {
        case 1: return Spread<1>(row, current.target.scattered.host, p, columns);
        case 2: return Spread<2>(row, current.target.scattered.host, p, columns);
        case 3: return Spread<3>(row, current.target.scattered.host, p, columns);
        default: return Spread<4>(row, current.target.scattered.host, p, columns);
    }
}

// --- Cutting the byte stream into rows ------------------------------------------
// Passes without columns or rows hold no bytes; the image is complete after
// the last pass that has any.
void SkipEmptyPasses() {
    RowState& r = current.rows;
    while (r.pass < kFinished && (Columns(r.pass) == 0 || Rows(r.pass) == 0)) {
        if (++r.pass < kFinished) r.rowIndex = kAdam7[r.pass].startRow;
    }
    if (r.pass == kFinished) r.complete = true;
}

// The stored size of the row about to be collected.
uint32_t RowSize() {
    const uint32_t pixels = Interlaced() ? Columns(current.rows.pass) : current.header.width;
    return uint32_t(RowBytes(current.header, pixels));
}

void PlaceFinishedRow() {
    const RowState& r = current.rows;
    if (!Interlaced() || r.pass == 6) {
        return PlaceRow(0, r.rowIndex, current.header.width, RowPixels(current.header.width));
    }
    PlacePassRow(kAdam7[r.pass], r.rowIndex, Columns(r.pass));
}

void AdvanceRow() {
    RowState& r = current.rows;
    std::swap(current.currentRow, current.previousRow);
    if (!Interlaced()) {
        if (++r.rowIndex == current.header.height) r.complete = true;
        return;
    }
    r.rowIndex += kAdam7[r.pass].rowStep;
    if (r.rowIndex < current.header.height) return;
    // A new pass: its first row is reconstructed against zeros.
    if (++r.pass == kFinished) {
        r.complete = true;
        return;
    }
    r.rowIndex = kAdam7[r.pass].startRow;
    std::memset(current.previousRow.host, 0, current.previousRow.size);
    SkipEmptyPasses();
}

// Reconstructs the row from its stored bytes (filter byte first): in the
// current row's buffer, or in the window when the row lay whole in it.
void FinishRow(const uint8_t* stored) {
    UnfilterFor(Unfilters, current.bytesPerPixel)(stored[0], stored + 1, current.currentRow.host + 1,
                                                  current.previousRow.host + 1, current.rows.rowSize - 1);
    PlaceFinishedRow();
    AdvanceRow();
}

}  // namespace

uint64_t StoredImageBytes() {
    if (!Interlaced()) return uint64_t(current.header.height) * RowBytes(current.header, current.header.width);
    uint64_t total = 0;
    for (uint8_t pass = 0; pass < kFinished; ++pass) {
        if (Columns(pass) != 0) total += uint64_t(Rows(pass)) * RowBytes(current.header, Columns(pass));
    }
    return total;
}

void ResetRowState() {
    current.rows = RowState{};
    current.rows.adler = kAdlerStart;
}

uint16_t StoreDecodedBytes(uint16_t count) {
    if (count == 0) return 0;
    const uint8_t* bytes = HostPointer(inflate::window, count);
    RowState& r = current.rows;
    r.adler = Adler32Update(r.adler, bytes, count);
    while (count > 0 && !r.complete) {
        if (r.rowFill == 0) r.rowSize = RowSize();
        // A row whole in the window is reconstructed from there, a row the
        // window cuts is collected first.
        if (r.rowFill == 0 && count >= r.rowSize) {
            FinishRow(bytes);
            bytes += r.rowSize;
            count = uint16_t(count - r.rowSize);
            continue;
        }
        const uint32_t n = std::min<uint32_t>(count, r.rowSize - r.rowFill);
        std::memcpy(current.currentRow.host + r.rowFill, bytes, n);
        bytes += n;
        count = uint16_t(count - n);
        r.rowFill += n;
        if (r.rowFill == r.rowSize) {
            r.rowFill = 0;
            FinishRow(current.currentRow.host);
        }
    }
    // Bytes after the last row still count for the checksum (done above).
    return 0;
}

}  // namespace orbex::png
