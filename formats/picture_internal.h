// What the BMP, PCX and TGA loaders share: buffered reading of the file
// from its stream, and the image the rows go into (its preparation, its
// palette and the converter of each row).  One load at a time.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"
#include "formats/stream.h"
#include "memory/memory.h"
#include "pixel/row_converter.h"

namespace orbex::picture {

// A block of the heap for one load, freed when the owner goes.
class Block {
public:
    Block() = default;
    ~Block() { Free(); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    bool Allocate(uint32_t size) {
        Free();
        AllocBlock(selector_, size);
        host_ = selector_ != 0 ? HostPointer({0, selector_}, size) : nullptr;
        return selector_ != 0;
    }
    void Free() {
        if (selector_ != 0) FreeBlock(selector_);
        host_ = nullptr;
    }
    uint8_t* host() const { return host_; }
    HugeAddress At(uint32_t offset) const { return {offset, selector_}; }

private:
    Selector selector_ = 0;
    uint8_t* host_ = nullptr;
};

// The file from the stream's position at Open on, through a buffer of its
// own.  Reads fail with 0x1004 at the end of the data and 0x1003 when the
// stream fails otherwise; a failed read copies nothing.
class Input {
public:
    static constexpr uint32_t kBufferSize = 0x10000;

    Input() = default;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;
    // 0x2005 when the buffer cannot be had.
    ErrorCode Open(Stream& stream);
    void Close();

    ErrorCode Read(uint8_t* to, uint32_t count);
    ErrorCode Skip(uint32_t count);
    // One byte, the common case inline.
    ErrorCode Byte(uint8_t& byte) {
        if (pos_ == limit_ && Refill() == 0) return ended_;
        byte = host_[pos_++];
        return kOk;
    }
    // Moves to `offset` bytes from the start (forward or back).
    ErrorCode SeekTo(uint32_t offset);
    uint32_t Offset() const { return base_ + pos_; }
    // Bytes of the file from the start, and those not read yet.
    uint32_t Size() const { return size_; }
    uint32_t Left() const { return size_ - Offset(); }

private:
    uint32_t Refill();  // bytes now buffered

    Stream* stream_ = nullptr;
    Block block_;
    uint8_t* host_ = nullptr;
    uint32_t pos_ = 0, limit_ = 0;
    uint32_t base_ = 0;   // offset of the buffer's first byte
    int32_t start_ = 0;   // the stream's position of offset 0
    uint32_t size_ = 0;
    ErrorCode ended_ = kErrorEndOfFile;
};

// The pixels a decoder hands over, one row at a time.
struct Source {
    uint32_t width = 0, height = 0;
    unsigned bits = 8;       // of the rows: 8 (palette indices), 15, 16, 24 (blue, green, red), 32
    unsigned fileBits = 8;   // the depth kPngSourceDepth asks for: 1, 4, 8, 15, 16, 24 or 32
    bool alpha = false;      // 32-bit rows carry opacity in their fourth byte
    bool grey = false;       // the palette is grey levels
    const uint32_t* palette = nullptr;  // 0x00RRGGBB, for 8-bit rows
    uint32_t paletteEntries = 0;        // at most 256
};

// Rows of a picture into an image.
class Target {
public:
    // The image as LoadPng makes it: kept when it is valid and of this size
    // (whatever its depth), else allocated at `depth`, at the file's own
    // depth with kPngSourceDepth, or at 32 bits for a source with alpha with
    // kPngAlphaTo32; kPngDither dithers, kPngSharedPalette goes to
    // AllocImage.  Errors: 0x100B a side above 65535, AllocImage's, 0x1007
    // no converter for the source and the image's depth, 0x2005.
    ErrorCode Prepare(Image& image, const Source& source, uint32_t depth, uint32_t flags);
    // The buffer of one row of source pixels, with 16 bytes to spare.
    uint8_t* Row() { return row_.host(); }
    // Converts the row buffer into image row y (0 at the top).
    void PutRow(uint32_t y);
    // Frees the row buffer and puts the conversion palette back.
    void Close();

private:
    void WritePalette(const Source& source);
    void PackRow(uint8_t* to) const;

    Image* image_ = nullptr;
    Source source_;
    RowConverter convert_ = nullptr;
    uint32_t count_ = 0;  // what the converter is given for a row
    Block row_;
};

// What every load does around its decoding: a stream in error is refused
// with 0x1003 and left alone; otherwise the input is opened, `decode` runs,
// the input, the target and the stream's Destroy close the load, whatever
// the result.
using DecodeRoutine = ErrorCode (*)(Input& in, Target& target, Image& image, uint32_t depth,
                                    uint32_t flags);
ErrorCode RunLoad(Stream& stream, Image& image, uint32_t depth, uint32_t flags, DecodeRoutine decode);

// Little-endian fields of a header.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

// A 5-bit channel widened as the library widens it (low bits 0).
inline uint8_t Widen5(uint32_t v) { return uint8_t((v & 0x1F) << 3); }

}  // namespace orbex::picture
