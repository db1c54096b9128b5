/// \file
/// Graphics devices: the screen in a graphics mode (screen device) or the
/// pixels of an Image (image device).
///
/// Both kinds share one plain record.  Its slots are bound once, when the
/// device is created, to the routines of its depth and access kind (linear:
/// one selector with 32-bit offsets; banked: the 64 KiB video window), so
/// nothing that draws through a device tests depth or access kind itself.
/// A slot that a depth does not have holds a routine that does nothing; no
/// slot of a created device is ever null (the accelerated ones excepted,
/// which are optional and tested before use).
///
/// Callers own the records.  Creation takes the caller's record and returns
/// false (leaving nothing allocated) when it refuses; destroying a record
/// that holds no device does nothing.
#pragma once

#include <cstdint>

#include "device/image.h"
#include "memory/memory.h"

namespace orbex {

struct Device;
/// The copied form of a screen's pages (device/pages.cpp): owned by the
/// screen device while it has that form.
struct CopiedPages;
struct Font;       // text/font.h
struct RgbTriple;  // pixel/color.h: bytes blue, green, red
struct Driver;     // video/driver.h

// Slot types.  Every routine receives the device as its last argument.
// Relative coordinates count from (viewLeft, viewTop) and are clipped to the
// viewport; absolute ones are device coordinates.

/// Sets (or adds, subtracts) the pixel at the relative (x, y) to `colour`, a
/// pixel value of the device's depth; nothing outside the viewport.
using PutPixelSlot = void (*)(int32_t x, int32_t y, uint32_t colour, Device& device);
/// The pixel value at the relative (x, y); 0 outside the viewport.
using GetPixelSlot = uint32_t (*)(int32_t x, int32_t y, Device& device);
/// Mixes `colour` into the pixel at (x, y) with opacity `alpha` (0 to 255).
/// Absolute coordinates; colour is 0x00RRGGBB whatever the depth.
using BlendPixelSlot = void (*)(int32_t x, int32_t y, uint32_t colour, uint16_t alpha,
                                Device& device);
/// A line from (x1, y1) to (x2, y2), both ends drawn, in the line style.
/// Absolute, not clipped: the caller clips (DrawLine does).
using LineSlot = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                          Device& device);
/// A run of `length` pixels rightwards from the relative (x, y), clipped.
using HLineSlot = void (*)(int32_t x, int32_t y, int32_t length, uint32_t colour,
                           Device& device);
/// A run of `length` pixels downwards from the relative (x, y), clipped.
using VLineSlot = void (*)(int16_t x, int16_t y, int16_t length, uint32_t colour,
                           Device& device);
/// A horizontal run in the fill pattern, relative and clipped.  The top byte
/// of `mode` is the RasterMode.
using StyledHLineSlot = void (*)(int16_t x, int16_t y, int16_t length, uint32_t colour,
                                 uint32_t mode, Device& device);
/// The byte offset of pixel (x, y) in the device's memory.  Absolute, not
/// clipped; baseOffset and lineOffset not added.  Banked: also maps the bank
/// and returns the window offset.
using PixelOffsetSlot = uint32_t (*)(uint16_t x, uint16_t y, Device& device);
/// The pixel value of red, green and blue (0 to 255) at the device's depth.
using PackColorSlot = uint32_t (*)(uint16_t red, uint16_t green, uint16_t blue);
/// The channels of a pixel value of the device's depth.
using UnpackColorSlot = void (*)(uint32_t colour, RgbTriple& triple);
/// Draws `image` at the relative (x, y) with a TransferMode, clipped.
using PutImageSlot = void (*)(int32_t x, int32_t y, const Image& image, uint32_t mode,
                              Device& device);
/// Copies the relative rectangle (x1, y1)-(x2, y2), corners in any order and
/// inclusive, into `image`, which has the device's depth; clipped.
using GetImageSlot = void (*)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                              Device& device);
/// Draws `image` scaled into the w x h rectangle at the relative (x, y), with
/// a TransferMode (StretchSmooth: area-weighted), clipped.
using StretchImageSlot = void (*)(const Image& image, int32_t x, int32_t y, int32_t w,
                                  int32_t h, uint32_t mode, Device& device);
/// One-bit bitmap rows (text glyphs): column c of a row is bit c mod 8 of
/// its byte c div 8, bit 0 the leftmost pixel; only the row's rowBytes bytes
/// are read.
struct BitmapRows {
    const uint8_t* rows;  ///< the first row; rows follow rowBytes apart
    uint32_t rowBytes;    ///< bytes of a row
    uint32_t width;       ///< pixels of a row
    uint32_t height;      ///< rows
};
/// Draws the set bits of `bitmap` in `colour` with its top-left corner at
/// (x, y).  Absolute, not clipped: the caller keeps the bitmap inside the
/// device.
using PutBitmapSlot = void (*)(int32_t x, int32_t y, const BitmapRows& bitmap, uint32_t colour,
                               Device& device);
