// The video BIOS and the VBE card as a program sees them through interrupt
// 10h, the BIOS data area, the video window and the card's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/render.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::testing {
namespace {

using machine::RealModeRegisters;
using VideoBios = MachineTest;

// Makes interrupt 10h calls with chosen registers and compares the answers with buffers in
// conventional memory, the BIOS data area, the video window and the card's own memory. Int10
// carries the calls and hands back the status in AX with the whole register set. The machine is
// shared state: a mode, bank or cursor position set by one call is what the next call sees, so the
// order of calls inside a test matters. A test that names a card boots it first and only then
// allocates buffers or takes pointers. The last test drops fixed expectations and sends seeded
// random calls instead.
constexpr uint16_t kOk = 0x004F;
// AL = 4Fh means the function is known and AH carries the status, so 0x014F is AH = 1, a plain
// failure. Two further statuses stand as literals below: 0x024F and 0x034F.
constexpr uint16_t kFailed = 0x014F;

struct Call {
    uint16_t ax;
    // The registers as the interrupt left them. They are 32 bits wide, so the tests cut them to
    // the 16 or 8 bits they compare.
    RealModeRegisters regs;
};

// Registers without an argument go in as zero, which makes a call repeatable. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
Call Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0, uint16_t es = 0,
           uint32_t edi = 0) {
    RealModeRegisters r{};
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    r.es = es;
    r.edi = edi;
    EXPECT_TRUE(machine::SimulateRealModeInterrupt(0x10, r));
    return {uint16_t(r.eax), r};
}

// Offsets count from linear address 0x400, where the BIOS data area begins.
uint8_t Bda8(uint32_t offset) { return *machine::LinearToHost(0x400 + offset, 1); }
uint16_t Bda16(uint32_t offset) {
    const uint8_t* p = machine::LinearToHost(0x400 + offset, 2);
    return uint16_t(p[0] | p[1] << 8);
}
// Words are put together byte by byte, low byte first, so fields at odd offsets need no alignment:
// the bytes 21h, 01h give 0x121.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Dword(const uint8_t* p) { return uint32_t(Word(p)) | uint32_t(Word(p + 2)) << 16; }
// Takes a real-mode pointer with the segment in the high half and the offset in the low half:
// 0xC0000010 is C000:0010, linear 0xC0010.
const uint8_t* Far(uint32_t pointer, uint32_t count) {
    return machine::LinearToHost((pointer >> 16) * 16 + (pointer & 0xFFFF), count);
}

// A mode list ends with FFFFh. The limit of 512 entries ends the loop even when a wrong list has
// no such end.
std::vector<uint16_t> ModeList(uint32_t pointer) {
    std::vector<uint16_t> modes;
    for (uint32_t i = 0; i < 512; ++i) {
        uint16_t m = Word(Far(pointer + 2 * i, 2));
        if (m == 0xFFFF) break;
        modes.push_back(m);
    }
    return modes;
}

machine::Config Card(const char* card) {
    machine::Config config = DefaultConfig();
    config.card = card;
    return config;
}

// A conventional-memory buffer for the BIOS to fill, pre-filled with `fill`.
struct DosBuffer {
    // Members are initialised in the order of declaration, so the block must stay above the
    // pointer computed from its segment.
    machine::DosBlock block = machine::AllocDosMemory(512);
    uint8_t* data = machine::LinearToHost(uint32_t{block.segment} * 16, 512);
    // The fill value makes untouched bytes visible: a byte that still holds it after a call was
    // most likely not written.
    explicit DosBuffer(uint8_t fill) { std::memset(data, fill, 512); }
    ~DosBuffer() { machine::FreeDosMemory(block.selector); }
};

// --- 4F00h ------------------------------------------------------------------
struct ControllerCase {
    const char* card;
    // Whether the caller puts \"VBE2\" into the buffer before the call, which is how a program
    // asks for the 2.0 form of the answer.
    bool presetVbe2;
    uint16_t version;
    bool listInBlock;    // mode list and strings in the caller's OEM area
    uint16_t mustList;   // a mode the list holds
    uint16_t mustNotList;
};

