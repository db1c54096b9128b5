// Span and row routines, every form.
//
// Naming: operation, then depth, then form.  The plain forms carry no
// suffix; the forms ending in Mmx move 128 bits per step (see
// pixel/simd.h) and are what RasterRoutines holds when the processor
// reports MMX.  Callers reach the table entries through RasterRoutines; the
// routines below the table section are called directly.
//
// Conventions shared by all of them:
// - A span takes a byte count and handles count / (bytes per pixel) whole
//   pixels; a remainder is ignored.  Values are pixels in the depth's
//   encoding; a 24-bit value uses its low three bytes.
// - Count 0 changes nothing and touches no memory.
// - Each run is resolved once, for exactly the bytes it touches, so a run
//   that leaves its block is a machine fault.
// - Rows whose source and destination overlap give the result of reading
//   the whole source first, in every form.
#pragma once

#include <cstdint>

#include "draw/raster_routines.h"
#include "pixel/simd_wide.h"

namespace orbex {

// --- Entries of RasterRoutines: plain forms ------------------------------
void CopyRow(HugeAddress source, HugeAddress destination, uint32_t count);
void CopyRowSourceAligned(HugeAddress source, HugeAddress destination, uint32_t count);
void CopyRect(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
              uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void XorRow(HugeAddress source, HugeAddress destination, uint32_t count);
void AndRow(HugeAddress source, HugeAddress destination, uint32_t count);
void OrRow(HugeAddress source, HugeAddress destination, uint32_t count);
void MoveBytes(HugeAddress source, HugeAddress destination, uint32_t count);
// Saturating per channel on bytes 0..2; the fourth byte stays as it was.
void AddSpan32(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan32(HugeAddress destination, uint32_t count, uint32_t value);
void XorSpan16(HugeAddress destination, uint32_t count, uint32_t value);
void XorSpan32(HugeAddress destination, uint32_t count, uint32_t value);
void PatternAddSpan32(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternSubSpan32(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternXorSpan32(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void FillSpan8(HugeAddress destination, uint32_t count, uint32_t value);
void FillSpan16(HugeAddress destination, uint32_t count, uint32_t value);
void FillSpan24(HugeAddress destination, uint32_t count, uint32_t value);
void FillSpan32(HugeAddress destination, uint32_t count, uint32_t value);

// --- Entries of RasterRoutines: MMX forms --------------------------------
void CopyRowMmx(HugeAddress source, HugeAddress destination, uint32_t count);
void CopyRowSourceAlignedMmx(HugeAddress source, HugeAddress destination, uint32_t count);
void CopyRectMmx(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                 uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
void XorRowMmx(HugeAddress source, HugeAddress destination, uint32_t count);
void AndRowMmx(HugeAddress source, HugeAddress destination, uint32_t count);
void OrRowMmx(HugeAddress source, HugeAddress destination, uint32_t count);
// The fourth byte is a channel like the others: it stays as it was only
// when byte 3 of value is 0 (as in every colour PackColor makes).
void AddSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value);
void XorSpan16Mmx(HugeAddress destination, uint32_t count, uint32_t value);
void XorSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value);
// These three take pixels in pairs, so their pattern lies one column
// further right than with the plain forms: pixel i tests bit (1 - i) mod 8
// of the rotated row instead of bit (-i) mod 8.
void PatternAddSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value,
                         uint16_t phase, uint16_t patternRow);
void PatternSubSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value,
                         uint16_t phase, uint16_t patternRow);
void PatternXorSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value,
                         uint16_t phase, uint16_t patternRow);
void FillSpan16Mmx(HugeAddress destination, uint32_t count, uint32_t value);
void FillSpan32Mmx(HugeAddress destination, uint32_t count, uint32_t value);

// --- Entries of RasterRoutines: wide forms ---------------------------------
// 256-bit steps, bound when the host processor has them (pixel/simd_wide.h).
// The block copy stands in for the MMX form; the fills, whose bytes are the
// same in every form, for the plain and the MMX forms alike.  Where the
// build has no wide vectors they are the MMX forms (the plain one at 8 bits).
ORBEX_WIDE void CopyRectMmxWide(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                                uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);
ORBEX_WIDE void FillSpan8Wide(HugeAddress destination, uint32_t count, uint32_t value);
ORBEX_WIDE void FillSpan16Wide(HugeAddress destination, uint32_t count, uint32_t value);
ORBEX_WIDE void FillSpan32Wide(HugeAddress destination, uint32_t count, uint32_t value);

// --- Called directly -------------------------------------------------------
// 8 bits hold palette indices: add and subtract saturate the index itself
// (at 255 and 0), for palettes laid out as ramps.
void XorSpan8(HugeAddress destination, uint32_t count, uint32_t value);
void AddSpan8(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan8(HugeAddress destination, uint32_t count, uint32_t value);
void XorSpan24(HugeAddress destination, uint32_t count, uint32_t value);
void AddSpan15(HugeAddress destination, uint32_t count, uint32_t value);
void AddSpan16(HugeAddress destination, uint32_t count, uint32_t value);
void AddSpan24(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan15(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan16(HugeAddress destination, uint32_t count, uint32_t value);
void SubSpan24(HugeAddress destination, uint32_t count, uint32_t value);

// Pattern spans: P = the low byte of patternRow rotated left by phase mod 8;
// each pixel in turn is changed when bit 0 of P is set, then P rotates left
// by one.  Callers pass the absolute column of the first pixel as phase, so
// column k tests bit (8 - k mod 8) mod 8 of the row.
void PatternFillSpan8(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternXorSpan8(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                     uint16_t patternRow);
void PatternAddSpan8(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                     uint16_t patternRow);
void PatternSubSpan8(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                     uint16_t patternRow);
void PatternFillSpan16(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                       uint16_t patternRow);
void PatternFillSpan24(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                       uint16_t patternRow);
void PatternFillSpan32(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                       uint16_t patternRow);
void PatternXorSpan16(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternXorSpan24(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternAddSpan15(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternAddSpan16(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternAddSpan24(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternSubSpan15(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternSubSpan16(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);
void PatternSubSpan24(HugeAddress destination, uint32_t count, uint32_t value, uint16_t phase,
                      uint16_t patternRow);

// Random spans: for each of count elements the runtime's seed advances
// (seed * 134775813 + 1) and the element is ((seed >> 16) * limit) >> 16,
// so every element lies below a limit of up to 65536.  The seed keeps its
// last value; count 0 leaves it alone.
void RandomSpan8(HugeAddress destination, uint32_t count, uint32_t limit);
void RandomSpan16(HugeAddress destination, uint32_t count, uint32_t limit);

}  // namespace orbex
