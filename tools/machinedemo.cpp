// machinedemo: the virtual PC on its own, driven the way a DOS program drives
// real hardware.  It finds a 640x480 mode of 16 (or 15) bits through the VBE
// BIOS, draws colour bars in the top half through the banked video window
// (switching banks as it goes) and a gradient in the bottom half through the
// linear frame buffer, waits a few seconds for a key, and returns to text
// mode.  Settings come from the ORBEX_* environment variables.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/png_writer.h"
#include "machine/machine.h"

namespace {

using namespace orbex::machine;

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kWaitTicks = 91;  // about five seconds of 18.2 Hz BIOS ticks

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return uint32_t(Word(p)) | uint32_t(Word(p + 2)) << 16; }

uint16_t Int10(RealModeRegisters& r) {
    SimulateRealModeInterrupt(0x10, r);
    return uint16_t(r.eax);
}

void Say(const std::string& line) { ConsoleWrite(line + "\r\n"); }

std::string Hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do s.insert(s.begin(), digits[v & 15]);
    while (v >>= 4);
    return s + "h";
}

// What the demo needs to know about the mode it picked.
struct Mode {
    uint16_t number = 0;
    uint16_t version = 0;
    uint32_t memoryBytes = 0;
    uint8_t greenBits = 0;
    uint32_t bytesPerLine = 0;
    uint32_t granularity = 0;     // bytes
    uint8_t writeWindow = 0;      // 0 = A, 1 = B
    uint16_t writeSegment = 0;
    uint32_t physicalBase = 0;    // 0: no linear frame buffer
};

// Asks the BIOS for its mode list and takes the first 640x480 mode with
// 16 bits (green mask 6), else one with 15.
bool FindMode(Mode& mode) {
    DosBlock dos = AllocDosMemory(512);
    if (!dos.segment) return false;
    uint8_t* block = LinearToHost(uint32_t{dos.segment} * 16, 512);
    std::memcpy(block, "VBE2", 4);
    RealModeRegisters r{};
    r.eax = 0x4F00;
    r.es = dos.segment;
    if (Int10(r) != kVbeOk || std::memcmp(block, "VESA", 4) != 0) return FreeDosMemory(dos.selector), false;
    mode.version = Word(block + 4);
    mode.memoryBytes = uint32_t{Word(block + 18)} << 16;
    uint32_t list = Dword(block + 14);
    // The list may live in this very block: copy it before reusing the block.
    std::vector<uint16_t> numbers;
    for (uint32_t at = (list >> 16) * 16 + (list & 0xFFFF);; at += 2) {
        uint16_t n = Word(LinearToHost(at, 2));
        if (n == 0xFFFF || numbers.size() == 512) break;
        numbers.push_back(n);
    }
    bool found = false;
    for (uint16_t n : numbers) {
        std::memset(block, 0, 256);
        r = {};
        r.eax = 0x4F01;
        r.ecx = n;
        r.es = dos.segment;
        if (Int10(r) != kVbeOk) continue;
        if (Word(block + 18) != kWidth || Word(block + 20) != kHeight) continue;
        if (block[25] != 15 && block[25] != 16) continue;
        uint8_t green = block[33];
        if (found && !(green == 6 && mode.greenBits != 6)) continue;
        found = true;
        mode.number = n;
        mode.greenBits = green;
        mode.bytesPerLine = Word(block + 16);
        mode.granularity = uint32_t{Word(block + 4)} * 1024;
        bool aWritable = block[2] & 4;
        mode.writeWindow = aWritable ? 0 : 1;
        mode.writeSegment = aWritable ? Word(block + 8) : Word(block + 10);
        bool linear = (Word(block) & 0x80) && mode.version >= 0x0200;
        mode.physicalBase = linear ? Dword(block + 40) : 0;
    }
    FreeDosMemory(dos.selector);
    return found;
}

uint16_t Pack(const Mode& mode, uint32_t r8, uint32_t g8, uint32_t b8) {
    if (mode.greenBits == 6) return uint16_t((r8 >> 3) << 11 | (g8 >> 2) << 5 | b8 >> 3);
    return uint16_t((r8 >> 3) << 10 | (g8 >> 3) << 5 | b8 >> 3);
}