// The two vbe2 cases differ only in the caller's signature. Without it the card still reports
// version 2.0, but its list lies in ROM and the answer stops after 256 bytes.
TEST_F(VideoBios, ControllerInfoOfEachProfile) {
    const ControllerCase cases[] = {
        {"vbe2", true, 0x0200, true, 0x121, 0x000},
        {"vbe2", false, 0x0200, false, 0x111, 0x000},
        {"vbe12", true, 0x0102, false, 0x111, 0x121},
        {"split", true, 0x0200, true, 0x110, 0x121},
        {"vbe15", true, 0x0200, true, 0x111, 0x117},
    };
    for (const ControllerCase& c : cases) {
        SCOPED_TRACE(std::string(c.card) + (c.presetVbe2 ? " VBE2" : ""));
        BootMachine(Card(c.card));
        DosBuffer buffer(0xAA);
        // Must come after the buffer's fill and before the call, because the BIOS reads the
        // request from the same block it then overwrites with its answer.
        if (c.presetVbe2) std::memcpy(buffer.data, "VBE2", 4);
        ASSERT_EQ(Int10(0x4F00, 0, 0, 0, buffer.block.segment, 0).ax, kOk);
        const uint8_t* b = buffer.data;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "VESA");
        EXPECT_EQ(Word(b + 4), c.version);
        EXPECT_EQ(Word(b + 18), 64) << "4 MiB in 64 KiB units";
        uint32_t list = Dword(b + 14);
        uint16_t listSegment = uint16_t(list >> 16);
        if (c.listInBlock) {
            EXPECT_EQ(listSegment, buffer.block.segment);
            // The call passes offset 0 in DI, so a pointer's offset is also the position in the
            // buffer; 256 and above is the half behind the fixed fields.
            EXPECT_GE(list & 0xFFFF, 256u);
        } else {
            EXPECT_EQ(listSegment, 0xC000) << "kept in the card's ROM";
            EXPECT_EQ(b[256], 0xAA) << "a 256-byte answer leaves the rest of the buffer alone";
            EXPECT_EQ(b[511], 0xAA);
        }
        std::vector<uint16_t> modes = ModeList(list);
        EXPECT_NE(std::find(modes.begin(), modes.end(), c.mustList), modes.end());
        EXPECT_EQ(std::find(modes.begin(), modes.end(), c.mustNotList), modes.end());
        const char* oem = reinterpret_cast<const char*>(Far(Dword(b + 6), 1));
        EXPECT_GT(std::strlen(oem), 0u);
        // A 1.2 card asked with VBE2 takes the other branch. The buffer was filled with AAh, so
        // the zeros found there were written by the call.
        if (c.presetVbe2 && c.version >= 0x0200) {
            EXPECT_EQ(Word(b + 20), 0x0100) << "OEM software revision";
            for (int field : {22, 26, 30})  // vendor, product, revision
                EXPECT_GT(std::strlen(reinterpret_cast<const char*>(Far(Dword(b + field), 1))), 0u);
        } else {
            EXPECT_EQ(Dword(b + 26), 0u) << "2.0 fields only for a 2.0 card asked with VBE2";
        }
    }
}

TEST_F(VideoBios, NoVbeCardFailsEveryVbeFunction) {
    BootMachine(Card("none"));
    DosBuffer buffer(0);
    EXPECT_NE(Int10(0x4F00, 0, 0, 0, buffer.block.segment, 0).ax, kOk);
    EXPECT_NE(Int10(0x4F01, 0, 0x111, 0, buffer.block.segment, 0).ax, kOk);
    EXPECT_NE(Int10(0x4F02, 0x111).ax, kOk);
    // A refused mode set must leave the machine in the text mode it started in.
    EXPECT_EQ(machine::CurrentVideoState().biosMode, 3);
}

// --- 4F01h ------------------------------------------------------------------
struct ModeCase {
    const char* card;
    uint16_t mode;
    // Bit 7 announces a linear frame buffer: 0x9B and 0x1B differ in just that bit, and the rows
    // with 0x1B are the ones whose physical base is 0.
    uint16_t attributes;
    // Bit 0 says the window exists, bit 1 that it can be read, bit 2 that it can be written: 7 is
    // a window for both, 3 for reading, 5 for writing.
    uint8_t windowA, windowB;
    // Granularity is in KiB, the step in which a window can be placed.
    uint16_t granularity, segmentB;
    uint16_t bytesPerLine, width, height;
    uint8_t bitsPerPixel, memoryModel;
    uint8_t masks[8];  // red, green, blue, reserved: size and position
    uint32_t physicalBase;
};

