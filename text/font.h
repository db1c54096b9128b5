/// \file
/// Fonts: the "Fnt2" format and its loader.
///
/// A font file is a 128-byte header followed by the glyph data.  The header,
/// once read, is itself the in-memory Font record; LoadFont reads the glyph
/// data into a block of its own (dataSelector) and FreeFont releases it.
///
/// Glyph data block, addressed from its start:
/// - offset tables: for each size s (0..maxSizeIndex) one 32-bit offset per
///   character firstChar..lastChar, table s at s * characters * 4;
/// - one-bit glyph (glyphKind 1): width, height (bytes), then height rows of
///   glyphRowBytes bytes, top row first, bit 0 of a row's first byte the
///   leftmost pixel.  Text drawing reads rows as 32-bit words and may read up
///   to 8 bytes past the last glyph, so the block has 8 to 15 spare bytes;
/// - multi-level glyph (glyphKind 2..32): xOffset, yOffset, width, height
///   (32-bit signed), then width * height level bytes (bit 7 = transparent);
/// - stroke glyph (flag kFontStroke): advance, height (bytes), point count n
///   (16-bit), then n points of command, dx, dy (bytes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "memory/memory.h"

namespace orbex {

class Stream;

inline constexpr char kFontSignature[4] = {'F', 'n', 't', '2'};  ///< Font::signature of a font file
inline constexpr uint16_t kFontVersion = 0x0101;  ///< the Font::version LoadFont reads

/// @{
/// Font flag bits.
inline constexpr uint32_t kFontFixedCell = 1u << 0;   ///< every character is cellWidth x cellHeight
inline constexpr uint32_t kFontLevelsOneSize = 1u << 2;  ///< multi-level fonts use size 0 only
inline constexpr uint32_t kFontJitter = 1u << 3;      ///< multi-level glyphs at random offsets
inline constexpr uint32_t kFontSystem = 1u << 4;      ///< set in the system font; not examined
inline constexpr uint32_t kFontStroke = 1u << 5;      ///< glyphs are line drawings
inline constexpr uint32_t kFontLocked = 1u << 24;     ///< FreeFont refuses the font
/// @}

/// @{
/// Font::glyphKind: 1 one-bit bitmaps, 2 to 32 multi-level bitmaps.
inline constexpr uint8_t kGlyphOneBit = 1;
inline constexpr uint8_t kGlyphLevelsFirst = 2;
inline constexpr uint8_t kGlyphLevelsLast = 32;
/// @}

#pragma pack(push, 1)
/// A font: the 128-byte header of its file, and the glyph block LoadFont
/// reads (owned by the record, released by FreeFont).  A device draws text
/// with the font its `font` field points to; the caller owns the record and
/// keeps it while a device uses it.
struct Font {
    char signature[4];      ///< "Fnt2"
    uint16_t version;       ///< kFontVersion
    char name[64];          ///< zero-terminated
    char typeTag[4];        ///< "BMP1" in the system font; not examined
    uint16_t maxSizeIndex;  ///< sizes 0 to maxSizeIndex (bitmap fonts)
    Selector dataSelector;  ///< the glyph block; 0 = not loaded
    uint16_t reserved78;    ///< not examined
    uint32_t dataSize;      ///< bytes of glyph data in the file
    uint32_t flags;         ///< the font flag bits
    uint32_t reserved88;    ///< cleared by LoadFont
    uint8_t glyphKind;      ///< kGlyphOneBit or 2 to 32 levels (bitmap fonts)
    uint16_t glyphRowBytes; ///< bytes of a one-bit glyph row
    uint16_t cellWidth;     ///< pixels of a character cell (kFontFixedCell)
    uint16_t cellHeight;    ///< rows of a character cell
    uint16_t baseline;      ///< the underline lies at baseline + 2 below the top
    uint16_t reserved101;   ///< not examined
    uint16_t firstChar;     ///< the first character with a glyph
    uint16_t lastChar;      ///< the last character with a glyph
    uint8_t spacing;        ///< pixels between the glyphs of a bitmap font
    uint8_t jitterX;        ///< range of the random horizontal offsets (kFontJitter)
    uint8_t jitterY;        ///< range of the random vertical offsets
    uint32_t levels;        ///< grey levels of a multi-level font (2 to 127)
    uint32_t missingWidth;  ///< advance of a character the font lacks
    uint8_t reserved118[10];  ///< not examined
};
#pragma pack(pop)
static_assert(sizeof(Font) == 128);
static_assert(offsetof(Font, maxSizeIndex) == 74 && offsetof(Font, dataSelector) == 76);
static_assert(offsetof(Font, dataSize) == 80 && offsetof(Font, glyphKind) == 92);
static_assert(offsetof(Font, firstChar) == 103 && offsetof(Font, spacing) == 107);
static_assert(offsetof(Font, levels) == 110 && offsetof(Font, missingWidth) == 114);

/// Bytes of a font file's header (the Font record).
inline constexpr uint32_t kFontHeaderSize = sizeof(Font);

/// Loaded: the signature is "Fnt2" and a glyph block is held.
bool FontLoaded(const Font& font);

/// Reads a font from an open stream into `font`, replacing a loaded one, and
/// destroys the stream once it has begun to read.  0x1003 for a stream in
/// error (untouched), 0x100D for a locked font in the record (untouched),
/// 0x1004 when the stream ends early, 0x1002 for a wrong signature or
/// version, a glyph table that points outside the glyph data, or a
/// multi-level glyph whose width or height lies outside 0..65535 or whose
/// xOffset or yOffset lies outside -65535..65535; 0x2005 when memory is
/// short.  After a failure that read from the stream the record is empty.
ErrorCode LoadFont(Stream& stream, Font& font);

/// Releases the glyph block and clears the record: 0x100C for a record that
/// holds no font (cleared anyway), 0x100D for a locked one (untouched).
ErrorCode FreeFont(Font& font);

/// The built-in font "System Font" (one-bit glyphs of characters 0 to 255),
/// loaded by StartOrbex; every device's `font` points to it when the device
/// is created.  A program that drew with a font of its own returns to this
/// one with `device.font = &SystemFont`.  The library owns it and frees it
/// when the program ends: a program never frees or loads into it.
extern Font SystemFont;

}  // namespace orbex
