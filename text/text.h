/// \file
/// Text measuring and drawing with a device's font and text state.
///
/// Strings are bytes, at most 255 of them (a longer view is cut at 255).  The
/// three glyph kinds of the font format are drawn: one-bit bitmaps (through
/// the device's PutBitmap slot when the whole text lies inside the device,
/// pixel by pixel otherwise), multi-level bitmaps through the colour ramp in
/// the device's work block, and stroke drawings as lines.
///
/// Text state (Device fields):
/// - textAlignX: kTextAlignLeft, kTextAlignRight, kTextAlignCentre: what x is;
///   textAlignY: kTextAlignTop, kTextAlignBottom, kTextAlignMiddle: what y is;
/// - textScaleX: for bitmap fonts its whole part is the size number (at most
///   maxSizeIndex), for stroke fonts the horizontal scale; textScaleY the
///   vertical scale of stroke fonts;
/// - textDirection in degrees: 0 horizontal; bitmap glyphs are also drawn at
///   exactly 90 (upwards) and 270 (downwards), stroke glyphs at any angle
///   (rotated about the viewport's origin);
/// - textFlags: kTextUnderline, kTextStrikeOut, kTextSmooth and the pixel mode
///   (kTextPut, kTextAdd, kTextSubtract).
///
/// Reals become integers by rounding half to even or by truncation.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "device/device.h"

namespace orbex {

/// @{
/// Horizontal alignment (textAlignX): what x of DrawText is.
inline constexpr int16_t kTextAlignLeft = 0;    ///< the text's left edge
inline constexpr int16_t kTextAlignRight = 1;   ///< its right edge
inline constexpr int16_t kTextAlignCentre = 2;  ///< its centre
/// @}
/// @{
/// Vertical alignment (textAlignY): what y of DrawText is.
inline constexpr int16_t kTextAlignTop = 0;     ///< the text's top
inline constexpr int16_t kTextAlignBottom = 1;  ///< its bottom
inline constexpr int16_t kTextAlignMiddle = 2;  ///< its middle
/// @}

/// @{
/// textFlags bits.
inline constexpr uint32_t kTextUnderline = 1u << 0;
inline constexpr uint32_t kTextStrikeOut = 1u << 1;
inline constexpr uint32_t kTextSmooth = 1u << 2;   ///< stroke glyphs as smoothed lines
/// Pixel mode, bits 8-9: how glyph pixels meet the device.  Both bits set is
/// no mode: such text draws nothing, neither glyphs nor lines.
inline constexpr uint32_t kTextPut = 0;
inline constexpr uint32_t kTextSubtract = 0x100;  ///< saturating, 15 to 32 bits
inline constexpr uint32_t kTextAdd = 0x200;       ///< saturating, 15 to 32 bits
inline constexpr uint32_t kTextPixelModeMask = 0x300;
/// @}

/// The most characters a string has.
inline constexpr size_t kMaxTextLength = 255;

/// @{
/// Colour of DrawText that keeps the current colour ramp (multi-level fonts).
inline constexpr uint32_t kKeepColourRamp = 0xFFFFFFFFu;
/// Entries of the colour ramp in the device's work block: level v draws
/// entry v.
inline constexpr uint32_t kColourRampEntries = 128;
static_assert(kColourRampEntries * 4 == kWorkBufferSize);
/// @}

/// Stores the low 16 bits of the alignments and the style (textFlags).
void SetTextStyle(Device& device, int32_t alignX, int32_t alignY, uint32_t style);

/// Sets textScaleX, textScaleY and textDirection together.  The scales must
/// be positive and finite and the direction finite; it is kept modulo 360
/// (0 up to, not including, 360).  0x1015 ("Command exceeds maximum range")
/// for anything else, with nothing changed.
ErrorCode SetTextTransform(Device& device, double scaleX, double scaleY, double direction);

/// @{
/// Pixel extents of the text as DrawText lays it out; 0 without a loaded font
/// or for an empty text.  A direction other than 0 swaps them: a vertical
/// text's width is its horizontal height.
uint16_t TextWidth(const Device& device, std::string_view text);
uint16_t TextHeight(const Device& device, std::string_view text);
/// @}

/// Draws the text at (x, y), relative to the viewport, aligned by the text
/// state.  colour is a pixel value of the device's depth, or for multi-level
/// fonts the colour the ramp is built from (kKeepColourRamp keeps it).  Add
/// and subtract modes draw nothing on 8-bit devices.
void DrawText(Device& device, int32_t x, int32_t y, std::string_view text, uint32_t colour);

/// Draws one character of the device's stroke font with its origin at the
/// viewport-relative (x, y), scaled and rotated by the text state, and
/// returns its advance: Round(advance x textScaleX), or the low 16 bits of
/// missingWidth for a character the font lacks (nothing drawn).
int32_t DrawStrokeGlyph(Device& device, int32_t x, int32_t y, uint8_t character, uint32_t colour);

/// The device's grey of `level` (PackColor of level, level, level); 0 on an
/// 8-bit device, which has no colour packing.
uint32_t GreyColour(const Device& device, uint8_t level);

}  // namespace orbex