/// An optional entry of the driver (Device::AcceleratedA to C).
using AcceleratedRoutine = void (*)();
/// Runs first when a device is destroyed (Device::closeHook).
using CloseHookProc = void (*)(Device& device);

/// @{
/// Depth-dependent bits of the Device::flags word.
inline constexpr uint32_t kDeviceLinear = 1u << 0;           ///< else banked
inline constexpr uint32_t kDeviceSeparateWindows = 1u << 1;  ///< banked: read and write windows differ
/// @}

inline constexpr uint8_t kDeviceKindScreen = 1;  ///< Device::kind of a screen device
inline constexpr uint8_t kDeviceKindImage = 2;   ///< Device::kind of an image device

/// @{
/// Creation flags of a screen device.
inline constexpr uint32_t kScreenBanked = 1u << 0;        ///< banked even where linear is possible
inline constexpr uint32_t kScreenNoAccelerated = 1u << 1; ///< leave the driver's accelerated entries
inline constexpr uint32_t kScreenAtLeast = 1u << 2;       ///< smallest listed mode at least this large
/// @}

/// @{
/// Depth codes of a screen device besides 15, 16, 24, 32: choose among depths
/// as the mode table's search does.
inline constexpr uint32_t kScreenDepth16Or15 = 0x81;
inline constexpr uint32_t kScreenDepth32Or24 = 0x82;
inline constexpr uint32_t kScreenDepthBest = 0x84;
inline constexpr uint32_t kScreenDepth32Or16 = 0x88;
/// @}

inline constexpr uint32_t kSolidLineStyle = 0xFFFFFFFFu;  ///< Device::LineStyle of solid lines
inline constexpr uint32_t kWorkBufferSize = 512;         ///< bytes of Device::workBuffer
inline constexpr uint32_t kDevicePaletteSize = 1024;     ///< 256 entries of 4 bytes
inline constexpr uint32_t kDeviceColourTableSize = 4096; ///< bytes of Device::colourTable

/// @{
/// RasterMode of StyledHLine: the top byte of its mode word (bits 0-23 are
/// ignored), e.g. RasterAdd << 24.  Any other value copies.
inline constexpr uint32_t RasterCopy = 0;
inline constexpr uint32_t RasterSubtract = 1;
inline constexpr uint32_t RasterAdd = 2;
inline constexpr uint32_t RasterXor = 4;
inline constexpr uint32_t kRasterModeShift = 24;
/// @}

/// @{
/// FillPattern: byte 0 the solid flag (1 = solid), bytes 1-8 the rows.
inline constexpr uint8_t kFillSolid = 1;
inline constexpr int kFillPatternSize = 9;
/// @}