// The table holds the differences between cards; window size, window A's segment and the plane
// count are the same for every case and are checked as constants.
TEST_F(VideoBios, ModeInfoFieldsAsTheCardReportsThem) {
    const ModeCase cases[] = {
        {"vbe2", 0x111, 0x9B, 7, 0, 64, 0, 1280, 640, 480, 16, 6, {5, 11, 6, 5, 5, 0, 0, 0}, 0xE0000000},
        {"vbe2", 0x121, 0x9B, 7, 0, 64, 0, 2560, 640, 480, 32, 6, {8, 16, 8, 8, 8, 0, 8, 24}, 0xE0000000},
        {"vbe2", 0x101, 0x9B, 7, 0, 64, 0, 640, 640, 480, 8, 4, {0, 0, 0, 0, 0, 0, 0, 0}, 0xE0000000},
        {"vbe12", 0x110, 0x1B, 7, 0, 4, 0, 1280, 640, 480, 15, 6, {5, 10, 5, 5, 5, 0, 1, 15}, 0},
        {"split", 0x112, 0x1B, 3, 5, 64, 0xB000, 1920, 640, 480, 24, 6, {8, 16, 8, 8, 8, 0, 0, 0}, 0},
        // Listed as 16 bits, but 5:5:5: only the green mask says so.
        {"vbe15", 0x111, 0x9B, 7, 0, 64, 0, 1280, 640, 480, 16, 6, {5, 10, 5, 5, 5, 0, 1, 15}, 0xE0000000},
        // 32 bits per pixel without a reported reserved byte.
        {"vbe15", 0x121, 0x9B, 7, 0, 64, 0, 2560, 640, 480, 32, 6, {8, 16, 8, 8, 8, 0, 0, 0}, 0xE0000000},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " mode " + std::to_string(c.mode));
        BootMachine(Card(c.card));
        DosBuffer buffer(0xAA);
        ASSERT_EQ(Int10(0x4F01, 0, c.mode, 0, buffer.block.segment, 0).ax, kOk);
        const uint8_t* b = buffer.data;
        EXPECT_EQ(Word(b + 0), c.attributes);
        EXPECT_EQ(b[2], c.windowA);
        EXPECT_EQ(b[3], c.windowB);
        EXPECT_EQ(Word(b + 4), c.granularity);
        EXPECT_EQ(Word(b + 6), 64);
        EXPECT_EQ(Word(b + 8), 0xA000);
        EXPECT_EQ(Word(b + 10), c.segmentB);
        EXPECT_EQ(Word(b + 16), c.bytesPerLine);
        EXPECT_EQ(Word(b + 18), c.width);
        EXPECT_EQ(Word(b + 20), c.height);
        EXPECT_EQ(b[24], 1) << "planes";
        EXPECT_EQ(b[25], c.bitsPerPixel);
        EXPECT_EQ(b[27], c.memoryModel);
        // Whole pictures that fit in 4 MiB, less one. For 1280 x 480 bytes, 4194304 / 614400 gives
        // 6 and the field 5; for 2560 bytes a line it gives 3 and the field 2.
        EXPECT_EQ(b[29], (4u << 20) / (c.bytesPerLine * c.height) - 1) << "image pages - 1";
        // Size and position alternate from offset 31 to 38, in the order of the table's masks.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(b[31 + i], c.masks[i]) << "mask field " << i;
        EXPECT_EQ(Dword(b + 40), c.physicalBase);
        EXPECT_EQ(b[255], 0) << "the whole 256-byte block is written";
    }
}

TEST_F(VideoBios, ModeInfoOfAnUnknownModeFails) {
    DosBuffer buffer(0);
    EXPECT_EQ(Int10(0x4F01, 0, 0x1FF, 0, buffer.block.segment, 0).ax, kFailed);
}

