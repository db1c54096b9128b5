/// \file
/// Row converters: one routine per pair of pixel encodings, chosen once per
/// transfer by SelectRowConverter and then called for every row.
///
/// count is the number of pixels for 1-, 4- and 8-bit sources and the number
/// of source bytes for 15-, 16-, 24- and 32-bit sources, of which the whole
/// pixels are converted.  Count 0 converts nothing.  The source is only read.
#pragma once

#include <cstdint>

#include "memory/memory.h"
#include "pixel/color.h"

namespace orbex {

/// Converts `count` pixels from `source` to `destination` (count bytes for
/// a plain copy).
using RowConverter = void (*)(HugeAddress source, HugeAddress destination, uint32_t count);

/// @{
/// Conversion flags; other bits are ignored.
inline constexpr uint32_t ConvertSwapRedBlue = 0x001;  ///< exchange red and blue in the result
inline constexpr uint32_t ConvertDither = 0x400;       ///< ordered dithering when narrowing
/// @}

/// Up to 256 slots of 4 bytes, slot i for palette index i, each holding the
/// colour already in the destination encoding (15/16 bits: the low half; 24:
/// the low three bytes; 32: the whole slot).  The pixel unit points it at the
/// graphic data buffer at start-up; callers that point it elsewhere put it
/// back afterwards.  A palette conversion reads only the slots its row uses.
extern HugeAddress ConversionPalette;

/// @{
/// Destination column of a dithered row's first pixel, and its row.  Only
/// the low two bits count.
extern int32_t ditherX;
extern int32_t ditherY;
/// @}

/// Ordered-dither thresholds by (row mod 4, column mod 4).
inline constexpr uint8_t kDitherMatrix[4][4] = {
    {0, 4, 1, 5},
    {6, 2, 7, 3},
    {1, 5, 0, 4},
    {7, 3, 6, 2},
};

/// The thresholds as increment tables, cell t = row * 4 + column: entry f of
/// a cell is 1 when a channel whose dropped bits are f (v mod 8 for a 5-bit
/// channel; v mod 4, doubled, for 6-bit green) rounds up.  The green table
/// is indexed by v mod 8 like the other, so only f mod 4 matters there.
struct DitherThresholdTables {
    uint8_t channel5[16][8];  ///< 5-bit channels
    uint8_t green6[16][8];    ///< 6-bit green
};
/// The increment tables of kDitherMatrix.
extern const DitherThresholdTables DitherThresholds;

/// The converter from one depth to another (only the low 16 bits of each are
/// read), or null for a pair that has none.  Equal depths give the current
/// RasterRoutines.CopyRow (which counts bytes at every depth), except 24 and
/// 32 bits with ConvertSwapRedBlue, which exchange red and blue.
RowConverter SelectRowConverter(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags);

/// SelectRowConverter's converter for these arguments, and whether it is
/// RasterRoutines.CopyRow (the row is then a plain copy, which a caller may
/// do in place): one lookup for both.
struct RowConverterChoice {
    RowConverter routine = nullptr;  ///< null for a pair that has no converter
    bool copies = false;             ///< `routine` is the plain copy of equal depths
};
/// The converter and its kind; arguments as SelectRowConverter's.
RowConverterChoice ChooseRowConverter(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags);

/// The converters with a wide form: the four undithered 32 -> 15 and
/// 32 -> 16 narrowings, and those of 24- and 32-bit pixels that only move
/// bytes, and the lookups of 8-bit indices in 24- and 32-bit slots.
/// SelectRowConverter returns the entry bound here.
struct RowConverterRoutineTable {
    RowConverter Narrow32To15;         ///< 32 -> 15 bits
    RowConverter Narrow32To15Swapped;  ///< 32 -> 15 bits, red and blue exchanged
    RowConverter Narrow32To16;         ///< 32 -> 16 bits
    RowConverter Narrow32To16Swapped;  ///< 32 -> 16 bits, red and blue exchanged
    RowConverter Exchange24;           ///< 24 -> 24 bits, red and blue exchanged
    RowConverter Exchange32;           ///< 32 -> 32 bits, red and blue exchanged
    RowConverter Widen24To32;          ///< 24 -> 32 bits (each fourth byte kept)
    RowConverter Widen24To32Swapped;   ///< 24 -> 32 bits, red and blue exchanged
    RowConverter Pack32To24;           ///< 32 -> 24 bits
    RowConverter Pack32To24Swapped;    ///< 32 -> 24 bits, red and blue exchanged
    RowConverter Palette8To24;         ///< 8-bit indices -> 24 bits (every flag)
    RowConverter Palette8To32;         ///< 8-bit indices -> 32 bits (every flag)
};
/// The bound forms.
extern RowConverterRoutineTable RowConverterRoutines;

/// The pixel unit's CpuFeatureListener: binds the plain forms into
/// RowConverterRoutines, or the wide forms where the host has them (same
/// pixels).  The converters have no MMX forms, deliberately: the unit starts
/// before the processor is identified and calls its listener while
/// CpuFeatures is still 0, and nothing calls it again, so conversion runs on
/// the plain forms for the whole program, on every processor.  `features` is
/// therefore not looked at.
void BindRowConverters(uint32_t features);

/// @{
/// The forms the listener chooses between.
void Narrow32To15(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To15Swapped(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To16(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To16Swapped(HugeAddress source, HugeAddress destination, uint32_t count);
void Exchange24(HugeAddress source, HugeAddress destination, uint32_t count);
void Exchange32(HugeAddress source, HugeAddress destination, uint32_t count);
void Widen24To32(HugeAddress source, HugeAddress destination, uint32_t count);
void Widen24To32Swapped(HugeAddress source, HugeAddress destination, uint32_t count);
void Pack32To24(HugeAddress source, HugeAddress destination, uint32_t count);
void Pack32To24Swapped(HugeAddress source, HugeAddress destination, uint32_t count);
void Palette8To24(HugeAddress source, HugeAddress destination, uint32_t count);
void Palette8To32(HugeAddress source, HugeAddress destination, uint32_t count);
/// 256-bit forms, bound over the plain ones when the host processor has the
/// wide operations (pixel/simd_wide.h); the same pixels.  Where the build
/// has no wide vectors they are the plain forms.
void Narrow32To15Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To15SwappedWide(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To16Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Narrow32To16SwappedWide(HugeAddress source, HugeAddress destination, uint32_t count);
void Exchange24Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Exchange32Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Widen24To32Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Widen24To32SwappedWide(HugeAddress source, HugeAddress destination, uint32_t count);
void Pack32To24Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Pack32To24SwappedWide(HugeAddress source, HugeAddress destination, uint32_t count);
void Palette8To24Wide(HugeAddress source, HugeAddress destination, uint32_t count);
void Palette8To32Wide(HugeAddress source, HugeAddress destination, uint32_t count);
/// @}

}  // namespace orbex
