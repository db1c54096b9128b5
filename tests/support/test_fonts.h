// Small fonts made in tests: a header and glyph records put together in the
// "Fnt2" layout and loaded with LoadFont, or placed in a block of exactly
// the data's size (no spare bytes) to catch reads past the last glyph.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/stream.h"
#include "memory/memory.h"
#include "text/font.h"

namespace orbex::testing {

using FontBytes = std::vector<uint8_t>;

// A font with the header's fields and one record per character and size
// (size 0's characters first); signature, version and dataSize are filled
// in.
inline FontBytes MakeFontBytes(Font header, const std::vector<FontBytes>& records) {
    std::memcpy(header.signature, kFontSignature, 4);
    header.version = kFontVersion;
    FontBytes data(records.size() * 4);
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t offset = uint32_t(data.size());
        std::memcpy(&data[i * 4], &offset, 4);
        data.insert(data.end(), records[i].begin(), records[i].end());
    }
    header.dataSize = uint32_t(data.size());
    // Sized once and filled: GCC 12 reports a false out-of-bounds copy for
    // an insert after the header.
    FontBytes bytes(sizeof(Font) + data.size());
    std::memcpy(bytes.data(), &header, sizeof(Font));
    std::copy(data.begin(), data.end(), bytes.begin() + sizeof(Font));
    return bytes;
}

// Loads font bytes through a memory stream.
inline ErrorCode LoadFontBytes(const FontBytes& bytes, Font& font) {
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(bytes.size()));
    std::memcpy(HostPointer(stream.base, uint32_t(bytes.size())), bytes.data(), bytes.size());
    return LoadFont(stream, font);
}

// The font in a glyph block of exactly dataSize bytes.
inline void PlaceFontExactly(const FontBytes& bytes, Font& font) {
    std::memcpy(&font, bytes.data(), sizeof(Font));
    font.dataSelector = 0;
    AllocBlock(font.dataSelector, font.dataSize);
    ASSERT_NE(font.dataSelector, 0);
    std::memcpy(HostPointer({0, font.dataSelector}, font.dataSize), bytes.data() + sizeof(Font),
                font.dataSize);
}

// One-bit record: width, height, then the rows.
inline FontBytes OneBitRecord(uint8_t width, uint8_t height, const FontBytes& rows) {
    FontBytes record{width, height};
    record.insert(record.end(), rows.begin(), rows.end());
    return record;
}

// Multi-level record: offsets and size (32-bit each), then the level bytes.
inline FontBytes LevelsRecord(int32_t xOffset, int32_t yOffset, int32_t width, int32_t height,
                              const FontBytes& levels) {
    FontBytes record(16);
    const int32_t fields[4] = {xOffset, yOffset, width, height};
    std::memcpy(record.data(), fields, 16);
    record.insert(record.end(), levels.begin(), levels.end());
    return record;
}

struct StrokePoint {
    uint8_t command, dx, dy;
};
inline constexpr uint8_t kPenMove = 1;
inline constexpr uint8_t kPenLine = 2;

// Stroke record: advance, height, point count, points.
inline FontBytes StrokeRecord(uint8_t advance, uint8_t height, const std::vector<StrokePoint>& points) {
    FontBytes record{advance, height, uint8_t(points.size()), uint8_t(points.size() >> 8)};
    for (const StrokePoint& p : points) record.insert(record.end(), {p.command, p.dx, p.dy});
    return record;
}

}  // namespace orbex::testing