// --- 4F02h ------------------------------------------------------------------
TEST_F(VideoBios, SetModeRefusesWhatTheCardCannotDo) {
    BootMachine(Card("vbe2"));
    EXPECT_EQ(Int10(0x4F02, 0x1FF).ax, kFailed) << "unknown mode";
    EXPECT_FALSE(machine::CurrentVideoState().graphics);
    BootMachine(Card("vbe12"));
    // 0x4111 is mode 0x111 with bit 14, the request for the linear frame buffer. The same mode
    // without that bit succeeds below, so it is the bit that is refused.
    EXPECT_EQ(Int10(0x4F02, 0x4111).ax, kFailed) << "no linear frame buffer on this card";
    EXPECT_FALSE(machine::CurrentVideoState().graphics);
    EXPECT_EQ(Int10(0x4F02, 0x0111).ax, kOk);
}

// 0xC111 is mode 0x111 with bit 15 (keep memory) and bit 14 (linear). The second mode set carries
// neither bit, so the marker byte goes to zero and the linear state ends.
TEST_F(VideoBios, SetModeClearsVideoMemoryUnlessBit15) {
    uint8_t* vram = machine::detail::VideoMemory();
    vram[100] = 0x5A;
    ASSERT_EQ(Int10(0x4F02, 0xC111).ax, kOk);
    EXPECT_EQ(vram[100], 0x5A);
    machine::VideoState s = machine::CurrentVideoState();
    EXPECT_TRUE(s.graphics);
    EXPECT_TRUE(s.linear);
    // The state holds the bare mode number, without the two request bits.
    EXPECT_EQ(s.biosMode, 0x111);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.bitsPerPixel, 16);
    EXPECT_EQ(s.greenMaskSize, 6);
    EXPECT_EQ(s.bytesPerLine, 1280u);
    ASSERT_EQ(Int10(0x4F02, 0x0110).ax, kOk);
    EXPECT_EQ(vram[100], 0);
    EXPECT_FALSE(machine::CurrentVideoState().linear);
    EXPECT_EQ(uint16_t(Int10(0x4F03).regs.ebx), 0x110);
}

// --- 4F05h: bank switching ----------------------------------------------------
struct BankCase {
    const char* card;
    // 64 divided by the card's granularity in KiB: 64 / 64 = 1 and 64 / 4 = 16. Multiplying by it
    // turns a bank number into the position the card expects.
    uint16_t unitsPerBank;  // 64 KiB in granularity units
};

// Writes through the window are looked up in video memory and the other way round, so both the
// position and the direction of the mapping are checked.
TEST_F(VideoBios, BankSwitchMovesWhatTheWindowShows) {
    for (BankCase c : {BankCase{"vbe2", 1}, BankCase{"vbe12", 16}}) {
        SCOPED_TRACE(c.card);
        BootMachine(Card(c.card));
        ASSERT_EQ(Int10(0x4F02, 0x111).ax, kOk);
        uint8_t* vram = machine::detail::VideoMemory();
        // Bank 3 at 4 KiB granularity is position 48.
        ASSERT_EQ(Int10(0x4F05, 0x0000, 0, 3u * c.unitsPerBank).ax, kOk);
        // The window is resolved again after each bank call, so the test does not depend on an
        // earlier pointer following the switch.
        uint8_t* window = machine::Resolve(machine::VideoWindowSelector(), 0, 0x10000);
        // BH = 1 asks for the position instead of setting it; BL names the window and DX returns
        // the value.
        EXPECT_EQ(uint16_t(Int10(0x4F05, 0x0100).regs.edx), 3u * c.unitsPerBank);
        window[0] = 0x11;
        // The first and last byte of the window together show that the full 64 KiB is mapped to
        // one bank.
        window[0xFFFF] = 0x22;
        EXPECT_EQ(vram[3 * 0x10000], 0x11);
        EXPECT_EQ(vram[4 * 0x10000 - 1], 0x22);
        vram[5 * 0x10000 + 7] = 0x33;
        ASSERT_EQ(Int10(0x4F05, 0x0000, 0, 5u * c.unitsPerBank).ax, kOk);
        window = machine::Resolve(machine::VideoWindowSelector(), 0, 0x10000);
        EXPECT_EQ(window[7], 0x33);
        EXPECT_EQ(machine::LinearToHost(0xA0007, 1)[0], 0x33) << "the conventional view follows";
        // Banks 0 to 63 fill the 4 MiB, so bank 64 is the first one outside; at 4 KiB granularity
        // that is position 1024.
        EXPECT_EQ(Int10(0x4F05, 0x0000, 0, 64u * c.unitsPerBank).ax, kFailed) << "past 4 MiB";
        EXPECT_EQ(Int10(0x4F05, 0x0001).ax, kFailed) << "this card has no window B";
        window = machine::Resolve(machine::VideoWindowSelector(), 0, 0x10000);
        EXPECT_EQ(window[7], 0x33) << "a refused position leaves the window where it was";
    }
}

