// The PNG writer, file level: its memory, the chunks, the rows of each
// pass through the filters into the compressor, and the files written
// under a temporary name.
#include "formats/png_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formats/png_checksum.h"
#include "formats/png_writer_internal.h"
#include "memory/memory.h"

namespace orbex {
namespace pngwrite {
namespace {

// Encodes an image, a device rectangle or a block of 32-bit pixels as a PNG on a stream. The
// public entry points check their arguments, describe the input as a Source and hand it to Encode,
// which allocates one working block and writes the header chunks. Encoder then fetches rows,
// filters them and feeds a Deflater, whose output comes back through IdatStream and ChunkWriter as
// IDAT chunks. Row, filter and scratch buffers share that block, and the target stream's status
// carries write failures from one step to the next.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint32_t kScratchSize = 1024;  // chunk headers, CRCs and small chunk data
// Adam7: starting row, row step, starting column, column step of each pass.
constexpr uint8_t kPass[7][4] = {{0, 8, 0, 8}, {0, 8, 4, 8}, {4, 8, 0, 4}, {0, 4, 2, 4},
                                 {2, 4, 0, 2}, {0, 2, 1, 2}, {1, 2, 0, 1}};

// Shifting makes the byte order independent of the host: 300 is stored as 00 00 01 2C.
void PutBigEndian(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The writer's heap block: scratch, the full row as fetched, the row of the
// pass (with its filter byte in front), the previous pass row, and one row
// per filter tried.
struct Memory {
    Selector block = 0;
    uint8_t* scratch = nullptr;
    HugeAddress scratchAddress;
    uint8_t *fetched = nullptr, *row = nullptr, *previous = nullptr, *candidates = nullptr;
    uint32_t rowBytes = 0;
    ~Memory() { FreeBlock(block); }
    bool Allocate(uint32_t fullRowBytes, uint32_t tried) {
        rowBytes = fullRowBytes;
        // 64-bit arithmetic, so a very wide row cannot wrap the total before it is checked below.
        const uint64_t stride = uint64_t(rowBytes) + 1;
        // A 300-byte row with one filter tried needs 1024 + 300 + 301 * 3 = 2227 bytes.
        const uint64_t bytes = kScratchSize + rowBytes + stride * (2 + tried);
        // The limit also keeps counts within the block positive when they are passed on as
        // int32_t.
        if (bytes > UINT32_MAX / 2) return false;
        AllocBlock(block, uint32_t(bytes));
        if (block == 0) return false;
        uint8_t* m = HostPointer({0, block}, uint32_t(bytes));
        scratch = m;
        scratchAddress = {0, block};
        fetched = m + kScratchSize;
        row = fetched + rowBytes;
        // Both pass rows have the same stride, because Encoder::Rows swaps their pointers after
        // every row.
        previous = row + stride;
        candidates = previous + stride;
        return true;
    }
};

// Chunks straight to the target stream; data in host memory goes through
// the scratch block, which the stream can read.
class ChunkWriter {
public:
    ChunkWriter(Stream& target, Memory& memory) : target_(target), m_(memory) {}
    // The length goes out first, so the full count must be known here; the data then follows in
    // pieces, 3000 bytes as 1024, 1024 and 952. With a count of 0 the data pointer is never
    // touched, which lets IEND pass null.
    bool Chunk(const char* type, const uint8_t* data, uint32_t count) {
        Begin(type, count);
        while (count > 0 && Ok()) {
            const uint32_t n = std::min(count, kScratchSize);
            std::memcpy(m_.scratch, data, n);
            // The CRC runs on over the pieces, from the chunk type up to End.
            crc_ = png::Crc32Update(crc_, m_.scratch, n);
            target_.WriteHuge(m_.scratchAddress, int32_t(n));
            data += n, count -= n;
        }
        return End();
    }
    // A chunk whose data already lies in a block of the machine (IDAT).
    bool Chunk(const char* type, HugeAddress data, uint32_t count) {
        Begin(type, count);
        crc_ = png::Crc32Update(crc_, HostPointer(data, count), count);
        if (Ok()) target_.WriteHuge(data, int32_t(count));
        return End();
    }
    bool Ok() const { return target_.status == StatusOk; }
    // The count must not exceed kScratchSize, as nothing here splits it. Whatever the scratch
    // block held is overwritten.
    void Raw(const uint8_t* bytes, uint32_t count) {
        std::memcpy(m_.scratch, bytes, count);
        if (Ok()) target_.WriteHuge(m_.scratchAddress, int32_t(count));
    }

private:
    void Begin(const char* type, uint32_t count) {
        uint8_t header[8];
        PutBigEndian(header, count);
        std::memcpy(header + 4, type, 4);
        // A PNG chunk's CRC covers the type and the data but not the length, so it starts at
        // header + 4.
        crc_ = png::Crc32Update(png::kCrcStart, header + 4, 4);
        Raw(header, 8);
    }
    bool End() {
        uint8_t crc[4];
        PutBigEndian(crc, png::Crc32Final(crc_));
        Raw(crc, 4);
        return Ok();
    }
    Stream& target_;
    Memory& m_;
    uint32_t crc_ = 0;
};

// The compressor's stream: each piece it writes becomes one IDAT chunk.
class IdatStream final : public Stream {
public:
    explicit IdatStream(ChunkWriter& chunks) : chunks_(chunks) {}
    int32_t Position() override { return 0; }
    int32_t Size() override { return 0; }
    // A finished chunk already carries its length and CRC, so the output can only move forward.
    void Seek(int32_t) override { Error(StatusAccessError, 0); }
    void Truncate() override { Error(StatusAccessError, 0); }
    int32_t ReadHuge(HugeAddress, int32_t) override {
        Error(StatusReadError, 0);
        return 0;
    }
    int32_t WriteHuge(HugeAddress address, int32_t count) override {
        // An empty write makes no chunk, and after an error further pieces are refused.
        if (status != StatusOk || count <= 0) return 0;
        if (!chunks_.Chunk("IDAT", address, uint32_t(count))) {
            Error(StatusWriteError, 0);
            return 0;
        }
        return count;
    }

private:
    ChunkWriter& chunks_;
};

// Rounds up to whole bytes: 9 pixels of 1 bit take (9 + 7) / 8 = 2 bytes.
uint32_t RowBytes(const Source& s, uint32_t pixels) { return uint32_t((uint64_t(pixels) * s.bitsPerPixel + 7) / 8); }

// Pixel x of a fetched row, placed as pixel i of a pass row.
void PickPixel(const Source& s, const uint8_t* from, uint32_t x, uint8_t* to, uint32_t i) {
    if (s.bitsPerPixel >= 8) {
        const uint32_t n = s.bitsPerPixel / 8;
        std::memcpy(to + i * n, from + x * n, n);
        return;
    }
    const uint32_t d = s.bitsPerPixel, mask = (1u << d) - 1;
    // Pixels fill a byte from its high bits down. With 2 bits a pixel, x = 5 starts at bit 10:
    // byte 1, shifted right by 8 - 2 - 2 = 4.
    const uint32_t value = (from[x * d / 8] >> (8 - d - x * d % 8)) & mask;
    const uint32_t shift = 8 - d - i * d % 8;
    uint8_t& byte = to[i * d / 8];
    // Only this pixel's bits change, so neighbours already placed in the byte survive.
    byte = uint8_t((byte & ~(mask << shift)) | value << shift);
}

class Encoder {
public:
    Encoder(const Source& s, const PngSaveOptions& o, Memory& m) : s_(s), o_(o), m_(m) {}

    // The rows of every pass, filtered, into the compressor.
    ErrorCode Rows(Deflater& deflater) {
        // Without interlace the loop runs once, with start and step replaced by 0 and 1.
        for (unsigned pass = o_.interlace ? 0 : 6; pass < 7; ++pass) {
            const uint32_t y0 = o_.interlace ? kPass[pass][0] : 0, dy = o_.interlace ? kPass[pass][1] : 1;
            const uint32_t x0 = o_.interlace ? kPass[pass][2] : 0, dx = o_.interlace ? kPass[pass][3] : 1;
            // A small image leaves some passes empty, and those store no rows at all: at 3 pixels
            // wide, the pass starting at column 4 is skipped.
            if (s_.width <= x0 || s_.height <= y0) continue;
            // Rounds up: a width of 10 with x0 = 0 and dx = 8 gives 17 / 8 = 2 columns, 0 and 8.
            const uint32_t columns = (s_.width - x0 + dx - 1) / dx;
            const uint32_t bytes = RowBytes(s_, columns);
            // The first row of a pass is filtered against zeros, not against the last row of the
            // pass before.
            std::memset(m_.previous, 0, bytes + 1);
            for (uint32_t y = y0; y < s_.height; y += dy) {
                uint8_t* pixels = m_.row + 1;
                if (dx == 1) {
                    if (!s_.fetch(s_, y, pixels)) return kErrorFile;
                } else {
                    if (!s_.fetch(s_, y, m_.fetched)) return kErrorFile;
                    // The buffer still holds an older row; clearing it leaves the unused bits of
                    // the last byte 0.
                    std::memset(pixels, 0, bytes);
                    for (uint32_t i = 0; i < columns; ++i) PickPixel(s_, m_.fetched, x0 + i * dx, pixels, i);
                }
                const uint8_t* stored = Filter(bytes);
                if (deflater.Write(stored, bytes + 1) != kOk) return kErrorFile;
                // The next row needs this one unfiltered as its predecessor. Filtered bytes go to
                // the candidates, so m_.row is still raw. The swap comes after the write because
                // the stored row may be m_.row itself.
                std::swap(m_.row, m_.previous);
            }
        }
        return kOk;
    }

private:
    // The stored row (filter byte and bytes) for the row in m_.row + 1.
    const uint8_t* Filter(uint32_t bytes) {
        // The filters' distance to the pixel on the left, in bytes: 6 for 48-bit pixels, 1 for
        // pixels below a byte.
        const uint32_t bpp = std::max(1u, s_.bitsPerPixel / 8);
        const uint8_t* row = m_.row + 1;
        const uint8_t* previous = m_.previous + 1;
        uint8_t filter = o_.filter;
        // Indexed and sub-byte rows compress best unfiltered.
        if (filter == kPngFilterAdaptive && (s_.colourType == kColourIndexed || s_.bitDepth < 8)) filter = 0;
        if (filter == kPngFilterNone) {
            m_.row[0] = 0;
            return m_.row;
        }
        // Candidates are spaced by the full row even when an interlace pass has shorter rows.
        const uint32_t stride = m_.rowBytes + 1;
        if (filter != kPngFilterAdaptive) {
            uint8_t* out = m_.candidates;
            out[0] = filter;
            FilterRow(filter, row, previous, bytes, bpp, out + 1);
            return out;
        }
        uint32_t costs[kFilterCount];
        FilterAll(row, previous, bytes, bpp, m_.candidates + 1, stride, costs);
        uint8_t best = 0;
        for (uint8_t f = 1; f < kFilterCount; ++f) {
            // The strict comparison gives a tie to the lower filter number: costs of 40, 30, 30
            // choose 1.
            if (costs[f] < costs[best]) best = f;
        }
        // Only the winner gets its filter byte, in the place left free before its data.
        m_.candidates[best * stride] = best;
        return m_.candidates + best * stride;
    }

    const Source& s_;
    const PngSaveOptions& o_;
    Memory& m_;
};

// The results of single chunks are not checked: once the stream's status is bad, later writes are
// skipped, and the final Ok reports it. PLTE, tRNS and IDAT must follow in this order.
ErrorCode WriteHeaderChunks(ChunkWriter& chunks, const Source& s, const PngSaveOptions& o) {
    chunks.Raw(kSignature, 8);
    uint8_t header[13];
    PutBigEndian(header, s.width);
    PutBigEndian(header + 4, s.height);
    header[8] = s.bitDepth, header[9] = s.colourType, header[10] = 0, header[11] = 0;
    header[12] = o.interlace ? 1 : 0;
    chunks.Chunk("IHDR", header, 13);
    if (s.colourType == kColourIndexed) {
        uint8_t palette[768];
        for (uint32_t i = 0; i < s.paletteEntries; ++i) {
            // Source entries are four bytes with blue first, while PLTE wants red, green, blue:
            // 10, 20, 30 becomes 30, 20, 10.
            palette[3 * i] = s.palette[4 * i + 2];
            palette[3 * i + 1] = s.palette[4 * i + 1];
            palette[3 * i + 2] = s.palette[4 * i];
        }
        chunks.Chunk("PLTE", palette, 3 * s.paletteEntries);
        if (s.keyIndex >= 0) {
            uint8_t alpha[256];
            std::memset(alpha, 255, sizeof alpha);
            alpha[s.keyIndex] = 0;
            // Entries after the end of tRNS count as opaque, so the list stops at the key: index 3
            // writes 255, 255, 255, 0.
            chunks.Chunk("tRNS", alpha, uint32_t(s.keyIndex) + 1);
        }
    }
    if (!o.comment.empty()) {
        std::string text = "Comment";
        // The zero byte separates keyword and text, so a comment of "hi" makes 7 + 1 + 2 = 10
        // bytes.
        text.push_back('\0');
        text.append(o.comment);
        chunks.Chunk("tEXt", reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    }
    return chunks.Ok() ? kOk : kErrorFile;
}

}  // namespace

// Every form ends here: memory first, then the file.
ErrorCode Encode(Stream& stream, const Source& s, const PngSaveOptions& o) {
    if (o.filter > kPngFilterAdaptive) return kErrorOutOfRange;
    if (stream.status != StatusOk) return kErrorFile;
    Memory memory;
    // Adaptive filtering needs room for a candidate per filter; a fixed filter needs one.
    if (!memory.Allocate(RowBytes(s, s.width), o.filter == kPngFilterAdaptive ? kFilterCount : 1))
        return kErrorOutOfMemory;
    ChunkWriter chunks(stream, memory);
    IdatStream idat(chunks);
    Deflater deflater;
    // Started before the header chunks, so a failure here returns before the signature is written.
    if (const ErrorCode r = deflater.Begin(idat, o.level, kDeflateZlib | kDeflateFiltered)) return r;
    ErrorCode result = WriteHeaderChunks(chunks, s, o);
    if (result == kOk) result = Encoder(s, o, memory).Rows(deflater);
    // Finish must come before IEND, since what the compressor still holds goes out as IDAT.
    if (result == kOk) result = deflater.Finish();
    if (result == kOk && !chunks.Chunk("IEND", nullptr, 0)) result = kErrorFile;
    return result;
}

}  // namespace pngwrite

ErrorCode SavePng(Stream& stream, const Image& image, const PngSaveOptions& options) {
    if (!IsImage(image)) return kErrorNotOpened;
    pngwrite::Source source;
    if (!pngwrite::DescribeImage(source, image, options.alpha)) return kErrorColorResolution;
    return pngwrite::Encode(stream, source, options);
}

ErrorCode SavePng(Stream& stream, Device& device, int32_t x, int32_t y, uint32_t width, uint32_t height,
                  const PngSaveOptions& options) {
    if (device.kind == 0 || device.GetImage == nullptr) return kErrorNotOpened;
    // The sums are 64-bit: x = 600 with a width of 0xFFFFFFFF would wrap to 599 in 32 bits and
    // pass.
    if (width == 0 || height == 0 || x < 0 || y < 0 || uint64_t(x) + width > device.width ||
        uint64_t(y) + height > device.height)
        return kErrorOutOfRange;
    Image row{};
    pngwrite::Source source;
    if (!pngwrite::DescribeDevice(source, device, row, options.alpha)) return kErrorColorResolution;
    source.width = width, source.height = height, source.left = x, source.top = y;
    // The one-line image is allocated only after the device is accepted, so the returns above have
    // nothing to free.
    if (AllocImage(row, uint16_t(width), 1, device.depth, 0, 0) != kOk) return kErrorOutOfMemory;
    const ErrorCode result = pngwrite::Encode(stream, source, options);
    // Runs whether or not the encoding succeeded; its result is kept for the caller.
    FreeImage(row);
    return result;
}

ErrorCode SavePngRgb(Stream& stream, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                     const PngSaveOptions& options) {
    if (width == 0 || height == 0 || pixels == nullptr) return kErrorNotOpened;
    pngwrite::Source source;
    pngwrite::DescribeRgb(source, pixels, stride);
    source.width = width, source.height = height;
    return pngwrite::Encode(stream, source, options);
}

}  // namespace orbex
