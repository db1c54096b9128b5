// SystemFontData: the built-in font in the "Fnt2" format, built at compile
// time from the PC's 8 x 8 character design (machine/glyph_art.h).
#include <array>
#include <cstdint>
#include <string_view>

#include "core/graphics_core.h"
#include "machine/glyph_art.h"
#include "text/font.h"

namespace orbex {
namespace {


constexpr int kGlyphs = 256;
constexpr int kCell = 8;
constexpr uint32_t kTableBytes = kGlyphs * 4;
constexpr uint32_t kRecordBytes = 2 + kCell;  // width, height, eight rows
constexpr uint32_t kDataSize = kTableBytes + kGlyphs * kRecordBytes;
static_assert(kFontHeaderSize + kDataSize == kSystemFontDataSize);

using FontBytes = std::array<uint8_t, kSystemFontDataSize>;

// Low byte first. Writing single bytes works at compile time and at odd offsets such as 93; 0x1234
// is stored as 34 12.
constexpr void Put16(FontBytes& bytes, uint32_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

constexpr void Put32(FontBytes& bytes, uint32_t at, uint32_t value) {
    Put16(bytes, at, static_cast<uint16_t>(value));
    Put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Writes neither a length nor a terminator; the rest of a field stays zero because Build starts
// from zeroed bytes.
constexpr void PutText(FontBytes& bytes, uint32_t at, std::string_view text) {
    for (char c : text) bytes[at++] = static_cast<uint8_t>(c);
}

// Field offsets of the 128-byte header (the Font record's layout).
constexpr void WriteHeader(FontBytes& bytes) {
    PutText(bytes, 0, "Fnt2");
    Put16(bytes, 4, kFontVersion);
    PutText(bytes, 6, "System Font");
    PutText(bytes, 70, "BMP1");
    Put32(bytes, 80, kDataSize);
    Put32(bytes, 84, kFontFixedCell | kFontSystem);
    bytes[92] = kGlyphOneBit;
    Put16(bytes, 93, 1);      // glyphRowBytes
    Put16(bytes, 95, kCell);  // cellWidth
    Put16(bytes, 97, kCell);  // cellHeight
    Put16(bytes, 99, kCell);  // baseline
    Put16(bytes, 103, 0);     // firstChar
    Put16(bytes, 105, kGlyphs - 1);
    Put32(bytes, 114, kCell); // missingWidth
}

// A font row byte has the leftmost pixel in bit 0, the drawing's in bit 7.
constexpr uint8_t Mirrored(uint8_t bits) {
    uint8_t mirrored = 0;
    for (int x = 0; x < 8; ++x)
        if (bits & (0x80 >> x)) mirrored |= uint8_t(1 << x);
    return mirrored;
}

constexpr FontBytes Build() {
    FontBytes bytes{};
    WriteHeader(bytes);
    for (int code = 0; code < kGlyphs; ++code) {
        const uint32_t record = kTableBytes + code * kRecordBytes;
        Put32(bytes, kFontHeaderSize + code * 4, record);
        bytes[kFontHeaderSize + record] = kCell;
        bytes[kFontHeaderSize + record + 1] = kCell;
        for (int row = 0; row < kCell; ++row)
            bytes[kFontHeaderSize + record + 2 + row] = Mirrored(machine::kGlyphArt[code][row]);
    }
    return bytes;
}

static_assert(machine::kGlyphArtGlyphs == kGlyphs && machine::kGlyphArtRows == kCell);
constexpr FontBytes kBuilt = Build();

}  // namespace

const std::array<uint8_t, kSystemFontDataSize> SystemFontData = kBuilt;

}  // namespace orbex
