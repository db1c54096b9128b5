// The two put slots, linear and banked: PutImageDirect (copy, raster
// operations, colour key) and PutImageConverted (row converters, saturating
// add and subtract, opacity).
#include <algorithm>

#include "core/graphics_core.h"
#include "draw/raster_routines.h"
#include "pixel/color.h"
#include "pixel/row_converter.h"
#include "transfer/placement.h"
#include "transfer/put_image.h"
#include "transfer/row_choice.h"
#include "transfer/transfer.h"

namespace orbex {
namespace transfer {
namespace {

// --- the image side ------------------------------------------------------------------

// The clipped block of `image` with its top-left pixel at relative (x, y).
bool PlaceImage(const Device& device, const Image& image, int32_t x, int32_t y, Placement& p) {
    if (!IsImage(image)) return false;
    return ClipBlock(device, int64_t(x) + device.viewLeft, int64_t(y) + device.viewTop,
                     image.width, image.height, p);
}

// Byte address of image pixel (column, row), for depths of 8 bits and more.
HugeAddress ImageAt(const Image& image, uint32_t column, uint32_t row) {
    return {image.dataOffset + row * image.bytesPerLine + column * image.bytesPerPixel,
            image.memory};
}

// How one converted transfer hands its rows on: the routine, the bits one
// source pixel takes and the routine's count per pixel (source bytes, or 1
// for the 1- to 8-bit converters, which count pixels).
struct RowJob {
    CombineRowRoutine routine;
    uint32_t sourceBits;
    uint32_t countPerPixel;
    // The whole-block form of `routine`, where it has one: rows that start
    // on a byte go in one call.
    CombineBlockRoutine block = nullptr;
};

// Where the repacked rows of 1- to 4-bit images go: past the palette slots.
constexpr uint32_t kRepackOffset = kRepackRegion.offset;
constexpr uint32_t kRepackBytes = kRepackRegion.bytes;

// The converters take packed pixels from the top bits of a byte on.  A run
// that starts inside a byte (a 4-bit image clipped by an odd count, say) is
// shifted into the scratch area so that its first pixel leads a byte.
HugeAddress RepackedRun(HugeAddress row, uint32_t bit, uint32_t pixels, uint32_t bits) {
    const uint32_t shift = bit % 8;
    const uint32_t outBytes = std::min((pixels * bits + 7) / 8, kRepackBytes);
    const uint32_t inBytes = (shift + pixels * bits + 7) / 8;
    const uint8_t* in = HostPointer(Advance(row, bit / 8), inBytes);
    const HugeAddress scratch = Advance(GraphicDataBuffer, kRepackOffset);
    uint8_t* out = HostPointer(scratch, outBytes);
    for (uint32_t i = 0; i < outBytes; ++i) {
        const uint32_t next = i + 1 < inBytes ? in[i + 1] : 0;
        out[i] = uint8_t(in[i] << shift | next >> (8 - shift));
    }
    return scratch;
}

// Source of `pixels` pixels from image column `column` of image row `row`.
HugeAddress SourceRun(const Image& image, const RowJob& job, uint32_t column, uint32_t row,
                      uint32_t pixels) {
    const HugeAddress start = {image.dataOffset + row * image.bytesPerLine, image.memory};
    const uint32_t bit = column * job.sourceBits;
    if (bit % 8 == 0) return Advance(start, bit / 8);
    return RepackedRun(start, bit, pixels, job.sourceBits);
}

// --- PutImageDirect ------------------------------------------------------------------

// The block of a same-depth image; false when nothing is drawn.
bool PlaceDirect(const Device& device, const Image& image, int32_t x, int32_t y,
                 Placement& p) {
    return image.depth == device.depth && PlaceImage(device, image, x, y, p);
}

void DirectLinear(int32_t x, int32_t y, const Image& image, TransferMode mode,
                  Device& device) {
    Placement p;
    if (!PlaceDirect(device, image, x, y, p)) return;
    const HugeAddress source = ImageAt(image, p.skipColumns, p.skipRows);
    const HugeAddress destination = LinearAddress(device, p.x, p.y);
    const uint32_t rowBytes = p.columns * device.bytesPerPixel;
    if (image.flags & ImageKeyed) {
        if (const KeyCopyRoutine key = KeyRoutineFor(device))
            key(source, destination, rowBytes, image.keyColour, image.bytesPerLine,
                device.bytesPerLine, p.rows);
        return;
    }
    if ((mode & kTransferRasterMask) == kTransferCopy) {
        RasterRoutines.CopyRect(source, destination, rowBytes, image.bytesPerLine,
                                device.bytesPerLine, p.rows);
        return;
    }
    const RowRoutine row = RasterRoutineFor(mode);
    if (!row) return;
    for (uint32_t r = 0; r < p.rows; ++r)
        row(Advance(source, r * image.bytesPerLine), Advance(destination, r * device.bytesPerLine),
            rowBytes);
}

void DirectBanked(int32_t x, int32_t y, const Image& image, TransferMode mode,
                  Device& device) {
    Placement p;
    if (!PlaceDirect(device, image, x, y, p)) return;
    const HugeAddress source = ImageAt(image, p.skipColumns, p.skipRows);
    const uint32_t pixelBytes = device.bytesPerPixel;
    const Selector window = device.writeSelector;
    if (image.flags & ImageKeyed) {
        const KeyCopyRoutine key = KeyRoutineFor(device);
        if (!key) return;
        // Rows whole in the window go in one call; a row cut at the window
        // end, in its two pieces.
        const uint32_t rowBytes = p.columns * pixelBytes, pitch = uint16_t(device.bytesPerLine);
        WalkBankedBlocks(
            device, p.x, p.y, p.rows, p.columns, pixelBytes,
            [&](uint32_t r, uint32_t o, uint32_t n) {
                key(Advance(source, r * image.bytesPerLine), {o, window}, rowBytes, image.keyColour,
                    image.bytesPerLine, pitch, n);
            },
            [&](uint32_t r, uint32_t first, uint32_t o, uint32_t n) {
                key(Advance(source, r * image.bytesPerLine + first * pixelBytes), {o, window}, n * pixelBytes,
                    image.keyColour, 0, 0, 1);
            });
        return;
    }
    const RowRoutine row = RasterRoutineFor(mode);
    if (!row) return;
    // The rows' bytes are handled byte by byte, so rows that follow each
    // other on both sides go as one run, a piece a bank.
    const uint32_t rowBytes = p.columns * pixelBytes;
    if (rowBytes == image.bytesPerLine && rowBytes == uint16_t(device.bytesPerLine)) {
        WalkBankedRun(device, p.x, p.y, p.rows, rowBytes, [&](uint32_t done, uint32_t o, uint32_t n) {
            row(Advance(source, done), {o, window}, n);
        });
        return;
    }
    WalkBankedRows(device, p.x, p.y, p.rows, p.columns * pixelBytes, 1,
                   [&](uint32_t r, uint32_t first, uint32_t o, uint32_t n) {
                       row(Advance(source, r * image.bytesPerLine + first), {o, window}, n);
                   });
}

// --- PutImageConverted -----------------------------------------------------------------

// The routine and count unit of a converted transfer; false when the mode,
// depths and flags combine to nothing.
bool ChooseRowJob(const Image& image, const Device& device, TransferMode mode, RowJob& job) {
    const CombineRows* rows = FindDepth(kCombineRows, device.depth);
    if (mode & (TransferAdd | TransferSub)) {
        if (image.depth != device.depth || !rows) return false;
        const bool add = mode & TransferAdd;
        job = {add ? rows->add.Get() : rows->sub.Get(), 8 * device.bytesPerPixel, device.bytesPerPixel,
               add ? rows->addBlock.Get() : rows->subBlock.Get()};
        return true;
    }
    if (image.flags & ImageAlpha) {
        // The opacity rows read 32-bit source pixels; any other image would
        // be read past its rows.
        if (image.depth != 32 || !rows) return false;
        job = {rows->alpha.Get(), 32, 4, rows->alphaBlock.Get()};
        return true;
    }
    const ConverterForms converter = ConverterFormsFor(image, device, mode);
    if (!converter.row) return false;
    if (image.depth < 8) job = {converter.row, image.depth, 1, converter.block};
    else job = {converter.row, 8 * image.bytesPerPixel, image.bytesPerPixel, converter.block};
    return true;
}

// Everything a converted transfer decides before its first row; false when
// nothing is drawn.  The palette scope must outlive the rows.
bool PrepareConverted(const Device& device, const Image& image, int32_t x, int32_t y,
                      TransferMode mode, Placement& p, RowJob& job, PaletteScope& palette) {
    if (!PlaceImage(device, image, x, y, p) || !ChooseRowJob(image, device, mode, job) ||
        !job.routine)
        return false;
    palette.Prepare(image, device);
    return true;
}

void ConvertedLinear(int32_t x, int32_t y, const Image& image, TransferMode mode,
                     Device& device) {
    Placement p;
    RowJob job;
    PaletteScope palette;
    if (!PrepareConverted(device, image, x, y, mode, p, job, palette)) return;
    const HugeAddress destination = LinearAddress(device, p.x, p.y);
    const uint32_t count = p.columns * job.countPerPixel;
    // Rows that start on a byte step by the pitches alone: no repacking to
    // decide again for each row, and the loop keeps its values in registers;
    // a routine with a block form takes them all in one call.
    if (p.skipColumns * job.sourceBits % 8 == 0) {
        HugeAddress source = SourceRun(image, job, p.skipColumns, p.skipRows, p.columns);
        if (job.block) {
            ditherX = p.x;
            ditherY = p.y;
            job.block(source, destination, count, image.bytesPerLine, device.bytesPerLine, p.rows);
            return;
        }
        HugeAddress target = destination;
        const uint32_t sourcePitch = image.bytesPerLine, targetPitch = device.bytesPerLine;
        const CombineRowRoutine routine = job.routine;
        const int32_t left = p.x, top = p.y;
        for (uint32_t r = 0; r < p.rows; ++r) {
            ditherX = left;
            ditherY = top + int32_t(r);
            routine(source, target, count);
            source = Advance(source, sourcePitch);
            target = Advance(target, targetPitch);
        }
        return;
    }
    for (uint32_t r = 0; r < p.rows; ++r) {
        ditherX = p.x;
        ditherY = p.y + int32_t(r);
        job.routine(SourceRun(image, job, p.skipColumns, p.skipRows + r, p.columns),
                    Advance(destination, r * device.bytesPerLine), count);
    }
}

// A row cut at the window end goes on as a second piece from the first
// pixel past the cut, with its own source start and dither column.
// Rows whole in the window go through the block form where there is one
// and the rows start on a byte.
void ConvertedBanked(int32_t x, int32_t y, const Image& image, TransferMode mode,
                     Device& device) {
    Placement p;
    RowJob job;
    PaletteScope palette;
    if (!PrepareConverted(device, image, x, y, mode, p, job, palette)) return;
    const Selector window = device.writeSelector;
    auto piece = [&](uint32_t r, uint32_t first, uint32_t o, uint32_t n) {
        ditherX = p.x + int32_t(first);
        ditherY = p.y + int32_t(r);
        job.routine(SourceRun(image, job, p.skipColumns + first, p.skipRows + r, n), {o, window},
                    n * job.countPerPixel);
    };
    if (!job.block || p.skipColumns * job.sourceBits % 8 != 0)
        return WalkBankedRows(device, p.x, p.y, p.rows, p.columns, device.bytesPerPixel, piece);
    const uint32_t pitch = uint16_t(device.bytesPerLine), count = p.columns * job.countPerPixel;
    WalkBankedBlocks(
        device, p.x, p.y, p.rows, p.columns, device.bytesPerPixel,
        [&](uint32_t r, uint32_t o, uint32_t n) {
            ditherX = p.x;
            ditherY = p.y + int32_t(r);
            job.block(SourceRun(image, job, p.skipColumns, p.skipRows + r, p.columns), {o, window}, count,
                      image.bytesPerLine, pitch, n);
        },
        piece);
}

}  // namespace
}  // namespace transfer

void PutImageDirectLinear(int32_t x, int32_t y, const Image& image, uint32_t mode,
                          Device& device) {
    transfer::DirectLinear(x, y, image, mode, device);
}
void PutImageDirectBanked(int32_t x, int32_t y, const Image& image, uint32_t mode,
                          Device& device) {
    transfer::DirectBanked(x, y, image, mode, device);
}
void PutImageConvertedLinear(int32_t x, int32_t y, const Image& image, uint32_t mode,
                             Device& device) {
    transfer::ConvertedLinear(x, y, image, mode, device);
}
void PutImageConvertedBanked(int32_t x, int32_t y, const Image& image, uint32_t mode,
                             Device& device) {
    transfer::ConvertedBanked(x, y, image, mode, device);
}

}  // namespace orbex
