// The graphics core: what the rest of the library shares.
//
// - FatalTextDevice: the text device through which any part of the system
//   ends the program with a message.  Its flush (at the end of every write
//   statement, or when its 128-character buffer fills) sets text mode 3,
//   prints "Orbex -- application error", the buffered text and
//   "Quitting...", and halts with exit code 0.
// - GraphicDataBuffer: one 128 KiB scratch block for image operations (no
//   lock: only one such operation runs at a time).
// - SystemFont: the built-in font every device starts with.
// - The saved text screen that a screen device restores when it closes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/graphic_data_buffer.h"
#include "memory/memory.h"
#include "text/font.h"

namespace orbex {

// ---------------------------------------------------------------------------
// Fatal-exit text device: a text file of the runtime's kind with its own
// driver routines (open, flush at the end of a statement, flush when the
// buffer is full, close).
// ---------------------------------------------------------------------------
enum class TextFileMode : uint16_t { Closed = 0xD7B0, Input = 0xD7B1, Output = 0xD7B2 };

struct TextDevice;
// A driver routine returns the runtime's I/O error number (0 = success).
using TextDeviceRoutine = int (*)(TextDevice& device);

struct TextDevice {
    static constexpr uint16_t kBufferSize = 128;

    TextFileMode mode = TextFileMode::Closed;
    uint16_t bufferSize = 0;
    uint16_t count = 0;               // characters buffered
    char* buffer = nullptr;
    TextDeviceRoutine openHook = nullptr;
    TextDeviceRoutine inOutHook = nullptr;  // runs when the buffer is full
    TextDeviceRoutine flushHook = nullptr;  // runs at the end of every write statement
    TextDeviceRoutine closeHook = nullptr;
    std::string name;                 // empty for the fatal device
    std::array<char, kBufferSize> ownBuffer{};
};

extern TextDevice FatalTextDevice;

// Opens the fatal device in `mode`; returns the I/O error number: 5 (access
// denied) for anything but output.
int OpenFatalTextDevice(TextFileMode mode);

// A write statement to the fatal device: the pieces are appended to the
// buffer (a full buffer flushes at once) and the statement ends when the
// object goes out of scope, which flushes.  The flush ends the program, so
// on an open device neither the statement's end nor a full buffer returns:
//
//     FatalStatement() << "Image " << index << " is missing" << EndLine;
class FatalStatement {
public:
    FatalStatement() = default;
    FatalStatement(const FatalStatement&) = delete;
    FatalStatement& operator=(const FatalStatement&) = delete;
    ~FatalStatement();

    FatalStatement& operator<<(std::string_view text);
    FatalStatement& operator<<(int32_t value);
    FatalStatement& operator<<(FatalStatement& (*manipulator)(FatalStatement&)) {
        return manipulator(*this);
    }
};
// Carriage return and line feed, as Writeln ends a line.
FatalStatement& EndLine(FatalStatement& statement);

// One statement of `text`; FatalWriteLine ends it with a line end.
void FatalWrite(std::string_view text);
void FatalWriteLine(std::string_view text);

// ---------------------------------------------------------------------------
// Shared blocks.
// ---------------------------------------------------------------------------
extern HugeAddress GraphicDataBuffer;

// SystemFont is declared with the fonts (text/font.h).
inline constexpr uint32_t kSystemFontDataSize = 3712;
extern const std::array<uint8_t, kSystemFontDataSize> SystemFontData;

// ---------------------------------------------------------------------------
// Text screen, saved while a screen device is open.
// ---------------------------------------------------------------------------
struct TextScreenState {
    uint8_t saved = 0;
    uint8_t cursorColumn = 0;
    uint8_t cursorRow = 0;
    uint8_t videoMode = 0;
    uint8_t charHeight = 0;   // scan lines per character (8: 43/50-line screen)
    uint16_t pageSize = 0;    // bytes of the text page (BIOS data area 0040:004C)
    Selector contents = 0;    // block with the page contents
};
extern TextScreenState SavedTextScreen;

// Saves the cursor, mode, character height and page once; nothing when a
// state is saved already.
void SaveTextScreen();
// Restores and frees the saved state; nothing when none is saved.
void RestoreTextScreen();
// Frees the saved contents without restoring; nothing when none is saved.
void DiscardTextScreen();
// The mode to return to when a screen device closes: the saved mode, or
// text mode 3 when nothing is saved.
uint8_t SavedVideoMode();

// Interrupt 10h with the given registers (the rest 0); returns them as the
// BIOS left them.
machine::RealModeRegisters VideoBios(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0,
                                     uint32_t edx = 0);
// Sets a video BIOS mode (function 00h).
void SetBiosVideoMode(uint8_t mode);
inline constexpr uint8_t kTextMode = 3;  // 80 x 25 colour text

// ---------------------------------------------------------------------------
// Helpers.
// ---------------------------------------------------------------------------
inline void SwapLong(uint32_t& a, uint32_t& b) { uint32_t t = a; a = b; b = t; }
inline void SwapWord(uint16_t& a, uint16_t& b) { uint16_t t = a; a = b; b = t; }
// Reverses the four bytes in place (big-endian file fields).
inline void ByteSwap32(uint32_t& value) {
    value = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
std::string IntToText(int32_t value);
inline bool TestBit(uint32_t value, unsigned bit) { return ((value >> (bit & 31)) & 1u) != 0; }

}  // namespace orbex
