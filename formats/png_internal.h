// State shared by the PNG loader (file level) and the row reconstruction.
// One load at a time: everything here is module-level.
#pragma once

#include <cstdint>

#include "device/image.h"
#include "memory/memory.h"
#include "pixel/row_converter.h"

namespace orbex::png {

inline constexpr uint32_t kInputBufferSize = 65528;  // also the largest stored row
inline constexpr uint8_t kColourGrey = 0, kColourTrue = 2, kColourIndexed = 3,
                         kColourGreyAlpha = 4, kColourTrueAlpha = 6;

struct PngHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitDepth = 0;
    uint8_t colourType = 0;
    uint8_t compressionMethod = 0;
    uint8_t filterMethod = 0;
    uint8_t interlaceMethod = 0;  // 1: Adam7
};

// A block from AllocBlock with its host memory, resolved once.
struct Buffer {
    Selector selector = 0;
    uint32_t size = 0;
    uint8_t* host = nullptr;
    bool Allocate(uint32_t bytes);
    void Free();
    HugeAddress At(uint32_t offset) const { return {offset, selector}; }
};

// How reconstructed rows reach the image.
struct RowTarget {
    Image* image = nullptr;
    RowConverter convert = nullptr;
    unsigned sourceBits = 0;       // bits per pixel the converter reads
    bool countsBytes = false;      // the converter's count is in bytes (CopyRow, deep sources)
    bool dither = false;
    bool greyAlpha = false;        // rows go through `staged` first
    void (*narrow)(const uint8_t*, uint8_t*, uint32_t) = nullptr;  // 16-bit samples to bytes
    Buffer narrowed;               // a row of 16-bit samples as bytes
    Buffer staged;                 // grey-with-alpha rows as grey or blue, green, red, opacity
    Buffer scattered;              // interlaced rows converted before they are spread out
};

struct RowState {
    uint32_t rowFill = 0;
    uint32_t rowSize = 0;
    uint8_t pass = 0;       // Adam7 pass 0-6; 7 finished
    uint32_t rowIndex = 0;
    bool complete = false;  // the last row has been placed
    uint32_t adler = 1;     // of every decoded byte
};

// The image being loaded: its header, its two rows and where they go.
struct LoadState {
    PngHeader header;
    uint32_t bitsPerPixel = 0;   // as stored
    uint32_t bytesPerPixel = 0;  // as stored, at least 1
    uint32_t pixelBits = 0;      // of a pixel after 16-bit samples are narrowed
    Buffer currentRow, previousRow;
    RowTarget target;
    RowState rows;
};
extern LoadState current;

// Bytes of one stored row of `pixels` pixels, its filter byte included.
uint64_t RowBytes(const PngHeader& header, uint64_t pixels);

// Row reconstruction (png_rows.cpp).
// Bytes of all stored rows (filter bytes included) that the header declares.
uint64_t StoredImageBytes();
void ResetRowState();
// The inflate decoder's FlushWindow: rows out of the window's first bytes.
uint16_t StoreDecodedBytes(uint16_t count);

using UnfilterRoutine = void (*)(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous,
                                 uint32_t count);
// Reconstruct `count` bytes of a row from its `stored` bytes into `row`
// (the same bytes, in place, or a run apart from them) against the
// previous row, one routine by bits of a whole pixel (rows of fewer than 8
// bits a pixel count as 8; 16-bit samples make pixels of 2, 4, 6 and 8
// bytes).  The MMX forms give the plain forms' bytes.
void Unfilter8(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter16(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter24(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter32(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter48(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter64(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter8Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter16Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter24Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter32Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter48Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter64Mmx(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
// The wide forms of 3- to 8-byte pixels: the MMX forms with Paeth by the
// wide operations' byte blend.
void Unfilter24Wide(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter32Wide(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter48Wide(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);
void Unfilter64Wide(uint8_t filter, const uint8_t* stored, uint8_t* row, const uint8_t* previous, uint32_t count);

struct UnfilterRoutineTable {
    UnfilterRoutine Unfilter8;
    UnfilterRoutine Unfilter16;
    UnfilterRoutine Unfilter24;
    UnfilterRoutine Unfilter32;
    UnfilterRoutine Unfilter48;
    UnfilterRoutine Unfilter64;
};
// The routines in use, bound by BindPngRoutines, and the two tables it
// chooses between.
extern UnfilterRoutineTable Unfilters;
extern const UnfilterRoutineTable kPlainUnfilters;
extern const UnfilterRoutineTable kMmxUnfilters;
// The MMX forms with the wide ones, bound over them where the host has
// the wide operations.
extern const UnfilterRoutineTable kWideUnfilters;

// The entry of a table for pixels of `bytesPerPixel` bytes (1, 2, 3, 4, 6
// or 8; a header check lets no other size through).
constexpr UnfilterRoutine UnfilterFor(const UnfilterRoutineTable& table, uint32_t bytesPerPixel) {
    switch (bytesPerPixel) {
        case 1: return table.Unfilter8;
        case 2: return table.Unfilter16;
        case 3: return table.Unfilter24;
        case 4: return table.Unfilter32;
        case 6: return table.Unfilter48;
        default: return table.Unfilter64;
    }
}

// 16-bit samples (big-endian, as stored) narrowed to bytes: `count`
// samples from `samples` to `bytes`.  NarrowSamples16 scales exactly,
// (v * 255 + 32767) / 65535; NarrowSamples16High takes the high byte.
using NarrowRoutine = void (*)(const uint8_t* samples, uint8_t* bytes, uint32_t count);
void NarrowSamples16(const uint8_t* samples, uint8_t* bytes, uint32_t count);
void NarrowSamples16High(const uint8_t* samples, uint8_t* bytes, uint32_t count);
void NarrowSamples16Mmx(const uint8_t* samples, uint8_t* bytes, uint32_t count);
void NarrowSamples16HighMmx(const uint8_t* samples, uint8_t* bytes, uint32_t count);

struct SampleRoutineTable {
    NarrowRoutine NarrowSamples16;
    NarrowRoutine NarrowSamples16High;
};
extern SampleRoutineTable SampleRoutines;
extern const SampleRoutineTable kPlainSampleRoutines;
extern const SampleRoutineTable kMmxSampleRoutines;

}  // namespace orbex::png