// The two windows sit on different banks, so a write that went to A's bank, or a read that came
// from B's, would be noticed.
TEST_F(VideoBios, SplitCardReadsThroughAAndWritesThroughB) {
    BootMachine(Card("split"));
    ASSERT_EQ(Int10(0x4F02, 0x111).ax, kOk);
    uint8_t* vram = machine::detail::VideoMemory();
    ASSERT_EQ(Int10(0x4F05, 0x0000, 0, 1).ax, kOk);  // A reads bank 1
    ASSERT_EQ(Int10(0x4F05, 0x0001, 0, 2).ax, kOk);  // B writes bank 2
    uint8_t* writeWindow = machine::LinearToHost(0xB0000, 0x10000);
    const uint8_t* readWindow = machine::LinearToHost(0xA0000, 0x10000);
    writeWindow[10] = 0x44;
    EXPECT_EQ(vram[2 * 0x10000 + 10], 0x44);
    vram[1 * 0x10000 + 10] = 0x55;
    EXPECT_EQ(readWindow[10], 0x55);
    EXPECT_EQ(uint16_t(Int10(0x4F05, 0x0101).regs.edx), 2);
    // Back in text mode the text screen at B800h is plain memory again.
    Int10(0x0003);
    EXPECT_EQ(machine::LinearToHost(0xB8000, 2)[1], 0x07);
    // B0000h + 8000h is B8000h, the text screen. Were window B still mapped, this byte would land
    // in bank 2 at offset 8000h.
    writeWindow[0x8000] = 'Q';
    EXPECT_NE(vram[2 * 0x10000 + 0x8000], 'Q');
}

// --- 4F06h, 4F07h -------------------------------------------------------------
TEST_F(VideoBios, LineLengthAndDisplayStart) {
    EXPECT_EQ(Int10(0x4F06, 0x01).ax, 0x034F) << "no VBE mode set";
    ASSERT_EQ(Int10(0x4F02, 0x4111).ax, kOk);
    // At two bytes a pixel 700 pixels make 1400 bytes, and 4194304 / 1400 leaves 2995 whole lines.
    Call set = Int10(0x4F06, 0x00, 700);
    ASSERT_EQ(set.ax, kOk);
    EXPECT_EQ(uint16_t(set.regs.ebx), 1400);
    EXPECT_EQ(uint16_t(set.regs.ecx), 700);
    EXPECT_EQ(uint16_t(set.regs.edx), (4u << 20) / 1400);
    EXPECT_EQ(uint16_t(Int10(0x4F06, 0x01).regs.ebx), 1400);
    EXPECT_EQ(machine::CurrentVideoState().bytesPerLine, 1400u);
    Call bytes = Int10(0x4F06, 0x02, 2048);
    EXPECT_EQ(uint16_t(bytes.regs.ecx), 1024);
    // 100 pixels would be 200 bytes; the card raises this to 640 x 2 = 1280 instead of refusing
    // it. A length above the maximum, in contrast, is refused.
    EXPECT_EQ(uint16_t(Int10(0x4F06, 0x00, 100).regs.ebx), 1280) << "never below the visible line";
    Call most = Int10(0x4F06, 0x03);
    ASSERT_EQ(most.ax, kOk);
    // One pixel more than the reported maximum, so the limit is tested exactly where the card says
    // it lies.
    EXPECT_EQ(Int10(0x4F06, 0x00, uint16_t(most.regs.ecx + 1)).ax, 0x024F);
    EXPECT_EQ(machine::CurrentVideoState().bytesPerLine, 1280u) << "a refused length changes nothing";

    ASSERT_EQ(Int10(0x4F07, 0x00, 8, 300).ax, kOk);
    // BH goes in as FFh so that the zero found afterwards must come from the call.
    Call get = Int10(0x4F07, 0xFF01);
    EXPECT_EQ(uint8_t(get.regs.ebx >> 8), 0);
    EXPECT_EQ(uint16_t(get.regs.ecx), 8);
    EXPECT_EQ(uint16_t(get.regs.edx), 300);
    EXPECT_EQ(machine::CurrentVideoState().displayStartY, 300u);
    EXPECT_EQ(Int10(0x4F07, 0x80, 0, 400).ax, kOk) << "retrace form on a 2.0 card";
    EXPECT_EQ(Int10(0x4F07, 0x00, 0, 3000).ax, kFailed) << "picture would leave video memory";
    EXPECT_EQ(machine::CurrentVideoState().displayStartY, 400u);
}

