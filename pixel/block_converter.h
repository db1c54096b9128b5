// Whole-block forms of the row converters: a rectangle of rows converted in
// one call, its two extents resolved once and its rows run on host pointers
// (a transfer of a small image paid a call and two checked lookups a row).
// Internal to the pixel and transfer units.
#pragma once

#include <cstdint>

#include "memory/memory.h"
#include "pixel/row_converter.h"

namespace orbex {

// Converts `rows` rows, row r from source + r * sourcePitch to destination
// + r * destinationPitch, `count` as the row converter's; a dithered form
// dithers row r as row ditherY + r (ditherX for every row) and leaves
// ditherY as it found it.  Every row comes out as the row form writes it.
// A block whose sides share bytes, or whose extent passes 32 bits, goes row
// by row through the row form; any other is checked against both limits
// before its first row.
using BlockConverter = void (*)(HugeAddress source, HugeAddress destination, uint32_t count,
                                uint32_t sourcePitch, uint32_t destinationPitch, uint32_t rows);

// The row and block forms of one conversion, and whether they are the plain
// copy (RasterRoutines.CopyRow and CopyRect).
struct ConverterForms {
    RowConverter row = nullptr;  // null for a pair that has no converter
    BlockConverter block = nullptr;
    bool copies = false;
};
// ChooseRowConverter's converter with its block form; the same arguments.
ConverterForms ChooseConverterForms(int32_t sourceDepth, int32_t destinationDepth, uint32_t flags);

// The block forms of the bound converters (RowConverterRoutineTable), bound
// by BindRowConverters beside the row forms (the same form in each pair).
struct BlockConverterRoutineTable {
    BlockConverter Narrow32To15;
    BlockConverter Narrow32To15Swapped;
    BlockConverter Narrow32To16;
    BlockConverter Narrow32To16Swapped;
    BlockConverter Exchange24;
    BlockConverter Exchange32;
    BlockConverter Widen24To32;
    BlockConverter Widen24To32Swapped;
    BlockConverter Pack32To24;
    BlockConverter Pack32To24Swapped;
    BlockConverter Palette8To24;
    BlockConverter Palette8To32;
};
extern BlockConverterRoutineTable BlockConverterRoutines;

void Narrow32To15Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To15SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To16Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To16SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To15BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To15SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To16BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Narrow32To16SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Exchange24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Exchange32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Widen24To32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Widen24To32SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Pack32To24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Pack32To24SwappedBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Palette8To24Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Palette8To32Block(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Exchange24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Exchange32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Widen24To32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Widen24To32SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Pack32To24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Pack32To24SwappedBlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Palette8To24BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);
void Palette8To32BlockWide(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows);

}  // namespace orbex
