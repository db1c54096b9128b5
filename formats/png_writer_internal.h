// The PNG writer's parts: the pixel rows it encodes (png_writer_rows.cpp)
// and the file around them (png_writer.cpp).
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/device.h"
#include "device/image.h"
#include "formats/stream.h"

namespace orbex {
struct PngSaveOptions;
}

namespace orbex::pngwrite {

inline constexpr uint8_t kColourGrey = 0, kColourTrue = 2, kColourIndexed = 3, kColourTrueAlpha = 6;

// Where rows come from, and what they become.
struct Source {
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 8, colourType = kColourTrue;
    uint32_t bitsPerPixel = 24;     // of a PNG row
    // Fills `out` with row y in PNG samples: (width * bitsPerPixel + 7) / 8
    // bytes.  False when the row cannot be had.
    bool (*fetch)(const Source& source, uint32_t y, uint8_t* out) = nullptr;
    // The pixels as they are held: an image (and its depth and flags), a
    // device rectangle read into a one-row image, or host 0x00RRGGBB words.
    const Image* image = nullptr;
    Device* device = nullptr;
    int32_t left = 0, top = 0;
    Image* rowImage = nullptr;
    const uint32_t* rgb = nullptr;
    uint32_t stride = 0;
    uint16_t depth = 0;
    bool alpha = false;             // 32 bits: keep the fourth byte
    const uint8_t* palette = nullptr;  // 4 bytes an entry (blue, green, red, unused)
    uint32_t paletteEntries = 0;
    int32_t keyIndex = -1;          // the transparent entry, or -1
};

// The PNG form of a depth and the fetch for it; false when there is none.
bool DescribeImage(Source& source, const Image& image, bool alpha);
bool DescribeDevice(Source& source, Device& device, Image& rowImage, bool alpha);
void DescribeRgb(Source& source, const uint32_t* pixels, uint32_t stride);

// Row filters: `out` gets `count` filtered bytes of `row` against `previous`
// (zeros above the first row), `bpp` bytes a whole pixel (at least 1).
void FilterRow(uint8_t filter, const uint8_t* row, const uint8_t* previous, uint32_t count, uint32_t bpp,
               uint8_t* out);
inline constexpr unsigned kFilterCount = 5;
// All five filters of a row at once (png_writer_filters.cpp): filter f's
// bytes to out + f * stride, and to costs[f] the sum of those bytes taken
// as signed, by absolute value (what the adaptive choice minimises).
void FilterAll(const uint8_t* row, const uint8_t* previous, uint32_t count, uint32_t bpp, uint8_t* out,
               uint32_t stride, uint32_t* costs);
// Writes the file of `source` (png_writer.cpp): all memory first.
ErrorCode Encode(Stream& stream, const Source& source, const PngSaveOptions& options);

}  // namespace orbex::pngwrite