// The byte form of 4F06h and the retrace form of 4F07h fail, yet the pixel form still works, so
// the functions themselves are present on this card.
TEST_F(VideoBios, VersionOneTwoCardLacksTheTwoZeroForms) {
    BootMachine(Card("vbe12"));
    ASSERT_EQ(Int10(0x4F02, 0x101).ax, kOk);
    EXPECT_EQ(Int10(0x4F06, 0x02, 1024).ax, kFailed);
    EXPECT_EQ(Int10(0x4F07, 0x80).ax, kFailed);
    EXPECT_EQ(Int10(0x4F06, 0x00, 1024).ax, kOk);
}

// --- DAC ---------------------------------------------------------------------------
TEST_F(VideoBios, DefaultPaletteIsTheVgaOne) {
    struct Entry {
        int index;
        // DAC levels have six bits, 0 to 63, and each register takes three consecutive bytes in
        // the palette.
        uint8_t r, g, b;
    };
    const Entry entries[] = {
        {6, 42, 21, 0},     // brown, not dark yellow
        {23, 24, 24, 24},   // grey ramp
        {32, 0, 0, 63},     // bright hues start at blue...
        {36, 63, 0, 63},    // ...through magenta
        {44, 63, 63, 0},    // yellow
        {55, 0, 16, 63},    // last bright, saturated hue
        {56, 31, 31, 63},   // bright, less saturated
        {104, 0, 0, 28},    // medium intensity
        {247, 11, 12, 16},  // last dark, pale hue
        {248, 0, 0, 0},
    };
    const uint8_t* dac = machine::CurrentVideoState().dacPalette;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(dac[e.index * 3], e.r);
        EXPECT_EQ(dac[e.index * 3 + 1], e.g);
        EXPECT_EQ(dac[e.index * 3 + 2], e.b);
    }
}

TEST_F(VideoBios, DacRegistersAreSetReadAndReloadedByAModeSet) {
    ASSERT_EQ(Int10(0x4F02, 0x101).ax, kOk);
    // Red travels in DH, green in CH and blue in CL: 15h = 21, 2Ah = 42, 3Fh = 63.
    Int10(0x1010, 5, 0x2A3F, 0x1500);  // register 5: red 21, green 42, blue 63
    Call one = Int10(0x1015, 5);
    EXPECT_EQ(uint8_t(one.regs.edx >> 8), 21);
    EXPECT_EQ(uint16_t(one.regs.ecx), 0x2A3F);

    DosBuffer buffer(0);
    // FFh keeps 63 and 40h keeps 0, since its one set bit lies above the low six. The six bytes
    // fill registers 254 and 255.
    const uint8_t table[6] = {1, 2, 3, 0xFF, 0x40, 63};  // values keep their low six bits
    std::memcpy(buffer.data, table, 6);
    Int10(0x1012, 254, 5, 0, buffer.block.segment);  // 5 asked, 2 fit below 256
    const uint8_t* dac = machine::CurrentVideoState().dacPalette;
    EXPECT_EQ(dac[254 * 3], 1);
    EXPECT_EQ(dac[255 * 3], 63);
    EXPECT_EQ(dac[255 * 3 + 1], 0);
    std::memset(buffer.data, 0xEE, 12);
    // Reads registers 4 and 5, so register 5 begins at byte 3 and the first byte past the answer
    // is byte 6.
    Int10(0x1017, 4, 2, 0, buffer.block.segment);
    EXPECT_EQ(buffer.data[3], 21);
    EXPECT_EQ(buffer.data[6], 0xEE) << "two registers read, no more";

    ASSERT_EQ(Int10(0x4F02, 0x101).ax, kOk);
    dac = machine::CurrentVideoState().dacPalette;
    EXPECT_EQ(dac[5 * 3], 42) << "default magenta again";
    EXPECT_EQ(dac[5 * 3 + 1], 0);
}