/// A device: the screen in a graphics mode or an Image, with its viewport,
/// drawing state and the slots bound for its depth and access kind.  The
/// caller owns the record; Create*Device fills it, Destroy*Device empties it.
/// Draw through the slots (device.PutPixel(x, y, colour, device)) or the
/// free functions that take a device.
struct Device {
    uint32_t modeRef = 0;          ///< screen: mode reference; image: 0
    int16_t viewWidth = 0;         ///< viewRight - viewLeft
    int16_t viewHeight = 0;        ///< viewBottom - viewTop
    uint16_t width = 0;            ///< pixels
    uint16_t height = 0;           ///< rows
    uint32_t baseOffset = 0;       ///< linear: offset of pixel (0, 0) at writeSelector
    uint32_t lineOffset = 0;       ///< banked: lines added to every y (the page drawn)
    uint16_t depth = 0;            ///< 8, 15, 16, 24 or 32
    uint32_t bytesPerPixel = 0;    ///< 1 to 4
    uint32_t bytesPerLine = 0;     ///< distance between two rows in memory
    uint32_t flags = 0;            ///< kDeviceLinear, kDeviceSeparateWindows
    Selector writeSelector = 0;    ///< the memory drawn into
    Selector readSelector = 0;     ///< the memory read from (differs on split windows)
    uint32_t memorySize = 0;       ///< screen: mapped video memory; image: block size
    uint8_t kind = 0;              ///< kDeviceKindScreen, kDeviceKindImage; 0 = none
    uint32_t LineStyle = 0;        ///< bit i: draw the i-th pixel of a line (mod 32)
    uint8_t FillPattern[kFillPatternSize] = {}; ///< the pattern of StyledHLine (kFillSolid, rows)
    const Font* font = nullptr;    ///< the font text is drawn with: &SystemFont at creation
    int16_t textAlignX = 0;        ///< kTextAlignLeft, kTextAlignRight, kTextAlignCentre
    int16_t textAlignY = 0;        ///< kTextAlignTop, kTextAlignBottom, kTextAlignMiddle
    double textScaleX = 0;         ///< bitmap fonts: the size number; stroke fonts: horizontal scale
    double textScaleY = 0;         ///< stroke fonts: vertical scale
    double textDirection = 0;      ///< degrees
    uint32_t textFlags = 0;        ///< bits 8-9: how glyph pixels combine
    Selector workBuffer = 0;       ///< 512-byte block owned by the device
    int32_t viewLeft = 0;          ///< the Viewport: absolute, inclusive, unchecked
    int32_t viewTop = 0;           ///< the viewport's top row
    int32_t viewRight = 0;         ///< its right column
    int32_t viewBottom = 0;        ///< its bottom row
    PixelOffsetSlot PixelOffset = nullptr; ///< the slot of PixelOffsetSlot
    Selector paletteBlock = 0;     ///< 8 bits: 1024 bytes
    Selector colourTable = 0;      ///< 8 bits: 4096 bytes
    uint8_t paletteValid = 0;      ///< 1 when the palette block holds the palette
    CloseHookProc closeHook = nullptr;  ///< first step of destruction, when set
    int32_t viewWidth32 = 0;       ///< viewWidth in 32 bits
    int32_t viewHeight32 = 0;      ///< viewHeight in 32 bits
    uint32_t viewHalfWidth = 0;    ///< extents shifted right by one (logical)
    uint32_t viewHalfHeight = 0;   ///< viewHeight shifted right by one

    PackColorSlot PackColor = nullptr; ///< packs red, green, blue (0-255) into a colour
    UnpackColorSlot UnpackColor = nullptr; ///< a colour's channels
    BlendPixelSlot BlendPixel = nullptr; ///< mixes a colour into a pixel (absolute)
    PutPixelSlot PutPixel = nullptr; ///< sets a pixel (relative, clipped)
    GetPixelSlot GetPixel = nullptr; ///< reads a pixel (relative, clipped)
    PutPixelSlot AddPixel = nullptr; ///< adds a colour to a pixel, saturating
    PutPixelSlot SubPixel = nullptr; ///< subtracts a colour from a pixel, saturating
    LineSlot Line = nullptr;       ///< a line (absolute, not clipped)
    HLineSlot HLine = nullptr;     ///< a horizontal run (relative, clipped)
    VLineSlot VLine = nullptr;     ///< a vertical run (relative, clipped)
    StyledHLineSlot StyledHLine = nullptr; ///< a patterned run (relative, clipped)
    PutBitmapSlot PutBitmap = nullptr;  ///< the text's one-bit fast path
    PutImageSlot PutImageDirect = nullptr; ///< an image of the device's depth
    PutImageSlot PutImageConverted = nullptr; ///< an image of another depth, or added, subtracted, blended
    GetImageSlot GetImage = nullptr; ///< a rectangle into an image
    StretchImageSlot StretchImage = nullptr; ///< an image scaled into a rectangle
    /// @{
    /// Optional driver entries (screen devices only); null when absent.
    AcceleratedRoutine AcceleratedA = nullptr;
    AcceleratedRoutine AcceleratedB = nullptr;
    AcceleratedRoutine AcceleratedC = nullptr;  ///< ClearDevice's accelerated clear
    /// @}

    uint8_t modeActive = 0;        ///< screen: the mode is set
    uint8_t open = 0;              ///< screen: the device is usable
    Image* image = nullptr;        ///< image device: the image drawn into

    /// @{
    /// Kept by the driver's SetMode for the screen it set.
    const Driver* driver = nullptr;
    uint32_t linearAddress = 0;    ///< linear frame buffer, 0 when banked or unmapped
    uint32_t scrollX = 0;          ///< the two scroll position fields
    uint32_t scrollY = 0;
    uint32_t lastLine = 0;         ///< last line the video memory holds
    uint8_t pageCount = 0;         ///< whole screens in the video memory
    /// @}

