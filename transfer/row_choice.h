// Which row routine moves an image row onto a device: the colour-key copies,
// raster operations, add, subtract and opacity rows by depth, and the
// palette a converter reads.  The put slots and the scaled transfer choose
// from these same tables.  Internal to the transfer unit.
#pragma once

#include <cstdint>

#include "core/graphics_core.h"
#include "device/device.h"
#include "device/image.h"
#include "draw/raster_routines.h"
#include "pixel/block_converter.h"
#include "pixel/color.h"
#include "pixel/row_converter.h"
#include "transfer/rows.h"
#include "transfer/transfer.h"

namespace orbex::transfer {

// A routine taken either directly or from an entry of a routine table read
// at the time of the call (the entry holds the form bound at start-up).
template <class Routine, class Table, Table& table>
struct Choice {
    Routine direct = nullptr;
    Routine Table::*entry = nullptr;
    Routine Get() const { return entry ? table.*entry : direct; }
};
template <class Routine>
using FromTransfer = Choice<Routine, TransferRoutineTable, TransferRoutines>;
using FromBlocks = Choice<CombineBlockRoutine, CombineBlockRoutineTable, CombineBlockRoutines>;

// Colour-key copies by device depth.  Image devices take the table entry
// (possibly an MMX form, which reads the destination); screens always take
// the plain form, which only writes the pixels it draws.
struct KeyRow {
    uint16_t depth;
    KeyCopyRoutine plain;
    FromTransfer<KeyCopyRoutine> onImage;
};
inline constexpr KeyRow kKeyRows[] = {
    {8, KeyCopy8, {nullptr, &TransferRoutineTable::KeyCopy8}},
    {15, KeyCopy16, {nullptr, &TransferRoutineTable::KeyCopy16}},
    {16, KeyCopy16, {nullptr, &TransferRoutineTable::KeyCopy16}},
    {24, KeyCopy24, {KeyCopy24}},
    {32, KeyCopy32, {nullptr, &TransferRoutineTable::KeyCopy32}},
};

// Raster operations: the mask's whole value picks one; any other value of
// the mask (two operation bits, say) draws nothing.
struct RasterRow {
    TransferMode operation;
    RowRoutine RasterRoutineTable::*row;
};
inline constexpr RasterRow kRasterRows[] = {
    {kTransferCopy, &RasterRoutineTable::CopyRow},
    {TransferXor, &RasterRoutineTable::XorRow},
    {TransferOr, &RasterRoutineTable::OrRow},
    {TransferAnd, &RasterRoutineTable::AndRow},
};

// Add, subtract and opacity rows by device depth, and their whole-block
// forms.
struct CombineRows {
    uint16_t depth;
    FromTransfer<CombineRowRoutine> add, sub, alpha;
    FromBlocks addBlock, subBlock, alphaBlock;
};
inline constexpr CombineRows kCombineRows[] = {
    {15, {AddRow15}, {SubRow15}, {nullptr, &TransferRoutineTable::AlphaRow15},
     {AddBlock15}, {SubBlock15}, {nullptr, &CombineBlockRoutineTable::AlphaBlock15}},
    {16, {AddRow16}, {SubRow16}, {nullptr, &TransferRoutineTable::AlphaRow16},
     {AddBlock16}, {SubBlock16}, {nullptr, &CombineBlockRoutineTable::AlphaBlock16}},
    {24,
     {nullptr, &TransferRoutineTable::AddRow24},
     {nullptr, &TransferRoutineTable::SubRow24},
     {nullptr, &TransferRoutineTable::AlphaRow24},
     {nullptr, &CombineBlockRoutineTable::AddBlock24},
     {nullptr, &CombineBlockRoutineTable::SubBlock24},
     {nullptr, &CombineBlockRoutineTable::AlphaBlock24}},
    {32,
     {nullptr, &TransferRoutineTable::AddRow32},
     {nullptr, &TransferRoutineTable::SubRow32},
     {nullptr, &TransferRoutineTable::AlphaRow32},
     {nullptr, &CombineBlockRoutineTable::AddBlock32},
     {nullptr, &CombineBlockRoutineTable::SubBlock32},
     {nullptr, &CombineBlockRoutineTable::AlphaBlock32}},
};

template <class Row, size_t N>
const Row* FindDepth(const Row (&rows)[N], uint16_t depth) {
    for (const Row& row : rows)
        if (row.depth == depth) return &row;
    return nullptr;
}

inline KeyCopyRoutine KeyRoutineFor(const Device& device) {
    const KeyRow* row = FindDepth(kKeyRows, device.depth);
    if (!row) return nullptr;
    return device.kind == kDeviceKindImage ? row->onImage.Get() : row->plain;
}

inline RowRoutine RasterRoutineFor(TransferMode mode) {
    for (const RasterRow& row : kRasterRows)
        if (row.operation == (mode & kTransferRasterMask)) return RasterRoutines.*row.row;
    return nullptr;
}

// The converter of a transfer from the image's depth to the device's.  The
// dither bit joins the application's flags as a bit: added as a number it
// would carry out of a dither bit already set there.
inline uint32_t ConverterFlagsFor(TransferMode mode) {
    return TransferConvertFlags | (mode & TransferDither);
}
inline ConverterForms ConverterFormsFor(const Image& image, const Device& device, TransferMode mode) {
    return ChooseConverterForms(image.depth, device.depth, ConverterFlagsFor(mode));
}
// The same converter, and whether it is the plain copy row.
inline RowConverterChoice ConverterChoiceFor(const Image& image, const Device& device, TransferMode mode) {
    return ChooseRowConverter(image.depth, device.depth, ConverterFlagsFor(mode));
}

// Points the ConversionPalette at a paletted image's colours for the
// transfer and back at the graphic data buffer afterwards: left pointing
// into an image's block it would dangle once the image is freed.  An image
// of 8 bits or less without a palette converts through whatever slots the
// ConversionPalette points at (an application may fill its own), and the
// pointer is left as it was.
class PaletteScope {
public:
    ~PaletteScope() {
        if (pointed_) ConversionPalette = GraphicDataBuffer;
    }
    // Slots for a device below 24 bits go to `slots` (a place in the
    // graphic data buffer).
    void Prepare(const Image& image, const Device& device, HugeAddress slots = GraphicDataBuffer) {
        if (image.depth > 8 || !(image.flags & ImagePaletted)) return;
        const HugeAddress palette = {image.paletteOffset, image.memory};
        pointed_ = true;
        if (device.depth >= 24) {
            ConversionPalette = palette;
            return;
        }
        const uint32_t entries = 1u << image.depth;
        (device.depth == 16 ? PaletteToSlots16 : PaletteToSlots15)(palette, slots, entries);
        ConversionPalette = slots;
    }

private:
    bool pointed_ = false;
};

}  // namespace orbex::transfer