// --- Text screen ------------------------------------------------------------------
TEST_F(VideoBios, TextModeStateInTheBiosDataArea) {
    Call mode = Int10(0x0F00);
    EXPECT_EQ(uint8_t(mode.regs.eax), 3);
    EXPECT_EQ(uint8_t(mode.regs.eax >> 8), 80);
    EXPECT_EQ(uint8_t(mode.regs.ebx >> 8), 0);
    EXPECT_EQ(Bda8(0x49), 3);
    EXPECT_EQ(Bda16(0x4A), 80);
    EXPECT_EQ(Bda16(0x4C), 4000);
    EXPECT_EQ(Bda8(0x84), 24);
    EXPECT_EQ(Bda8(0x85), 16);

    Int10(0x0200, 0, 0, 0x050A);  // row 5, column 10
    Call cursor = Int10(0x0300);
    EXPECT_EQ(uint16_t(cursor.regs.edx), 0x050A);
    // The data area keeps the column byte before the row byte, so the word at 50h has the same
    // layout as DX.
    EXPECT_EQ(Bda8(0x50), 10);
    EXPECT_EQ(Bda8(0x51), 5);
    EXPECT_EQ(uint16_t(cursor.regs.ecx), Bda16(0x60));
}

TEST_F(VideoBios, EightLineFontGivesFiftyRowsAndModeThreeUndoesIt) {
    Call info = Int10(0x1130, 0x0000);
    EXPECT_EQ(uint16_t(info.regs.ecx), 16);
    EXPECT_EQ(uint8_t(info.regs.edx), 24);

    // The text screen keeps its 25 x 16 = 400 scan lines, so characters 8 lines high give 50 rows
    // and a page of 80 x 50 x 2 = 8000 bytes.
    Int10(0x1112, 0x0000);
    info = Int10(0x1130, 0x0000);
    EXPECT_EQ(uint16_t(info.regs.ecx), 8);
    EXPECT_EQ(uint8_t(info.regs.edx), 49);
    EXPECT_EQ(Bda16(0x4C), 8000);
    EXPECT_EQ(Bda8(0x84), 49);
    machine::VideoState s = machine::CurrentVideoState();
    EXPECT_EQ(s.height, 50);
    EXPECT_EQ(s.charHeight, 8);

    Int10(0x0003);
    EXPECT_EQ(uint16_t(Int10(0x1130, 0x0000).regs.ecx), 16);
    EXPECT_EQ(Bda16(0x4C), 4000);
}

// A row is 80 cells of character and attribute, 160 bytes; only the characters are collected.
std::string Row(uint32_t row, uint32_t count) {
    const uint8_t* text = machine::LinearToHost(0xB8000 + row * 160, count * 2);
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += char(text[i * 2]);
    return s;
}

