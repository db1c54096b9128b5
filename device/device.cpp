#include "device/device.h"

#include <algorithm>

#include "core/graphics_core.h"
#include "device/device_internal.h"
#include "draw/binders.h"
#include "draw/raster_routines.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

// Until a banked screen device points them at its driver, the hooks only
// keep currentBank, so banked routines stay consistent without a driver.
void KeepBank(uint16_t bank) { currentBank = bank; }
void KeepNextBank() { ++currentBank; }
void KeepPrevBank() { --currentBank; }

constexpr uint32_t kWindowSize = 0x10000;
// PutImage's add and subtract bits: they need the converting slot.
constexpr uint32_t kTransferAddOrSub = 0x0300;
constexpr uint32_t kAllImageLocks = kImageLockCountMask | kImageLocked;

uint32_t LockCount(const Image& image) {
    return (image.flags & kImageLockCountMask) >> kImageLockCountShift;
}

void SetLockCount(Image& image, uint32_t count) {
    image.flags = (image.flags & ~kAllImageLocks) | (count << kImageLockCountShift) |
                  (count ? kImageLocked : 0u);
}

void FreeDeviceBlocks(Device& device) {
    FreeBlock(device.workBuffer);
    FreeBlock(device.paletteBlock);
    FreeBlock(device.colourTable);
}

// A zeroed block of `size` bytes; false when none is obtained.
bool AllocZeroed(Selector& selector, uint32_t size) {
    AllocBlock(selector, size);
    if (selector == 0) return false;
    RasterRoutines.FillSpan8({0, selector}, size, 0);
    return true;
}

// The bytes from `start` on that ClearDevice may fill: never past the
// memory the device reaches, whatever lineOffset says.  A banked window
// cannot be moved past the card's memory and would stay where it was, so
// clearing a page there would clear the page the window last showed.
uint32_t ClearableBytes(const Device& device, uint64_t start, uint32_t total) {
    if (start >= device.memorySize) return 0;
    return uint32_t(std::min<uint64_t>(total, device.memorySize - start));
}

// Zero-fills `bytes` at window offset `offset`: whole windows in 32-bit
// words, partial pieces bytewise.
void ClearWindowPiece(const Device& device, uint32_t offset, uint32_t bytes) {
    const SpanRoutine fill =
        (offset == 0 && bytes == kWindowSize) ? RasterRoutines.FillSpan32 : RasterRoutines.FillSpan8;
    fill({offset, device.writeSelector}, bytes, 0);
}

}  // namespace

SetBankProc SetBankHook = KeepBank;
StepBankProc NextBankHook = KeepNextBank;
StepBankProc PrevBankHook = KeepPrevBank;
uint16_t currentBank = kUnknownBank;

void SetViewport(Device& device, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    StoreViewport(device, x1, y1, x2, y2);
}

void StoreViewport(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    device.viewLeft = x1;
    device.viewTop = y1;
    device.viewRight = x2;
    device.viewBottom = y2;
    device.viewWidth32 = int32_t(x2) - x1;
    device.viewHeight32 = int32_t(y2) - y1;
    device.viewWidth = int16_t(device.viewWidth32);
    device.viewHeight = int16_t(device.viewHeight32);
    device.viewHalfWidth = uint32_t(device.viewWidth32) >> 1;
    device.viewHalfHeight = uint32_t(device.viewHeight32) >> 1;
}

void SetWholeViewport(Device& device) {
    StoreViewport(device, 0, 0, int32_t(device.width) - 1, int32_t(device.height) - 1);
}