// Top half: eight colour bars darkening downwards.  Bottom half: red across,
// blue down, with a grid.  A white frame marks the screen's edges.
uint16_t Picture(const Mode& mode, uint32_t x, uint32_t y) {
    if (x == 0 || y == 0 || x == kWidth - 1 || y == kHeight - 1) return Pack(mode, 255, 255, 255);
    if (y < kHeight / 2) {
        uint32_t bar = x * 8 / kWidth, level = 255 - y * 200 / (kHeight / 2);
        return Pack(mode, bar & 4 ? level : 0, bar & 2 ? level : 0, bar & 1 ? level : 0);
    }
    if (x % 40 == 0 || y % 40 == 0) return Pack(mode, 255, 255, 255);
    uint32_t v = y - kHeight / 2;
    return Pack(mode, x * 255 / kWidth, 128, v * 255 / (kHeight / 2));
}

bool SetWindow(const Mode& mode, uint32_t bank) {
    RealModeRegisters r{};
    r.eax = 0x4F05;
    r.ebx = mode.writeWindow;
    r.edx = bank * (0x10000 / mode.granularity);
    return Int10(r) == kVbeOk;
}

void DrawBanked(const Mode& mode, uint32_t firstRow, uint32_t rows) {
    Selector window = SegmentToDescriptor(mode.writeSegment);
    uint32_t bank = ~0u;
    for (uint32_t y = firstRow; y < firstRow + rows; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t offset = y * mode.bytesPerLine + x * 2;
            if (offset >> 16 != bank && !SetWindow(mode, bank = offset >> 16)) return;
            uint16_t c = Picture(mode, x, y);
            uint8_t* p = Resolve(window, offset & 0xFFFF, 2);
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
        }
}

void DrawLinear(const Mode& mode, uint32_t firstRow, uint32_t rows) {
    uint32_t linear = MapPhysical(mode.physicalBase, mode.memoryBytes);
    Selector selector = AllocateDescriptors(1);
    Descriptor d{};
    if (!linear || !selector || !GetDescriptor(selector, d)) return;
    d.SetBase(linear);
    d.SetLimitField((mode.memoryBytes - 1) >> 12, true);
    SetDescriptor(selector, d);
    for (uint32_t y = firstRow; y < firstRow + rows; ++y) {
        uint8_t* row = Resolve(selector, y * mode.bytesPerLine, kWidth * 2);
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint16_t c = Picture(mode, x, y);
            row[x * 2] = uint8_t(c);
            row[x * 2 + 1] = uint8_t(c >> 8);
        }
    }
    FreeDescriptor(selector);
}

uint32_t BiosTicks() { return Dword(Resolve(BiosDataSelector(), 0x6C, 4)); }

void WaitForKey() {
    uint32_t start = BiosTicks();
    while (!KeyPressed())
        if (BiosTicks() - start > kWaitTicks) return;
    if (ReadKey() == 0) ReadKey();  // an extended key comes as 0 and its scan code
}

}  // namespace

int main() {
    Boot(Config::FromEnvironment());
    // ORBEX_SCREENSHOT goes through the library's PNG writer, which the
    // library's start-up installs; this program never starts the library.
    orbex::InstallScreenshotEncoder();
    Say("Orbex machine demo");
    Say("Card profile: " + CurrentConfig().card + ", display: " + CurrentConfig().display);
    Mode mode;
    if (!FindMode(mode)) {
        Say("No VBE BIOS with a 640x480 mode of 15 or 16 bits found.");
        Halt(0);
    }
    Say("VBE " + std::to_string(mode.version >> 8) + "." + std::to_string(mode.version & 0xFF) +
        ", " + std::to_string(mode.memoryBytes >> 10) + " KiB; mode " + Hex(mode.number) + " (" +
        std::to_string(mode.greenBits == 6 ? 16 : 15) + " bits, " +
        (mode.physicalBase ? "linear frame buffer at " + Hex(mode.physicalBase) : std::string("banked only")) +
        ")");
    RealModeRegisters r{};
    r.eax = 0x4F02;
    r.ebx = mode.number | (mode.physicalBase ? 0x4000 : 0);
    if (Int10(r) != kVbeOk) {
        Say("The BIOS refused the mode.");
        Halt(0);
    }
    DrawBanked(mode, 0, kHeight / 2);
    if (mode.physicalBase)
        DrawLinear(mode, kHeight / 2, kHeight / 2);
    else
        DrawBanked(mode, kHeight / 2, kHeight / 2);
    WaitForKey();
    r = {};
    r.eax = 0x0003;
    Int10(r);
    Say("Back in text mode.");
    Halt(0);
}
