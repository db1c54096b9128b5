// The VBE driver: talks to the VESA BIOS Extension (1.2 or later) of the
// card through interrupt 10h, lists the usable modes, sets a mode with
// linear frame buffer access where VBE 2.0 offers it and banked window
// access otherwise, and moves the window and the display start.
//
// What the BIOS reports is outside input: a mode it describes with 0 bytes
// per line or 0 lines, a window granularity outside 1..64 KiB or no usable
// window is refused rather than set up half-way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/machine.h"
#include "video/driver.h"

namespace orbex {

inline constexpr uint16_t kVbeVersion12 = 0x0102;
inline constexpr uint16_t kVbeVersion20 = 0x0200;
inline constexpr uint16_t kVbeLinearModeBit = 0x4000;  // 4F02h: BX bit 14
inline constexpr uint16_t kVbeModeListEnd = 0xFFFF;
inline constexpr int kVbeMaxModes = 512;

#pragma pack(push, 1)
// Function 4F00h: controller information.
struct VbeInfoBlock {
    char signature[4];        // "VESA" on return; "VBE2" asks a 2.0 BIOS for all 512 bytes
    uint16_t version;         // BCD: 0x0102, 0x0200
    uint32_t oemString;       // real-mode far pointers: offset in the low word
    uint32_t capabilities;
    uint32_t modeList;        // 16-bit mode numbers ended by 0xFFFF
    uint16_t totalMemory;     // in 64 KiB units
    uint16_t oemRevision;
    uint32_t vendorName;
    uint32_t productName;
    uint32_t productRevision;
    uint8_t reserved[222];
    uint8_t oemData[256];     // 2.0: strings and the mode list may live here
};

// Function 4F01h: mode information.
struct ModeInfoBlock {
    uint16_t attributes;      // bit 0 supported, 4 graphics, 7 linear frame buffer
    uint8_t windowAAttributes;  // bit 0 exists, 1 readable, 2 writable
    uint8_t windowBAttributes;
    uint16_t granularity;     // KiB
    uint16_t windowSize;      // KiB
    uint16_t windowASegment;
    uint16_t windowBSegment;
    uint32_t windowFunction;
    uint16_t bytesPerLine;
    uint16_t xResolution;
    uint16_t yResolution;
    uint8_t charWidth;
    uint8_t charHeight;
    uint8_t planes;
    uint8_t bitsPerPixel;
    uint8_t banks;
    uint8_t memoryModel;      // 0 text, 3 planar, 4 packed pixel, 6 direct colour
    uint8_t bankSize;
    uint8_t imagePages;
    uint8_t reserved1;
    uint8_t redMaskSize, redPosition;
    uint8_t greenMaskSize, greenPosition;
    uint8_t blueMaskSize, bluePosition;
    uint8_t reservedMaskSize, reservedPosition;
    uint8_t directColourInfo;
    uint32_t physicalBase;    // 2.0: the linear frame buffer
    uint32_t offScreenOffset;
    uint16_t offScreenSize;
    uint8_t reserved2[206];
};
#pragma pack(pop)
// The same offsets are checked on the machine's side (machine/video_card.h), which
// declares these blocks with the same field names.
static_assert(sizeof(VbeInfoBlock) == 512);
static_assert(offsetof(VbeInfoBlock, modeList) == 14 && offsetof(VbeInfoBlock, totalMemory) == 18);
static_assert(offsetof(VbeInfoBlock, productRevision) == 30 && offsetof(VbeInfoBlock, oemData) == 256);
static_assert(sizeof(ModeInfoBlock) == 256);
static_assert(offsetof(ModeInfoBlock, bytesPerLine) == 16 && offsetof(ModeInfoBlock, bitsPerPixel) == 25);
static_assert(offsetof(ModeInfoBlock, redMaskSize) == 31 && offsetof(ModeInfoBlock, greenMaskSize) == 33);
static_assert(offsetof(ModeInfoBlock, physicalBase) == 40 && offsetof(ModeInfoBlock, offScreenSize) == 48);

// Window attribute bits.
inline constexpr uint8_t kWindowExists = 1u << 0;
inline constexpr uint8_t kWindowReadable = 1u << 1;
inline constexpr uint8_t kWindowWritable = 1u << 2;

// Mode attribute bits.
inline constexpr uint16_t kModeSupported = 1u << 0;
inline constexpr uint16_t kModeGraphics = 1u << 4;
inline constexpr uint16_t kModeLinear = 1u << 7;

// The driver's state: one set for the program.
struct VbeState {
    VbeInfoBlock info{};      // as Detect read it
    uint16_t infoSegment = 0; // DOS segment the BIOS filled the info block at
    ModeInfoBlock mode{};     // the last mode queried
    Device* currentDevice = nullptr;  // of the last SetMode, until its CloseMode
    uint8_t granularityShift = 0;     // bank << shift = window position
    bool setWindowB = false;  // once set, every bank switch also moves window B
};
extern VbeState Vbe;

extern Driver VbeDriver;

// Real-mode calls through a conventional-memory buffer.  The caller's block
// goes to the BIOS (a preset signature reaches it) and comes back; true when
// AX = 004Fh.  `segment` receives the buffer's segment.
bool GetVbeInfo(VbeInfoBlock& block, uint16_t* segment = nullptr);
bool GetModeInfo(uint16_t mode, ModeInfoBlock& block);
// Function 4F02h, with bit 14 when linear access is asked.
bool SetVbeMode(uint16_t mode, bool linear);

// The mode list a mode belongs in by its bits per pixel and masks, or
// kNoModeList for a mode the library cannot draw.
inline constexpr int kNoModeList = -1;
int VbeModeListFor(const ModeInfoBlock& info);

// The entries of VbeDriver.
uint16_t VbeDetect();
void VbeBuildModeTable(ModeTable& table);
uint16_t VbeSetMode(uint32_t mode, Device* device, uint32_t flags);
void VbeCloseMode(Device* device);
void VbeSetBank(uint16_t bank);
void VbeNextBank();
void VbePrevBank();
void VbeSetDisplayStart(uint16_t x, uint16_t y);
void VbeSetDisplayStartAtRetrace(uint16_t x, uint16_t y);
uint16_t VbeSetLineLength(uint16_t pixels);

// The record with its initial values and the state cleared, for a new
// machine (the unit's start step does this before it registers).
void ResetVbeDriver();

}  // namespace orbex
