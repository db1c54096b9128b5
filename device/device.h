// Graphics devices: the screen in a graphics mode (screen device) or the
// pixels of an Image (image device).
//
// Both kinds share one plain record.  Its slots are bound once, when the
// device is created, to the routines of its depth and access kind (linear:
// one selector with 32-bit offsets; banked: the 64 KiB video window), so
// nothing that draws through a device tests depth or access kind itself.
// A slot that a depth does not have holds a routine that does nothing; no
// slot of a created device is ever null (the accelerated ones excepted,
// which are optional and tested before use).
//
// Callers own the records.  Creation takes the caller's record and returns
// false (leaving nothing allocated) when it refuses; destroying a record
// that holds no device does nothing.
#pragma once

#include <cstdint>

#include "device/image.h"
#include "memory/memory.h"

namespace orbex {

struct Device;
struct Font;       // text/font.h
struct RgbTriple;  // pixel/color.h: bytes blue, green, red
struct Driver;     // video/driver.h

// Slot types.  Every routine receives the device as its last argument.
// Relative coordinates count from (viewLeft, viewTop) and are clipped to the
// viewport; absolute ones are device coordinates.
using PutPixelSlot = void (*)(int32_t x, int32_t y, uint32_t colour, Device& device);
using GetPixelSlot = uint32_t (*)(int32_t x, int32_t y, Device& device);
// Absolute coordinates; colour is 0x00RRGGBB whatever the depth.
using BlendPixelSlot = void (*)(int32_t x, int32_t y, uint32_t colour, uint16_t alpha,
                                Device& device);
// Absolute, not clipped: the caller clips (DrawLine does).
using LineSlot = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                          Device& device);
using HLineSlot = void (*)(int32_t x, int32_t y, int32_t length, uint32_t colour,
                           Device& device);
using VLineSlot = void (*)(int16_t x, int16_t y, int16_t length, uint32_t colour,
                           Device& device);
// The top byte of `mode` is the RasterMode.
using StyledHLineSlot = void (*)(int16_t x, int16_t y, int16_t length, uint32_t colour,
                                 uint32_t mode, Device& device);
// Absolute, not clipped; baseOffset and lineOffset not added.  Banked: also
// maps the bank and returns the window offset.
using PixelOffsetSlot = uint32_t (*)(uint16_t x, uint16_t y, Device& device);
using PackColorSlot = uint32_t (*)(uint16_t red, uint16_t green, uint16_t blue);
using UnpackColorSlot = void (*)(uint32_t colour, RgbTriple& triple);
using PutImageSlot = void (*)(int32_t x, int32_t y, const Image& image, uint32_t mode,
                              Device& device);
using GetImageSlot = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                              Device& device);
using StretchImageSlot = void (*)(const Image& image, int32_t x, int32_t y, int32_t w,
                                  int32_t h, uint32_t mode, Device& device);
// One-bit bitmap rows (text glyphs): column c of a row is bit c mod 8 of
// its byte c div 8, bit 0 the leftmost pixel; only the row's rowBytes bytes
// are read.
struct BitmapRows {
    const uint8_t* rows;
    uint32_t rowBytes;
    uint32_t width;
    uint32_t height;
};
// Absolute, not clipped: the caller keeps the bitmap inside the device.
using PutBitmapSlot = void (*)(int32_t x, int32_t y, const BitmapRows& bitmap, uint32_t colour,
                               Device& device);
using AcceleratedRoutine = void (*)();
using CloseHookProc = void (*)(Device& device);

// Depth-dependent bits of the Device::flags word.
inline constexpr uint32_t kDeviceLinear = 1u << 0;           // else banked
inline constexpr uint32_t kDeviceSeparateWindows = 1u << 1;  // banked: read and write windows differ

// Device::kind.
inline constexpr uint8_t kDeviceKindScreen = 1;
inline constexpr uint8_t kDeviceKindImage = 2;