bool InitialiseDeviceBase(Device& device) {
    device.closeHook = nullptr;
    device.LineStyle = kSolidLineStyle;
    device.FillPattern[0] = kFillSolid;
    std::fill(device.FillPattern + 1, device.FillPattern + kFillPatternSize, uint8_t(0xFF));
    device.font = &SystemFont;
    device.lineOffset = 0;
    device.baseOffset = 0;
    device.viewHalfWidth = uint32_t(device.viewWidth32) >> 1;
    device.viewHalfHeight = uint32_t(device.viewHeight32) >> 1;
    AllocBlock(device.workBuffer, kWorkBufferSize);
    bool ok = device.workBuffer != 0;
    if (ok && device.depth == 8) {
        ok = AllocZeroed(device.paletteBlock, kDevicePaletteSize) &&
             AllocZeroed(device.colourTable, kDeviceColourTableSize);
        device.paletteValid = ok ? 1 : 0;
    }
    if (!ok) FreeDeviceBlocks(device);
    BindColourSlots(device);
    return ok;
}

void DestroyDeviceBase(Device& device) {
    if (device.closeHook) device.closeHook(device);
    FreeDeviceBlocks(device);
}

bool CreateImageDevice(Device& device, Image& image) {
    DestroyDevice(device);
    device = Device{};
    const bool depthOk = image.depth == 8 || image.depth == 15 || image.depth == 16 ||
                         image.depth == 24 || image.depth == 32;
    const uint32_t locks = LockCount(image);
    if (!IsImage(image) || !depthOk || locks == kImageLockCountMask >> kImageLockCountShift) {
        return false;
    }
    device.flags = kDeviceLinear;
    device.width = uint16_t(image.width);
    device.height = uint16_t(image.height);
    device.depth = image.depth;
    device.bytesPerPixel = image.bytesPerPixel;
    device.bytesPerLine = image.bytesPerLine;
    device.memorySize = image.size;
    device.writeSelector = device.readSelector = image.memory;
    device.kind = kDeviceKindImage;
    device.image = &image;
    SetWholeViewport(device);
    BindTransferSlots(device, true);
    BindLinearPrimitives(device);
    if (!InitialiseDeviceBase(device)) {
        device = Device{};
        return false;
    }
    device.baseOffset = image.dataOffset;
    SetLockCount(image, locks + 1);
    return true;
}

void DestroyImageDevice(Device& device) {
    if (device.kind != kDeviceKindImage || device.image == nullptr) return;
    DestroyDeviceBase(device);
    Image& image = *device.image;
    const uint32_t locks = LockCount(image);
    SetLockCount(image, locks ? locks - 1 : 0);
    device = Device{};
}

void ClearDevice(Device& device) {
    if (device.kind == 0) return;
    DeviceDrawingBracket bracket(device);
    if (device.AcceleratedC) {
        device.AcceleratedC();
        return;
    }
    const uint32_t rows = uint32_t(device.height) * device.bytesPerLine;
    const uint64_t page = uint64_t(device.lineOffset) * device.bytesPerLine;
    if (IsLinear(device)) {
        // An image device clears its own rows: a multi-frame image keeps its
        // frame table and the other frames before and after them.
        const uint64_t start = device.baseOffset + page;
        const uint32_t total = ClearableBytes(device, start, rows);
        if (total) RasterRoutines.FillSpan16({uint32_t(start), device.writeSelector}, total, 0);
        return;
    }
    const uint32_t total = ClearableBytes(device, page, rows);
    if (total == 0) return;
    const uint32_t first = device.PixelOffset(0, uint16_t(device.lineOffset), device);
    int64_t remaining = total;
    uint32_t piece = uint32_t(std::min<int64_t>(remaining, kWindowSize - first));
    ClearWindowPiece(device, first, piece);
    remaining -= piece;
    while (remaining > 0) {
        NextBankHook();
        piece = uint32_t(std::min<int64_t>(remaining, kWindowSize));
        ClearWindowPiece(device, 0, piece);
        remaining -= piece;
    }
}

void PutImage(int32_t x, int32_t y, const Image& image, uint32_t mode, Device& device) {
    if (!IsImage(image) || device.kind == 0) return;
    const bool direct = image.depth == device.depth && (image.flags & ImageAlpha) == 0 &&
                        (mode & kTransferAddOrSub) == 0;
    (direct ? device.PutImageDirect : device.PutImageConverted)(x, y, image, mode, device);
}

}  // namespace orbex
