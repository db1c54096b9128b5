// SystemFontData: the built-in font in the "Fnt2" format, built at compile
// time from the drawing in system_font_glyphs.inc.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/graphics_core.h"
#include "text/font.h"

namespace orbex {
namespace {

// Turns a text drawing of 256 characters into a finished font image: a header, a table of 32-bit
// record offsets, then one fixed-size record per character. Build walks the drawing once through
// LineReader, taking a code line and then eight rows for each character, and sets ok only when it
// reaches the end. All of it runs while compiling, so a drawing that fails these checks stops
// compilation.
constexpr std::string_view kGlyphArt =
#include "text/system_font_glyphs.inc"
    ;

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

struct LineReader {
    std::string_view text;
    size_t at = 0;

    constexpr bool Next(std::string_view& line) {
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            line = text.substr(at, end - at);
            // Steps past the newline. After a last line without one this is size + 1, which the
            // loop test still stops on.
            at = end + 1;
            if (!line.empty()) return true;
        }
        return false;
    }
};

constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bit 0 of a row byte is the leftmost pixel.
constexpr int RowByte(std::string_view row) {
    if (row.size() != kCell) return -1;
    int value = 0;
    for (int column = 0; column < kCell; ++column) {
        if (row[column] == '#') {
            // Column 0 sets bit 0, so the row ##.....# gives 1 + 2 + 128 = 131.
            value |= 1 << column;
        } else if (row[column] != '.') {
            return -1;
        }
    }
    return value;
}

// Empty when the drawing is malformed (a glyph out of order, a bad row).
struct Built {
    FontBytes bytes{};
    bool ok = false;
};

constexpr Built Build() {
    Built built;
    FontBytes& bytes = built.bytes;
    WriteHeader(bytes);
    LineReader reader{kGlyphArt};
    std::string_view line;
    for (int code = 0; code < kGlyphs; ++code) {
        if (!reader.Next(line) || line.size() < 2) return built;
        if (HexDigit(line[0]) * 16 + HexDigit(line[1]) != code) return built;
        // Offsets count from the end of the header, not from the start of the image. Code 65 has
        // its record at 1024 + 65 x 10 = 1674, which is byte 1802 of the image.
        const uint32_t record = kTableBytes + code * kRecordBytes;
        Put32(bytes, kFontHeaderSize + code * 4, record);
        bytes[kFontHeaderSize + record] = kCell;
        bytes[kFontHeaderSize + record + 1] = kCell;
        for (int row = 0; row < kCell; ++row) {
            if (!reader.Next(line)) return built;
            int value = RowByte(line);
            if (value < 0) return built;
            bytes[kFontHeaderSize + record + 2 + row] = static_cast<uint8_t>(value);
        }
    }
    // Text left over after the last row also makes the result not ok; blank lines do not, since
    // Next skips them.
    built.ok = !reader.Next(line);
    return built;
}

constexpr Built kBuilt = Build();
static_assert(kBuilt.ok, "system_font_glyphs.inc: 256 glyphs 00..FF of 8 rows of 8 '#'/'.'");

}  // namespace

const std::array<uint8_t, kSystemFontDataSize> SystemFontData = kBuilt.bytes;

}  // namespace orbex