// Creation flags of a screen device.
inline constexpr uint32_t kScreenBanked = 1u << 0;        // banked even where linear is possible
inline constexpr uint32_t kScreenNoAccelerated = 1u << 1; // leave the driver's accelerated entries
inline constexpr uint32_t kScreenAtLeast = 1u << 2;       // smallest listed mode at least this large

// Depth codes of a screen device besides 15, 16, 24, 32: choose among depths
// as the mode table's search does.
inline constexpr uint32_t kScreenDepth16Or15 = 0x81;
inline constexpr uint32_t kScreenDepth32Or24 = 0x82;
inline constexpr uint32_t kScreenDepthBest = 0x84;
inline constexpr uint32_t kScreenDepth32Or16 = 0x88;

inline constexpr uint32_t kSolidLineStyle = 0xFFFFFFFFu;
inline constexpr uint32_t kWorkBufferSize = 512;
inline constexpr uint32_t kDevicePaletteSize = 1024;   // 256 entries of 4 bytes
inline constexpr uint32_t kDeviceColourTableSize = 4096;

// RasterMode of StyledHLine: the top byte of its mode word (bits 0-23 are
// ignored), e.g. RasterAdd << 24.  Any other value copies.
inline constexpr uint32_t RasterCopy = 0;
inline constexpr uint32_t RasterSubtract = 1;
inline constexpr uint32_t RasterAdd = 2;
inline constexpr uint32_t RasterXor = 4;
inline constexpr uint32_t kRasterModeShift = 24;

// FillPattern: byte 0 the solid flag (1 = solid), bytes 1-8 the rows.
inline constexpr uint8_t kFillSolid = 1;
inline constexpr int kFillPatternSize = 9;

struct Device {
    uint32_t modeRef = 0;          // screen: mode reference; image: 0
    int16_t viewWidth = 0;         // viewRight - viewLeft
    int16_t viewHeight = 0;        // viewBottom - viewTop
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t baseOffset = 0;       // linear: offset of pixel (0, 0) at writeSelector
    uint32_t lineOffset = 0;       // banked: lines added to every y (the page drawn)
    uint16_t depth = 0;            // 8, 15, 16, 24 or 32
    uint32_t bytesPerPixel = 0;
    uint32_t bytesPerLine = 0;
    uint32_t flags = 0;            // kDeviceLinear, kDeviceSeparateWindows
    Selector writeSelector = 0;
    Selector readSelector = 0;
    uint32_t memorySize = 0;       // screen: mapped video memory; image: block size
    uint8_t kind = 0;              // kDeviceKindScreen, kDeviceKindImage; 0 = none
    uint32_t LineStyle = 0;        // bit i: draw the i-th pixel of a line (mod 32)
    uint8_t FillPattern[kFillPatternSize] = {};
    const Font* font = nullptr;    // SystemFont at creation
    int16_t textAlignX = 0;
    int16_t textAlignY = 0;
    double textScaleX = 0;
    double textScaleY = 0;
    double textDirection = 0;      // degrees
    uint32_t textFlags = 0;        // bits 8-9: how glyph pixels combine
    Selector workBuffer = 0;       // 512-byte block owned by the device
    int32_t viewLeft = 0;          // the Viewport: absolute, inclusive, unchecked
    int32_t viewTop = 0;
    int32_t viewRight = 0;
    int32_t viewBottom = 0;
    PixelOffsetSlot PixelOffset = nullptr;
    Selector paletteBlock = 0;     // 8 bits: 1024 bytes
    Selector colourTable = 0;      // 8 bits: 4096 bytes
    uint8_t paletteValid = 0;
    CloseHookProc closeHook = nullptr;  // first step of destruction, when set
    int32_t viewWidth32 = 0;
    int32_t viewHeight32 = 0;
    uint32_t viewHalfWidth = 0;    // extents shifted right by one (logical)
    uint32_t viewHalfHeight = 0;

