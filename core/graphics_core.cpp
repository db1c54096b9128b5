/*
 * Holds the state shared by the graphics core and works on the text screen through the video BIOS.
 * Text for the fatal device gathers in its buffer until a statement ends or the buffer fills;
 * either event runs the flush hook, which prints it and halts. The text screen is saved once, then
 * either restored or discarded, and both of these clear the saved flag so that a later save takes
 * a fresh state.
 */
#include "core/graphics_core.h"

#include <cstring>

namespace orbex {

TextDevice FatalTextDevice;
HugeAddress GraphicDataBuffer;
Font SystemFont{};
TextScreenState SavedTextScreen;

machine::RealModeRegisters VideoBios(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx) {
    machine::RealModeRegisters regs{};
    regs.eax = eax;
    regs.ebx = ebx;
    regs.ecx = ecx;
    regs.edx = edx;
    machine::SimulateRealModeInterrupt(0x10, regs);
    return regs;
}

// The 8-bit mode lands in AL and leaves AH at 0, the BIOS function that sets a mode.
void SetBiosVideoMode(uint8_t mode) { VideoBios(mode); }

// ---------------------------------------------------------------------------
// Fatal-exit text device.
// ---------------------------------------------------------------------------
namespace {

constexpr int kIoAccessDenied = 5;

// Prints the buffered text between the two fixed lines, in text mode, and
// ends the program.  The saved text screen is not restored.
int FlushFatalText(TextDevice& device) {
    std::string text(device.buffer, device.count);
    device.count = 0;
    SetBiosVideoMode(kTextMode);
    machine::ConsoleWrite("Orbex -- application error\r\n");
    machine::ConsoleWrite(text);
    machine::ConsoleWrite("Quitting...\r\n");
    machine::Halt(0);
}

int CloseFatalText(TextDevice&) { return 0; }

// Runs with the requested mode already in the device. A refused mode returns before the hooks are
// set, so they are filled in only for output.
int OpenFatalText(TextDevice& device) {
    if (device.mode != TextFileMode::Output) return kIoAccessDenied;
    device.inOutHook = FlushFatalText;
    device.flushHook = FlushFatalText;
    device.closeHook = CloseFatalText;
    return 0;
}

bool FatalDeviceOpen() { return FatalTextDevice.mode == TextFileMode::Output; }

// Appends to the buffer; a full buffer runs the in-out hook at once.
void FatalAppend(std::string_view text) {
    // On a closed device the text is dropped silently. On an open one, a text of 130 characters
    // prints its first 128 and halts, so the last two never appear.
    TextDevice& device = FatalTextDevice;
    if (!FatalDeviceOpen()) return;
    for (char c : text) {
        device.buffer[device.count++] = c;
        if (device.count == device.bufferSize) device.inOutHook(device);
    }
}

void FatalEndStatement() {
    if (FatalDeviceOpen()) FatalTextDevice.flushHook(FatalTextDevice);
}

}  // namespace

int OpenFatalTextDevice(TextFileMode mode) {
    TextDevice& device = FatalTextDevice;
    // Closed while the fields are being filled; the requested mode must be in place before the
    // open hook, which tests it. If the hook refuses, the device goes back to Closed and later
    // writes do nothing.
    device.mode = TextFileMode::Closed;
    device.bufferSize = TextDevice::kBufferSize;
    device.count = 0;
    device.buffer = device.ownBuffer.data();
    device.openHook = OpenFatalText;
    device.name.clear();
    device.mode = mode;
    int error = device.openHook(device);
    if (error != 0) device.mode = TextFileMode::Closed;
    return error;
}

// The destructor marks the end of the statement, so a temporary flushes at its semicolon, after
// the last piece has been appended.
FatalStatement::~FatalStatement() { FatalEndStatement(); }

FatalStatement& FatalStatement::operator<<(std::string_view text) {
    FatalAppend(text);
    return *this;
}

FatalStatement& FatalStatement::operator<<(int32_t value) {
    FatalAppend(IntToText(value));
    return *this;
}

FatalStatement& EndLine(FatalStatement& statement) { return statement << "\r\n"; }

void FatalWrite(std::string_view text) { FatalStatement() << text; }

void FatalWriteLine(std::string_view text) { FatalStatement() << text << EndLine; }

// ---------------------------------------------------------------------------
// Text screen.
// ---------------------------------------------------------------------------
namespace {

constexpr uint32_t kBiosPageSize = 0x4C;  // 0040:004C, bytes of the text page

uint16_t BiosPageSize() {
    uint16_t size;
    std::memcpy(&size, HostPointer({kBiosPageSize, machine::BiosDataSelector()}, 2), 2);
    return size;
}

}  // namespace

void SaveTextScreen() {
    TextScreenState& state = SavedTextScreen;
    if (state.saved) return;
    // The cursor comes back with the row in DH and the column in DL: 0x0C05 is row 12, column 5.
    auto cursor = VideoBios(0x0300);                 // BH = 0: page 0
    state.cursorColumn = static_cast<uint8_t>(cursor.edx);
    state.cursorRow = static_cast<uint8_t>(cursor.edx >> 8);
    state.videoMode = static_cast<uint8_t>(VideoBios(0x0F00).eax);
    state.charHeight = static_cast<uint8_t>(VideoBios(0x1130).ecx);  // BH = 0
    state.pageSize = BiosPageSize();
    state.contents = 0;
    if (state.pageSize != 0) {
        AllocBlock(state.contents, state.pageSize);
        // Without a block the page is not kept, but the state still counts as saved, so cursor and
        // mode can be restored.
        if (state.contents != 0) {
            MoveBlock({0, machine::TextScreenSelector()}, {0, state.contents}, state.pageSize);
        }
    }
    state.saved = 1;
}

void RestoreTextScreen() {
    TextScreenState& state = SavedTextScreen;
    if (!state.saved) return;
    // The mode set comes first because it clears the screen and resets font and cursor. The 8-line
    // font follows, then the cursor, then the page contents.
    SetBiosVideoMode(state.videoMode);
    constexpr uint8_t kEightLineCharacters = 8;
    if (state.charHeight == kEightLineCharacters) VideoBios(0x1112);  // BL = 0: 8 x 8 ROM font
    VideoBios(0x0200, 0, 0, uint32_t{state.cursorRow} << 8 | state.cursorColumn);
    if (state.contents != 0) {
        MoveBlock({0, state.contents}, {0, machine::TextScreenSelector()}, state.pageSize);
    }
    DiscardTextScreen();
}

void DiscardTextScreen() {
    TextScreenState& state = SavedTextScreen;
    if (!state.saved) return;
    FreeBlock(state.contents);
    state.saved = 0;
}

// The flag is tested because videoMode keeps its old value after the state is discarded.
uint8_t SavedVideoMode() { return SavedTextScreen.saved ? SavedTextScreen.videoMode : kTextMode; }

std::string IntToText(int32_t value) { return std::to_string(value); }

}  // namespace orbex
