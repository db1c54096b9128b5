// The virtual VBE card: its profiles, mode lists, the information blocks it
// hands out and the state the BIOS keeps while a mode is set.
//
// The card is small data (a profile row and a mode list) plus the state of
// the current mode.  The BIOS (video_bios.cpp) owns the state and calls the
// handlers below for the 4Fxxh functions; the block builders are pure so that
// they can be checked byte for byte.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>

#include "machine/internal.h"

namespace orbex::machine::detail::video {

static_assert(std::endian::native == std::endian::little,
              "BIOS blocks are copied as little-endian records");

// --- Where things live in conventional memory ---------------------------------
inline constexpr uint32_t kWindowALinear = 0xA0000;
inline constexpr uint32_t kWindowBLinear = 0xB0000;
inline constexpr uint32_t kTextLinear = 0xB8000;
inline constexpr uint32_t kTextBytes = 0x8000;
inline constexpr uint32_t kBiosDataLinear = 0x400;
inline constexpr uint32_t kWindowBytes = 64 * 1024;

// The card's ROM at C000h: option-ROM header, a window-function stub (never
// executed, only its address is reported), the strings and, for the cards
// that keep it there, the mode list.
inline constexpr uint16_t kRomSegment = 0xC000;
inline constexpr uint16_t kRomWindowFunction = 0x0040;
inline constexpr uint16_t kRomStrings = 0x0100;
inline constexpr uint16_t kRomModeList = 0x0200;
inline constexpr uint32_t kRomBytes = 0x0400;

// VGA modes the BIOS sets through function 00h (and 4F02h with BX < 100h).
inline constexpr uint16_t kTextMode = 0x03;
inline constexpr uint16_t kVgaGraphicsMode = 0x13;

// --- Mode list ---------------------------------------------------------------
// How a mode's pixels are laid out; every field the mode information block
// reports about colour follows from it.
enum class PixelLayout : uint8_t {
    Indexed8,    // palette indices through the DAC
    Rgb555,      // 15 significant bits, bit 15 reserved
    Rgb565,
    Rgb888,      // bytes blue, green, red
    Rgbx8888,    // blue, green, red, reserved byte (reserved mask 8)
    Rgb0888,     // 32 bits per pixel whose fourth byte the card does not report
};

struct VbeMode {
    uint16_t number;
    uint16_t width, height;
    uint8_t bitsPerPixel;  // as reported: a 5:5:5 mode may say 16
    PixelLayout layout;
};

struct ColourFields {
    uint8_t redSize, redPos, greenSize, greenPos, blueSize, bluePos, reservedSize, reservedPos;
};
ColourFields FieldsOf(PixelLayout layout);
uint32_t BytesPerPixel(uint8_t bitsPerPixel);

// Window A and B as the mode information block reports them.
struct WindowLayout {
    uint8_t attributesA, attributesB;  // bit 0 exists, bit 1 readable, bit 2 writable
    uint16_t segmentA, segmentB;
};

struct CardProfile {
    std::string_view name;
    bool hasVbe;
    uint16_t version;          // BCD
    bool linearFrameBuffer;    // modes offer one (VBE 2.0 only)
    uint16_t granularityKiB;
    WindowLayout windows;
    std::span<const VbeMode> modes;
    std::string_view product;
};

// The row of `name`; unknown names get the default card.
const CardProfile& FindProfile(std::string_view name);
const VbeMode* FindMode(const CardProfile& card, uint16_t number);

// --- Information blocks ----------------------------------------------------------
#pragma pack(push, 1)
struct VbeInfoBlock {
    char signature[4];
    uint16_t version;
    uint32_t oemString;
    uint32_t capabilities;
    uint32_t modeList;
    uint16_t totalMemory;        // 64 KiB units
    uint16_t oemRevision;
    uint32_t vendorName;
    uint32_t productName;
    uint32_t productRevision;
    uint8_t reserved[222];
    uint8_t oemData[256];
};

struct ModeInfoBlock {
    uint16_t attributes;
    uint8_t windowAAttributes, windowBAttributes;
    uint16_t granularity, windowSize;
    uint16_t windowASegment, windowBSegment;
    uint32_t windowFunction;
    uint16_t bytesPerLine;
    uint16_t xResolution, yResolution;
    uint8_t charWidth, charHeight;
    uint8_t planes, bitsPerPixel, banks, memoryModel, bankSize, imagePages;
    uint8_t reserved1;
    uint8_t redMaskSize, redPosition, greenMaskSize, greenPosition;
    uint8_t blueMaskSize, bluePosition, reservedMaskSize, reservedPosition;
    uint8_t directColourInfo;
    uint32_t physicalBase;
    uint32_t offScreenOffset;
    uint16_t offScreenSize;
    uint8_t reserved2[206];
};
#pragma pack(pop)
// The same offsets are checked on the library's side (video/vbe.h), which
// declares these blocks with the same field names.
static_assert(sizeof(VbeInfoBlock) == 512);
static_assert(offsetof(VbeInfoBlock, modeList) == 14 && offsetof(VbeInfoBlock, totalMemory) == 18);
static_assert(offsetof(VbeInfoBlock, productRevision) == 30 && offsetof(VbeInfoBlock, oemData) == 256);
static_assert(sizeof(ModeInfoBlock) == 256);
static_assert(offsetof(ModeInfoBlock, bytesPerLine) == 16 && offsetof(ModeInfoBlock, bitsPerPixel) == 25);
static_assert(offsetof(ModeInfoBlock, redMaskSize) == 31 && offsetof(ModeInfoBlock, greenMaskSize) == 33);
static_assert(offsetof(ModeInfoBlock, physicalBase) == 40 && offsetof(ModeInfoBlock, offScreenSize) == 48);

// Mode attribute bits.
inline constexpr uint16_t kModeSupported = 1u << 0;
inline constexpr uint16_t kModeOptionalInfo = 1u << 1;
inline constexpr uint16_t kModeColour = 1u << 3;
inline constexpr uint16_t kModeGraphics = 1u << 4;
inline constexpr uint16_t kModeLinear = 1u << 7;

// Real-mode far pointer as stored in the blocks: offset in the low word.
constexpr uint32_t FarPointer(uint16_t segment, uint16_t offset) {
    return uint32_t{segment} << 16 | offset;
}

ModeInfoBlock BuildModeInfo(const CardProfile& card, const VbeMode& mode, uint32_t memoryBytes);

// Fills the block at real-mode address es:di.  `askedForVbe2` is a caller's
// "VBE2" preset: a 2.0 card then fills the whole 512 bytes and keeps its
// strings and mode list in the block's OEM area; otherwise they are in ROM and
// only the first 256 bytes are written (the size of a 1.x block).
void BuildControllerInfo(const CardProfile& card, uint32_t memoryBytes, bool askedForVbe2,
                         uint16_t es, uint16_t di, uint8_t* block);

// Writes the ROM at C000h: header, window-function stub, strings, mode list.
void WriteRom(const CardProfile& card, uint8_t* rom);

// --- Card state -----------------------------------------------------------------
struct CardState {
    const CardProfile* card = nullptr;
    uint16_t mode = kTextMode;        // VGA mode or VBE number without flag bits
    const VbeMode* vbeMode = nullptr;  // null in VGA modes
    bool linear = false;
    uint32_t bytesPerLine = 0;
    uint32_t startX = 0, startY = 0;
    // What the last retrace latched: the picture the displays show.
    uint32_t shownStartX = 0, shownStartY = 0, shownBytesPerLine = 0;
    uint32_t windowOffset[2] = {0, 0};  // bytes into video memory
    std::array<uint8_t, 768> dac{};     // 256 x (r, g, b), 6 bits each
    uint64_t generation = 0;
};

// Guards the state against the host thread, which reads it to draw.
std::mutex& StateMutex();
CardState& State();

// 4Fxxh.  Each runs on the program's thread and returns AX.
uint16_t VbeSetMode(uint16_t bx);
uint16_t VbeWindow(RealModeRegisters& regs);
uint16_t VbeLineLength(RealModeRegisters& regs);
uint16_t VbeDisplayStart(RealModeRegisters& regs);

// The retrace's latch: the start and line length become the picture.
void LatchDisplayStart();
// CurrentVideoState with the latched start and line length.
VideoState ShownVideoState();
// Under StateMutex(): a mode set shows its own first picture at once.
void ShowAtOnce(CardState& state);

// Shared with the VGA side of the BIOS.
void UnmapWindows();
// Every mode set reloads the default palette, as a VGA BIOS does.  Under StateMutex().
void ResetDac(CardState& state);
// The 256 DAC entries after a mode set: the VGA default palette, 6 bits per primary.
const uint8_t* DefaultDac();

}  // namespace orbex::machine::detail::video