    PackColorSlot PackColor = nullptr;
    UnpackColorSlot UnpackColor = nullptr;
    BlendPixelSlot BlendPixel = nullptr;
    PutPixelSlot PutPixel = nullptr;
    GetPixelSlot GetPixel = nullptr;
    PutPixelSlot AddPixel = nullptr;
    PutPixelSlot SubPixel = nullptr;
    LineSlot Line = nullptr;
    HLineSlot HLine = nullptr;
    VLineSlot VLine = nullptr;
    StyledHLineSlot StyledHLine = nullptr;
    PutBitmapSlot PutBitmap = nullptr;  // the text's one-bit fast path
    PutImageSlot PutImageDirect = nullptr;
    PutImageSlot PutImageConverted = nullptr;
    GetImageSlot GetImage = nullptr;
    StretchImageSlot StretchImage = nullptr;
    // Optional driver entries (screen devices only); null when absent.
    AcceleratedRoutine AcceleratedA = nullptr;
    AcceleratedRoutine AcceleratedB = nullptr;
    AcceleratedRoutine AcceleratedC = nullptr;  // ClearDevice's accelerated clear

    uint8_t modeActive = 0;        // screen: the mode is set
    uint8_t open = 0;              // screen: the device is usable
    Image* image = nullptr;        // image device: the image drawn into

    // Kept by the driver's SetMode for the screen it set.
    const Driver* driver = nullptr;
    uint32_t linearAddress = 0;    // linear frame buffer, 0 when banked or unmapped
    uint32_t scrollX = 0;          // the two scroll position fields
    uint32_t scrollY = 0;
    uint32_t lastLine = 0;         // last line the video memory holds
    uint8_t pageCount = 0;         // whole screens in the video memory
};

// Global bank hooks: the banked routines move the video window through them.
// A banked screen device points them at its driver's SetBank, NextBank and
// PrevBank.  currentBank is the bank the window shows (0xFFFF unknown); the
// driver's bank entries keep it, the banked routines read it to call
// SetBankHook only when the bank changes.
using SetBankProc = void (*)(uint16_t bank);
using StepBankProc = void (*)();
extern SetBankProc SetBankHook;
extern StepBankProc NextBankHook;
extern StepBankProc PrevBankHook;
extern uint16_t currentBank;
inline constexpr uint16_t kUnknownBank = 0xFFFF;

// Screen device of width x height with a depth code (15, 16, 24, 32 or one
// of the ScreenDepth codes; 8 and all others are refused) on the active
// driver.  A record still open from an earlier creation is closed first.
// Saves the text screen; a refusal after that discards it again.
bool CreateScreenDevice(Device& device, uint32_t width, uint32_t height, uint32_t depthCode,
                        uint32_t flags);
// Leaves the mode and restores the text screen; nothing for a closed record.
void DestroyScreenDevice(Device& device);

// Image device drawing into `image`, which it locks; the image must outlive
// the device.  Refused for a free image, a depth other than 8, 15, 16, 24, 32
// or an image already locked by 15 devices.
bool CreateImageDevice(Device& device, Image& image);
// Unlocks the image once the last device on it is gone; nothing for a
// record that holds no image device.
void DestroyImageDevice(Device& device);

// Destroys either kind (by `kind`); nothing for an empty record.
void DestroyDevice(Device& device);

// Stores the viewport as given (no order or range check); the primitives
// clip against it intersected with the device.
void SetViewport(Device& device, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Zeros the device's drawing memory from line lineOffset on (an image
// device: its own rows, from baseOffset), or runs the accelerated clear.
void ClearDevice(Device& device);

// Draws `image` with its top-left corner at (x, y) relative to the viewport:
// through PutImageDirect when depths match, the image has no alpha and the
// mode asks for neither add nor subtract, else through PutImageConverted.
// Nothing for an invalid image.
void PutImage(int32_t x, int32_t y, const Image& image, uint32_t mode, Device& device);

inline bool IsLinear(const Device& device) { return (device.flags & kDeviceLinear) != 0; }

}  // namespace orbex
