#include "text/font.h"

#include <cstring>

#include "formats/stream.h"

namespace orbex {
namespace {

// The block has 8 to 15 bytes to spare after the glyph data: text drawing
// reads glyph rows as whole 32-bit words.
uint64_t GlyphBlockSize(uint64_t dataSize) { return (dataSize + 15) & ~uint64_t{7}; }

// A dataSize of 2^31 or more cannot be read through a stream's signed count.
constexpr uint64_t kMaxDataSize = 0x7FFFFFFFu;

bool HasSignature(const Font& font) {
    return std::memcmp(font.signature, kFontSignature, sizeof(kFontSignature)) == 0;
}

void ClearRecord(Font& font) { std::memset(&font, 0, sizeof(font)); }

// A view of the loaded glyph block for the checks below.
struct GlyphBlock {
    const uint8_t* bytes;
    uint64_t dataSize;
    uint64_t blockSize;

    bool Holds(uint64_t offset, uint64_t count) const {
        return offset <= dataSize && count <= dataSize - offset;
    }
    uint32_t Long(uint64_t offset) const {
        uint32_t value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    uint16_t Word(uint64_t offset) const {
        uint16_t value;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
};

uint64_t CharacterCount(const Font& font) {
    return font.lastChar >= font.firstChar ? uint64_t{font.lastChar} - font.firstChar + 1 : 0;
}

bool IsLevelsKind(const Font& font) {
    return font.glyphKind >= kGlyphLevelsFirst && font.glyphKind <= kGlyphLevelsLast;
}

// How many offset tables text drawing reads: one for stroke fonts and for
// multi-level fonts that always use size 0, else one per size.
uint64_t UsedTables(const Font& font) {
    if ((font.flags & kFontStroke) != 0) return 1;
    if (IsLevelsKind(font) && (font.flags & kFontLevelsOneSize) != 0) return 1;
    return uint64_t{font.maxSizeIndex} + 1;
}

// One-bit glyph: its rows lie inside the data, and reading the last row as
// whole 32-bit words (at least one) stays inside the block.
bool OneBitGlyphFits(const Font& font, const GlyphBlock& block, uint64_t offset) {
    if (!block.Holds(offset, 2)) return false;
    const uint64_t width = block.bytes[offset];
    const uint64_t height = block.bytes[offset + 1];
    const uint64_t rows = offset + 2;
    if (!block.Holds(rows, height * font.glyphRowBytes)) return false;
    if (height == 0) return true;
    const uint64_t wordBytes = width == 0 ? 4 : (width + 31) / 32 * 4;
    return rows + (height - 1) * font.glyphRowBytes + wordBytes <= block.blockSize;
}

// A multi-level glyph's size and offsets as a 16-bit device coordinate can
// reach them: a glyph taller or wider than any device, or placed beyond
// one, means nothing (and its measures would not fit TextWidth's 16 bits).
constexpr int64_t kMaxLevelsExtent = 0xFFFF;

bool WithinExtent(int64_t value, int64_t lowest) {
    return value >= lowest && value <= kMaxLevelsExtent;
}

bool LevelsGlyphFits(const GlyphBlock& block, uint64_t offset) {
    constexpr uint64_t kHeader = 16;
    if (!block.Holds(offset, kHeader)) return false;
    const auto xOffset = static_cast<int32_t>(block.Long(offset));
    const auto yOffset = static_cast<int32_t>(block.Long(offset + 4));
    const auto width = static_cast<int32_t>(block.Long(offset + 8));
    const auto height = static_cast<int32_t>(block.Long(offset + 12));
    if (!WithinExtent(width, 0) || !WithinExtent(height, 0)) return false;
    if (!WithinExtent(xOffset, -kMaxLevelsExtent) || !WithinExtent(yOffset, -kMaxLevelsExtent))
        return false;
    return block.Holds(offset + kHeader, uint64_t(width) * uint64_t(height));
}

bool StrokeGlyphFits(const GlyphBlock& block, uint64_t offset) {
    constexpr uint64_t kHeader = 4;
    constexpr uint64_t kPointSize = 3;
    if (!block.Holds(offset, kHeader)) return false;
    return block.Holds(offset + kHeader, block.Word(offset + 2) * kPointSize);
}

bool GlyphFits(const Font& font, const GlyphBlock& block, uint64_t offset) {
    if ((font.flags & kFontStroke) != 0) return StrokeGlyphFits(block, offset);
    if (font.glyphKind == kGlyphOneBit) return OneBitGlyphFits(font, block, offset);
    if (IsLevelsKind(font)) return LevelsGlyphFits(block, offset);
    return true;  // other kinds draw and measure nothing
}

// Multi-level drawing builds a ramp of levels entries (of 128) and divides
// by levels - 1.
bool LevelsUsable(const Font& font) {
    constexpr uint32_t kRampEntries = 128;
    if (!IsLevelsKind(font) || (font.flags & kFontStroke) != 0) return true;
    return font.levels >= 2 && font.levels < kRampEntries;
}

// Everything text drawing trusts: the offset tables lie in the data and
// each entry points at a whole glyph record.
bool GlyphDataSound(const Font& font, const GlyphBlock& block) {
    if (!LevelsUsable(font)) return false;
    const uint64_t characters = CharacterCount(font);
    const uint64_t entries = UsedTables(font) * characters;
    if (!block.Holds(0, entries * 4)) return false;
    for (uint64_t entry = 0; entry < entries; ++entry) {
        if (!GlyphFits(font, block, block.Long(entry * 4))) return false;
    }
    return true;
}

// Reads the header through a small block of machine memory: streams move
// bytes between selectors only.
bool ReadHeader(Stream& stream, Font& font) {
    Selector staging = 0;
    AllocBlock(staging, kFontHeaderSize);
    if (staging == 0) return false;
    stream.ReadHuge({0, staging}, kFontHeaderSize);
    std::memcpy(&font, HostPointer({0, staging}, kFontHeaderSize), kFontHeaderSize);
    FreeBlock(staging);
    return true;
}

ErrorCode Fail(Stream& stream, Font& font, ErrorCode code) {
    stream.Destroy();
    if (font.dataSelector != 0) FreeBlock(font.dataSelector);
    ClearRecord(font);
    return code;
}

}  // namespace

bool FontLoaded(const Font& font) { return HasSignature(font) && font.dataSelector != 0; }

ErrorCode LoadFont(Stream& stream, Font& font) {
    if (stream.status != StatusOk) return kErrorFile;
    if (FontLoaded(font)) {
        if (ErrorCode code = FreeFont(font); code != kOk) return code;
    }
    ClearRecord(font);  // whatever an unloaded record held is not ours to free
    if (!ReadHeader(stream, font)) return Fail(stream, font, kErrorOutOfMemory);
    // The record's own state, whatever the file holds there.
    font.dataSelector = 0;
    font.flags &= ~kFontLocked;
    if (stream.status != StatusOk) return Fail(stream, font, kErrorEndOfFile);
    if (!HasSignature(font) || font.version != kFontVersion || font.dataSize > kMaxDataSize) {
        return Fail(stream, font, kErrorFormat);
    }
    if (machine::TotalFreeMemory() < font.dataSize) return Fail(stream, font, kErrorOutOfMemory);
    const uint64_t blockSize = GlyphBlockSize(font.dataSize);
    Selector block = 0;
    AllocBlock(block, static_cast<uint32_t>(blockSize));
    if (block == 0) return Fail(stream, font, kErrorOutOfMemory);
    font.dataSelector = block;
    const auto dataSize = static_cast<int32_t>(font.dataSize);
    if (stream.ReadHuge({0, block}, dataSize) != dataSize || stream.status != StatusOk) {
        return Fail(stream, font, kErrorEndOfFile);
    }
    const GlyphBlock glyphs{HostPointer({0, block}, static_cast<uint32_t>(blockSize)),
                            font.dataSize, blockSize};
    if (!GlyphDataSound(font, glyphs)) return Fail(stream, font, kErrorFormat);
    font.reserved88 = 0;
    stream.Destroy();
    return kOk;
}

ErrorCode FreeFont(Font& font) {
    if (!FontLoaded(font)) {
        ClearRecord(font);
        return kErrorNotOpened;
    }
    if ((font.flags & kFontLocked) != 0) return kErrorLocked;
    FreeBlock(font.dataSelector);
    ClearRecord(font);
    return kOk;
}

}  // namespace orbex