    /// @{
    /// Pages of a screen device (device/pages.h).  `width` and `height` are
    /// the screen drawn into, a virtual screen as large as SetVirtualScreen
    /// made it; `visibleWidth` x `visibleHeight` is the picture the mode
    /// shows of it from the scroll position.
    uint8_t pageMode = 0;          ///< kPagesSingle, kPagesFlipped or kPagesCopied
    uint8_t pages = 0;             ///< pages in video memory (1 but when flipped)
    uint8_t drawPage = 0;          ///< the page the device draws into
    uint8_t shownPage = 0;         ///< the page the display start names
    uint8_t requestedPage = 0;     ///< RequestPage's page until its retrace, else kNoPage
    uint64_t requestRetrace = 0;   ///< machine::RetraceCount() just after the request
    uint16_t visibleWidth = 0;     ///< the mode's picture, in pixels
    uint16_t visibleHeight = 0;    ///< its rows
    CopiedPages* copied = nullptr;  ///< kPagesCopied: the image drawn into and the screen
    /// @}
};

/// @{
/// Global bank hooks: the banked routines move the video window through them.
/// A banked screen device points them at its driver's SetBank, NextBank and
/// PrevBank.  currentBank is the bank the window shows (0xFFFF unknown); the
/// driver's bank entries keep it, the banked routines read it to call
/// SetBankHook only when the bank changes.
using SetBankProc = void (*)(uint16_t bank);
using StepBankProc = void (*)();
extern SetBankProc SetBankHook;
extern StepBankProc NextBankHook;
extern StepBankProc PrevBankHook;
extern uint16_t currentBank;
inline constexpr uint16_t kUnknownBank = 0xFFFF;
/// @}

/// Takes away and puts back what the library shows over a screen device
/// (the mouse cursor, device/mouse.h) around drawing that reaches the
/// device's memory without its slots, such as FloodFill and ClearDevice:
/// called with `begin` true before such drawing on `device` and false
/// after it.  Null while nothing is shown; see DeviceDrawingBracket.
using OverlayBracketProc = void (*)(Device& device, bool begin);
/// The bracket the mouse cursor sets while it is shown; null otherwise.
extern OverlayBracketProc OverlayBracketHook;

/// Runs OverlayBracketHook around a scope that draws on `device` without
/// its slots.
class DeviceDrawingBracket {
public:
    /// Takes the overlay off `device`.
    explicit DeviceDrawingBracket(Device& device) : device_(device), hook_(OverlayBracketHook) {
        if (hook_) hook_(device_, true);
    }
    /// Puts it back.
    ~DeviceDrawingBracket() {
        if (hook_) hook_(device_, false);
    }
    DeviceDrawingBracket(const DeviceDrawingBracket&) = delete;             ///< not copied
    DeviceDrawingBracket& operator=(const DeviceDrawingBracket&) = delete;  ///< not assigned

private:
    Device& device_;
    OverlayBracketProc hook_;
};

/// @{
/// Screen device of width x height with a depth code (15, 16, 24, 32 or one
/// of the ScreenDepth codes; 8 and all others are refused) on the active
/// driver.  A record still open from an earlier creation is closed first.
/// Saves the text screen; a refusal after that discards it again.
bool CreateScreenDevice(Device& device, uint32_t width, uint32_t height, uint32_t depthCode,
                        uint32_t flags);
/// Leaves the mode and restores the text screen; nothing for a closed record.
void DestroyScreenDevice(Device& device);
/// The screen device last created and not yet destroyed; null when none is
/// open.  What SaveScreen saves without a device named.
Device* ActiveScreenDevice();
/// @}

/// @{
/// Image device drawing into `image`, which it locks; the image must outlive
/// the device.  Refused for a free image, a depth other than 8, 15, 16, 24, 32
/// or an image already locked by 15 devices.
bool CreateImageDevice(Device& device, Image& image);
/// Unlocks the image once the last device on it is gone; nothing for a
/// record that holds no image device.
void DestroyImageDevice(Device& device);
/// @}

/// Destroys either kind (by `kind`); nothing for an empty record.
void DestroyDevice(Device& device);

/// Stores the viewport as given (no order or range check); the primitives
/// clip against it intersected with the device.
void SetViewport(Device& device, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

/// Zeros the device's drawing memory from line lineOffset on (an image
/// device: its own rows, from baseOffset), or runs the accelerated clear.
void ClearDevice(Device& device);

/// Draws `image` with its top-left corner at (x, y) relative to the viewport:
/// through PutImageDirect when depths match, the image has no alpha and the
/// mode asks for neither add nor subtract, else through PutImageConverted.
/// Nothing for an invalid image.
void PutImage(int32_t x, int32_t y, const Image& image, uint32_t mode, Device& device);

/// True for a device on linear memory (an image, a linear frame buffer).
inline bool IsLinear(const Device& device) { return (device.flags & kDeviceLinear) != 0; }

}  // namespace orbex
