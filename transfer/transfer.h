/// \file
/// Image transfer: images onto devices and device rectangles back into images.
///
/// Three transfer slots of every device come from here, each in a linear form
/// (one selector, 32-bit offsets: image memory or a linear frame buffer) and a
/// banked form (the 64 KiB video window):
///
/// - PutImageDirect: an image of the device's depth, copied, combined by one
///   raster operation, or copied with a colour key.
/// - PutImageConverted: an image of another depth through a row converter,
///   or one combined with the device pixels by saturating add, saturating
///   subtract or per-pixel opacity.
/// - GetImage: a device rectangle into an existing image.
///
/// The row routines behind them sit in TransferRoutines; the unit's
/// CpuFeatureListener binds the plain or the "MMX" form of each entry once,
/// at start-up.  Names carry operation, depth, then form: KeyCopy16,
/// AddRow32Mmx.
///
/// All row routines take host addresses as HugeAddress values, source first,
/// and resolve every run they touch through HostPointer, so a run outside its
/// block is a machine fault, never a stray access.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/image.h"
#include "memory/memory.h"

namespace orbex {

// ---------------------------------------------------------------------------
// The mode word of the put and stretch slots.
// ---------------------------------------------------------------------------
/// The mode word of PutImage and StretchImage: a raster operation or add,
/// subtract, with the dither and smooth bits.
using TransferMode = uint32_t;

/// @{
/// Raster operation of PutImageDirect (and the scaled transfer): one value of
/// the mask; any other combination of its bits draws nothing.
inline constexpr TransferMode kTransferRasterMask = 0x3800;
inline constexpr TransferMode kTransferCopy = 0x0000;
inline constexpr TransferMode TransferXor = 0x0800;
inline constexpr TransferMode TransferOr = 0x1000;
inline constexpr TransferMode TransferAnd = 0x2000;
/// Saturating add of the image into the device; subtract (ignored together
/// with add).  Both need an image of the device's depth.
inline constexpr TransferMode TransferAdd = 0x0100;
inline constexpr TransferMode TransferSub = 0x0200;
/// Ordered dithering where a converter narrows to 15 or 16 bits.  The value is
/// that of the converters' dither flag, so it is added to the flags as is.
inline constexpr TransferMode TransferDither = 0x0400;
/// Area-weighted scaling (the scaled transfer only).
inline constexpr TransferMode StretchSmooth = 1u << 24;
/// @}

/// Conversion flags added to every converter selection of the transfers; 0 at
/// load and never changed by the library (an application may swap red and
/// blue through it).
extern uint32_t TransferConvertFlags;

// ---------------------------------------------------------------------------
// Row routines.
// ---------------------------------------------------------------------------

/// @{
/// Colour-key block copy: `rows` rows of `rowBytes` bytes; a pixel equal to
/// the key is not written.  Line lengths are the distances between the starts
/// of two rows.
using KeyCopyRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t rowBytes,
                                uint32_t key, uint32_t sourcePitch, uint32_t destinationPitch,
                                uint32_t rows);
/// Add, subtract and opacity rows: the destination is read, combined and
/// written.  The count is in source bytes; a remainder smaller than one
/// source pixel is dropped.
using CombineRowRoutine = void (*)(HugeAddress source, HugeAddress destination,
                                   uint32_t sourceBytes);
/// Cross-fade of two byte runs with a weight, and the double-size and
/// half-size rows (line length as the last argument).
using CrossFadeRoutine = void (*)(HugeAddress a, HugeAddress b, HugeAddress destination,
                                  uint32_t bytes, uint16_t weight);
using ResizeRowRoutine = void (*)(HugeAddress source, HugeAddress destination, uint32_t count,
                                  uint32_t sourcePitch);
/// @}

/// The table, in entry order.  At load every entry holds its plain routine.
/// The routines are declared in transfer/rows.h, transfer/cross_fade.h and
/// transfer/resize_rows.h;
/// the effects unit binds DoubleRow32 and HalveRow32 again when it starts.
struct TransferRoutineTable {
    /// @{
    /// The bound form of the row routine of the same name.
    CombineRowRoutine AddRow24;
    CombineRowRoutine SubRow24;
    CombineRowRoutine AddRow32;
    CombineRowRoutine SubRow32;
    CombineRowRoutine AlphaRow15;
    CombineRowRoutine AlphaRow16;
    CombineRowRoutine AlphaRow24;
    CombineRowRoutine AlphaRow32;
    CrossFadeRoutine CrossFadeBytes;
    ResizeRowRoutine DoubleRow24;
    ResizeRowRoutine DoubleRow32;
    ResizeRowRoutine HalveRow24;
    ResizeRowRoutine HalveRow32;
    KeyCopyRoutine KeyCopy8;
    KeyCopyRoutine KeyCopy16;
    KeyCopyRoutine KeyCopy32;
    /// @}
};
static_assert(sizeof(TransferRoutineTable) == 16 * sizeof(void*));

/// The row routines bound at start-up.
extern TransferRoutineTable TransferRoutines;

/// The unit's CpuFeatureListener: bit 0 of `features` binds the MMX form into
/// every entry that has one, otherwise the plain forms.
void BindTransferRoutines(uint32_t features);

/// Fills PutImageDirect, PutImageConverted, GetImage and StretchImage of
/// `device` with the linear or the banked forms.  Device creation calls it
/// before it binds the drawing slots.
void BindTransferSlots(Device& device, bool linear);

}  // namespace orbex