// The tab moves from column 1 to column 8, so D lands there and the cursor stops at 9. The later
// steps continue from that position.
TEST_F(VideoBios, TeletypeWritesWrapsAndScrolls) {
    machine::detail::TextScreenWrite("AB\r\nC\tD");
    EXPECT_EQ(Row(0, 3), "AB ");
    EXPECT_EQ(Row(1, 10), "C       D ");
    EXPECT_EQ(machine::CurrentVideoState().cursorColumn, 9);
    EXPECT_EQ(machine::CurrentVideoState().cursorRow, 1);

    for (int i = 0; i < 30; ++i) machine::detail::TextScreenWrite("line " + std::to_string(i) + "\r\n");
    // The cursor would have reached row 31 of 25: the screen scrolled 7 times.
    EXPECT_EQ(Row(0, 6), "line 6");
    EXPECT_EQ(Row(23, 7), "line 29");
    EXPECT_EQ(machine::CurrentVideoState().cursorRow, 24);
    EXPECT_EQ(machine::LinearToHost(0xB8000 + 24 * 160, 2)[1], 0x07) << "scrolled-in line is blank";

    // 85 characters are one full row and five more. The wrap happens on the bottom row, so the
    // screen scrolls and the five end up on row 24 again.
    std::string wide(85, 'x');
    machine::detail::TextScreenWrite(wide);
    EXPECT_EQ(Row(24, 6), "xxxxx ") << "the 81st character wraps to the next line";
}

TEST_F(VideoBios, ModeThreeClearsUnlessBit7) {
    machine::detail::TextScreenWrite("keep");
    // 0x83 is mode 3 with bit 7 set, the request to keep the screen's contents.
    Int10(0x0083);
    EXPECT_EQ(Row(0, 4), "keep");
    Int10(0x0003);
    EXPECT_EQ(Row(0, 4), "    ");
}

// --- Robustness ----------------------------------------------------------------------
// Seeded random calls of every function with random registers (buffers in a
// DOS block): no call may fault, and whatever state results must render.
TEST_F(VideoBios, RandomCallsNeverFaultAndAlwaysRender) {
    for (const char* card : {"vbe2", "vbe12", "split"}) {
        SCOPED_TRACE(card);
        BootMachine(Card(card));
        machine::DosBlock block = machine::AllocDosMemory(1024);
        // Seeded inside the loop, so every card gets the same sequence and a failing step can be
        // repeated from its number.
        std::mt19937 random(20261222);
        const uint16_t functions[] = {0x00, 0x01, 0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                      0x0E, 0x0F, 0x10, 0x11, 0x4F};
        const uint8_t modes[] = {0x01, 0x03, 0x13, 0x83};
        const uint16_t vbeModes[] = {0x101, 0x111, 0x4111, 0x8112, 0x1FF, 0x003};
        host::Frame frame;
        for (int i = 0; i < 1500; ++i) {
            SCOPED_TRACE(i);
            uint8_t ah = uint8_t(functions[random() % std::size(functions)]);
            uint8_t al = uint8_t(random());
            if (ah == 0x00) al = modes[random() % std::size(modes)];
            // Limited to subfunctions 0 to 8, so that the calls are spent near the functions
            // tested above rather than on unknown numbers.
            if (ah == 0x4F) al = uint8_t(random() % 9);
            uint32_t bx = random() & 0xFFFF, cx = random() & 0xFFFF, dx = random() & 0xFFFF;
            if (ah == 0x4F && al == 0x02) bx = vbeModes[random() % std::size(vbeModes)];
            // Positions 0 to 127 give both accepted and refused banks on a card with 64 KiB steps,
            // where 63 is the last one.
            if (ah == 0x4F && al == 0x05) dx &= 0x7F;
            // At most 256 registers of three bytes are transferred: 255 + 768 = 1023, just within
            // the block of 1024.
            if (ah == 0x10) dx &= 0xFF;  // the table stays inside the DOS block
            // Even a 512-byte controller answer written from offset 255 ends within the block.
            uint32_t di = random() & 0xFF;
            EXPECT_NO_MACHINE_FAULT(Int10(uint32_t(ah) << 8 | al, bx, cx, dx, block.segment, di));
            // The state is checked and drawn after each call, so a bad combination shows up at the
            // step that caused it.
            machine::VideoState state = machine::CurrentVideoState();
            ASSERT_LE(state.width, 1024);
            ASSERT_LE(state.height, 768);
            host::RenderScreen(state, frame, true);
        }
        machine::FreeDosMemory(block.selector);
    }
}

}  // namespace
}  // namespace orbex::testing
