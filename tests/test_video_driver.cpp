/*
 * Checks the VESA video driver and its mode table, first on hand-made tables for sorting and
 * lookup, then on a virtual card for listing, setting and closing modes, switching banks and
 * changing the line length. Start boots the library on a named card; the driver calls then work on
 * shared globals such as Vbe, ActiveModeTable and currentBank, and the card's side is read back
 * through machine::CurrentVideoState or a BIOS call. The hooked tests go in a fixed order: Start,
 * BiosPatch::Install, set the patch, call the driver. Patches sit in static members, so
 * PatchedBiosTest clears them in TearDown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/graphics_core.h"
#include "core/library.h"
#include "device/device.h"
#include "support/library_fixture.h"
#include "video/driver.h"
#include "video/vbe.h"

namespace orbex {
namespace {

using testing::LibraryConfig;
using testing::StartLibrary;

// ---------------------------------------------------------------------------
// Mode table: sort and searches.
// ---------------------------------------------------------------------------
ModeList List(std::vector<ModeEntry> entries) {
    // The entries are copied without a bounds check, so a caller must pass no more than
    // list.entries can hold.
    ModeList list;
    list.count = static_cast<uint16_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) list.entries[i] = entries[i];
    return list;
}

// Reads the first count entries, so whatever lies behind them in the array does not show up in a
// comparison.
std::vector<uint32_t> Modes(const ModeList& list) {
    std::vector<uint32_t> modes;
    for (int i = 0; i < list.count; ++i) modes.push_back(list.entries[i].mode);
    return modes;
}

// Height is the main key and width breaks ties: 640 x 200 lands behind 320 x 200 but ahead of 640
// x 480. The last case guards the key type, since 0x8000 read as a signed 16-bit number would be
// negative and sort ahead of 1.
TEST(ModeTableTest, SortOrdersByHeightWithTheExchangeSortsOrderAmongEquals) {
    struct Case {
        const char* name;
        std::vector<ModeEntry> entries;
        std::vector<uint32_t> sorted;
    } cases[] = {
        {"three sizes", {{800, 600, 1}, {640, 480, 2}, {320, 200, 3}}, {3, 2, 1}},
        {"equal heights by width", {{800, 600, 1}, {640, 480, 2}, {320, 200, 3}, {640, 200, 4}},
         {3, 4, 2, 1}},
        // Not stable: the exchange of the first and last entry reverses the two equals.
        {"equal entries", {{640, 480, 1}, {640, 480, 2}, {640, 200, 3}}, {3, 2, 1}},
        {"unsigned keys", {{0x8000, 0x8000, 1}, {1, 1, 2}}, {2, 1}},
    };
    for (const Case& c : cases) {
        ModeTable table;
        // All lists get the same entries, so a sort that skipped one of them would fail below.
        for (ModeList& list : table.lists) list = List(c.entries);
        table.lists[ModeList24].count = 1;  // only the first `count` entries take part
        SortModeTable(table);
        for (int i : {ModeList8, ModeList15, ModeList16, ModeList32}) {
            EXPECT_EQ(Modes(table.lists[i]), c.sorted) << c.name;
        }
        // The entry behind the count must still be in its place. The cases with four and with two
        // entries would show a mistake here, because a full sort changes their second entry.
        EXPECT_EQ(table.lists[ModeList24].entries[1].mode, c.entries[1].mode) << c.name;
    }
}

// Plain depth codes look in one list, while the codes from 0x81 up combine two or more lists in an
// order of preference. The tables are built so that the mode number returned proves which list
// answered.
TEST(ModeTableTest, DepthCodesChooseTheirList) {
    // Mode numbers say which list they came from: 0xD0WH, D the list.
    ModeTable both;
    // W and H are the hundreds digits of the size: 640 x 480 gives 64, 320 x 200 gives 32 and 800
    // x 600 gives 86. So 0x3086 is 800 x 600 from the 24-bit list.
    both.lists[ModeList8] = List({{640, 480, 0x0064}});
    both.lists[ModeList15] = List({{640, 480, 0x1064}, {320, 200, 0x1032}});
    both.lists[ModeList16] = List({{640, 480, 0x2064}});
    both.lists[ModeList24] = List({{640, 480, 0x3064}, {800, 600, 0x3086}});
    both.lists[ModeList32] = List({{320, 200, 0x4032}});
    // Without 16-bit and 32-bit entries, the codes 0x84 and 0x88 have to go on to their later
    // choices.
    ModeTable only24;
    only24.lists[ModeList15] = List({{320, 200, 0x1032}});
    only24.lists[ModeList24] = List({{640, 480, 0x3064}});
    ModeTable empty24;
    empty24.lists[ModeList32] = List({{800, 600, 0x4086}});

    struct Case {
        const char* name;
        // A reference, so the tables above must stay alive and unchanged while the cases run.
        const ModeTable& table;
        uint16_t width, height;
        uint32_t code;
        uint32_t exact;
    } cases[] = {
        {"8", both, 640, 480, 8, 0x0064},
        {"4 uses the 8-bit list", both, 640, 480, 4, 0x0064},
        {"15", both, 640, 480, 15, 0x1064},
        {"16", both, 640, 480, 16, 0x2064},
        {"24", both, 640, 480, 24, 0x3064},
        {"32 without the size", both, 640, 480, 32, 0},
        {"0x81 prefers 16", both, 640, 480, 0x81, 0x2064},
        {"0x81 falls back to 15", both, 320, 200, 0x81, 0x1032},
        {"0x82 takes 32 when it has the size", both, 320, 200, 0x82, 0x4032},
        {"0x82 takes a non-empty 24 list", both, 800, 600, 0x82, 0x3086},
        {"0x82 with an empty 24 list stays at 32", empty24, 800, 600, 0x82, 0x4086},
        {"0x84 finds 24 first", only24, 640, 480, 0x84, 0x3064},
        {"0x84 falls back to 15", only24, 320, 200, 0x84, 0x1032},
        {"0x88 takes 16 over 15", both, 640, 480, 0x88, 0x2064},
        {"0x88 falls back to 15", only24, 320, 200, 0x88, 0x1032},
        {"unknown code", both, 640, 480, 0x90, 0},
        {"unknown size", both, 1024, 768, 15, 0},
    };
    for (const Case& c : cases) {
        // An exact search returns 0 when nothing matches. Code 32 for 640 x 480 gives 0 although
        // the 24-bit list has that size, because a plain code does not fall back to another list.
        EXPECT_EQ(FindMode(c.width, c.height, c.code, c.table), c.exact) << c.name;
    }
}

// The search takes the first entry that is large enough in both directions, so it depends on the
// table having been sorted.
TEST(ModeTableTest, AtLeastTakesTheFirstLargeEnoughEntry) {
    ModeTable table;
    table.lists[ModeList16] = List({{640, 400, 2}, {320, 200, 1}, {640, 480, 3}});
    // The order becomes 320 x 200, 640 x 400, 640 x 480. A request for 600 x 401 then passes over
    // 640 x 400, one line too low, and gets mode 3; a width of 641 fits none and gives 0.
    SortModeTable(table);
    EXPECT_EQ(FindModeAtLeast(300, 200, 16, table), 1u);
    EXPECT_EQ(FindModeAtLeast(600, 401, 16, table), 3u);
    EXPECT_EQ(FindModeAtLeast(641, 200, 16, table), 0u);
    EXPECT_EQ(FindMode(300, 200, 16, table), 0u);
    // The combined codes ask "at least" of each list too.
    table.lists[ModeList15] = List({{320, 200, 0x15}});
    // The 16-bit list is asked first and has 640 x 400, which is mode 2. In the next check both
    // lists have a fitting 320 x 200 entry, and 1 rather than 0x15 shows that the 16-bit list
    // wins.
    EXPECT_EQ(FindModeAtLeast(600, 400, 0x81, table), 2u);
    EXPECT_EQ(FindModeAtLeast(300, 100, 0x88, table), 1u);
}

// ---------------------------------------------------------------------------
// The VBE driver on the virtual card.
// ---------------------------------------------------------------------------
class VbeDriverTest : public testing::MachineTest {
protected:
    void Start(const char* card) { StartLibrary(LibraryConfig(card)); }
    // Asks the BIOS where a window stands, so bank tests compare with the card's state and not
    // with the driver's own currentBank. In function 4F05h, BH = 1 means "get" and BL names the
    // window; the answer comes back in DX, counted in units of the window granularity.
    static uint16_t WindowPosition(uint8_t window) {
        return static_cast<uint16_t>(VideoBios(0x4F05, 0x0100u | window).edx);
    }
};

// The same mode number can belong to different lists on different cards: 0x111 is a 16-bit mode on
// "vbe2" but a 15-bit one on "vbe15". The list therefore has to follow from the reported masks,
// not from the number.
TEST_F(VbeDriverTest, ModesLandInTheListTheirMasksSay) {
    struct Case {
        const char* card;
        uint32_t mode;
        int list;  // -1: not listed
    } cases[] = {
        {"vbe2", 0x111, ModeList16},  {"vbe2", 0x110, ModeList15}, {"vbe2", 0x121, ModeList32},
        {"vbe2", 0x112, ModeList24},  {"vbe2", 0x101, ModeList8},  {"vbe15", 0x111, ModeList15},
        {"vbe15", 0x121, ModeList24}, {"vbe12", 0x121, -1},
    };
    for (const Case& c : cases) {
        Start(c.card);
        int found = -1;
        for (int list = 0; list < kModeListCount; ++list) {
            for (uint32_t mode : Modes(ActiveModeTable.lists[list])) {
                if (mode == c.mode) found = list;
            }
        }
        EXPECT_EQ(found, c.list) << c.card << " " << std::hex << c.mode;
    }
}

// With 15 or 16 bits the green mask decides: 5 bits give the 15-bit list, 6 bits the 16-bit list,
// and other widths none. With 24 or 32 bits the reserved mask decides instead: 8 gives the 32-bit
// list and 0 the 24-bit list, so 32 bits without a reserved mask count as 24.
TEST(VbeModeListTest, MasksChooseTheListAndOddMasksNone) {
    struct Case {
        uint8_t bits, green, reserved;
        int list;
    } cases[] = {
        {8, 0, 0, ModeList8},    {15, 5, 0, ModeList15},  {16, 5, 0, ModeList15},
        {16, 6, 0, ModeList16},  {15, 6, 1, ModeList16},  {16, 4, 0, kNoModeList},
        {16, 3, 0, kNoModeList}, {16, 0, 0, kNoModeList}, {16, 7, 0, kNoModeList},
        {24, 8, 0, ModeList24},  {24, 8, 8, ModeList32},  {32, 8, 0, ModeList24},
        {32, 8, 8, ModeList32},  {4, 0, 0, kNoModeList},  {1, 0, 0, kNoModeList},
    };
    for (const Case& c : cases) {
        // The other fields stay zero, including attributes and memoryModel, and a list is still
        // chosen. Rejecting a mode for those fields is thus not the work of VbeModeListFor;
        // VbeBuildModeTable does leave such modes out.
        ModeInfoBlock info{};
        info.bitsPerPixel = c.bits;
        info.greenMaskSize = c.green;
        info.reservedMaskSize = c.reserved;
        // The casts make the bytes print as numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(VbeModeListFor(info), c.list)
            << int(c.bits) << " bits, green " << int(c.green) << ", reserved " << int(c.reserved);
    }
}

// Turns a table into nested vectors so that one EXPECT_EQ compares all lists, including the order
// inside them.
std::vector<std::vector<uint32_t>> AllModes(const ModeTable& table) {
    std::vector<std::vector<uint32_t>> lists;
    for (const ModeList& list : table.lists) lists.push_back(Modes(list));
    return lists;
}

TEST_F(VbeDriverTest, ModeListInsideTheInfoBlockComesFromTheDriversCopy) {
    Start("vbe2");  // a 2.0 BIOS puts the list in the block's OEM area
    // A real-mode segment counts in units of 16 bytes, so multiplying by 16 gives the linear
    // address.
    const uint32_t blockStart = uint32_t{Vbe.infoSegment} * 16;
    // modeList is a real-mode far pointer with the segment in the high half and the offset in the
    // low half.
    const uint32_t list = (Vbe.info.modeList >> 16) * 16 + (Vbe.info.modeList & 0xFFFF);
    // Both checks are preconditions: if the list lay outside the 512-byte block, overwriting the
    // block would prove nothing.
    ASSERT_GE(list, blockStart);
    ASSERT_LT(list, blockStart + 512);
    // The block went back to DOS; whatever is there now is not the list.
    uint8_t* dos = HostPointer({0, machine::SegmentToDescriptor(Vbe.infoSegment)}, 512);
    // Fills the block with the little-endian word 0x0111. That is a valid mode number, and no
    // 0xFFFF end mark is left, so a driver still reading here would build a clearly different
    // table.
    for (int i = 0; i < 512; i += 2) dos[i] = 0x11, dos[i + 1] = 0x01;
    ModeTable table;
    VbeBuildModeTable(table);
    // The comparison depends on the order within a list, so the fresh table is sorted first.
    SortModeTable(table);
    EXPECT_EQ(AllModes(table), AllModes(ActiveModeTable));
}

// A mode list normally ends with 0xFFFF. Here that mark is absent and the end of the 64 KiB
// segment has to stop the walk instead.
TEST_F(VbeDriverTest, ModeListIsNeverReadPastTheEndOfItsSegment) {
    Start("vbe12");
    constexpr uint16_t kSegment = 0x9000;
    // Offset 0xFFFC leaves room for exactly two 16-bit numbers; a third would begin at 0x10000,
    // outside the segment.
    uint8_t* end = HostPointer({0xFFFC, machine::SegmentToDescriptor(kSegment)}, 4);
    const uint8_t numbers[4] = {0x11, 0x01, 0x10, 0x01};  // 0x111, 0x110, no end mark
    std::memcpy(end, numbers, 4);
    // VbeBuildModeTable takes the list address from Vbe.info, so changing the pointer is enough to
    // redirect it.
    Vbe.info.modeList = uint32_t{kSegment} << 16 | 0xFFFC;
    ModeTable table;
    EXPECT_NO_MACHINE_FAULT(VbeBuildModeTable(table));
    EXPECT_EQ(Modes(table.lists[ModeList16]), std::vector<uint32_t>{0x111});
    EXPECT_EQ(Modes(table.lists[ModeList15]), std::vector<uint32_t>{0x110});
    // An empty 8-bit list shows that the two planted numbers replaced the card's own list.
    EXPECT_EQ(table.lists[ModeList8].count, 0);
}

// Expects a flat frame buffer behind one selector, with the geometry derived from the mode and the
// memory size, and a full return to text mode on closing.
TEST_F(VbeDriverTest, LinearModeOnVbe2) {
    Start("vbe2");
    Device device{};
    ASSERT_EQ(VbeSetMode(0x111, &device, 0), kSetModeDone);
    EXPECT_EQ(device.modeRef, 0x111u);
    // Compared as a whole value, so this also rules out kDeviceSeparateWindows.
    EXPECT_EQ(device.flags, kDeviceLinear);
    EXPECT_NE(device.writeSelector, 0);
    EXPECT_EQ(device.readSelector, device.writeSelector);
    EXPECT_EQ(device.depth, 16);
    EXPECT_EQ(device.bytesPerPixel, 2u);
    EXPECT_EQ(device.width, 640);
    EXPECT_EQ(device.height, 480);
    // 640 pixels of 2 bytes each.
    EXPECT_EQ(device.bytesPerLine, 1280u);
    EXPECT_EQ(device.memorySize, 4u << 20);
    // Lines count from 0: 4194304 / 1280 gives 3276 whole lines, so the last one is 3275.
    EXPECT_EQ(device.lastLine, (4u << 20) / 1280 - 1);
    // A page takes 480 * 1280 = 614400 bytes, and 4194304 bytes hold 6 whole pages.
    EXPECT_EQ(device.pageCount, (4u << 20) / (480 * 1280));
    machine::VideoState state = machine::CurrentVideoState();
    EXPECT_TRUE(state.graphics && state.linear);
    EXPECT_EQ(state.biosMode, 0x111);

    // The selector reaches the whole frame buffer, and nothing past it.
    *HostPointer({device.memorySize - 1, device.writeSelector}, 1) = 0x5A;
    // state was fetched before the write, so this works because videoMemory refers to the card's
    // live memory and not to a snapshot.
    EXPECT_EQ(state.videoMemory[device.memorySize - 1], 0x5A);
    // The first byte past the memory must fault, which shows that the selector's limit is exact.
    EXPECT_MACHINE_FAULT(HostPointer({device.memorySize, device.writeSelector}, 1));

    // Kept aside so that the descriptor can be looked up after closing, whatever VbeCloseMode does
    // to the device.
    const Selector selector = device.writeSelector;
    VbeCloseMode(&device);
    machine::Descriptor descriptor;
    // Closing has to release the descriptor made for the linear buffer; otherwise each mode change
    // would use up another one.
    EXPECT_FALSE(machine::GetDescriptor(selector, descriptor));
    // Mode 3 is the standard 80 x 25 colour text mode.
    EXPECT_EQ(machine::CurrentVideoState().biosMode, 3);
}

// Banked access comes about in two ways: flag 1 asks for it on a card that has a linear buffer, or
// the card offers no such buffer. Reads and writes then share the window at segment 0xA000.
TEST_F(VbeDriverTest, BankedAccessWhenAskedOrWithoutLinearBuffer) {
    struct Case {
        const char* card;
        uint32_t flags;
        uint8_t shift;
    } cases[] = {{"vbe2", 1, 0}, {"vbe12", 0, 4}};
    for (const Case& c : cases) {
        Start(c.card);
        Device device{};
        ASSERT_EQ(VbeSetMode(0x111, &device, c.flags), kSetModeDone) << c.card;
        EXPECT_EQ(device.flags, 0u) << c.card;
        EXPECT_EQ(device.writeSelector, machine::SegmentToDescriptor(0xA000)) << c.card;
        EXPECT_EQ(device.readSelector, device.writeSelector) << c.card;
        // The shift turns a 64 KiB bank number into window units. A shift of 0 means units of 64
        // KiB; units of 4 KiB go 16 times into a bank, hence 4.
        EXPECT_EQ(Vbe.granularityShift, c.shift) << c.card;
        // Setting a mode does not presume where the window stands; the bank counts as unknown
        // until one is selected.
        EXPECT_EQ(currentBank, kUnknownBank) << c.card;
        EXPECT_FALSE(machine::CurrentVideoState().linear) << c.card;
        VbeCloseMode(&device);
        // Unlike the linear selector, this one stays in the device after closing. The comparison
        // also relies on SegmentToDescriptor giving the same selector each time for the same
        // segment.
        EXPECT_EQ(device.writeSelector, machine::SegmentToDescriptor(0xA000)) << c.card;
        EXPECT_EQ(machine::CurrentVideoState().biosMode, 3) << c.card;
    }
}

TEST_F(VbeDriverTest, BankSwitchingShiftsByTheGranularity) {
    Start("vbe12");  // 4 KiB granularity: bank n is window position n << 4
    Device device{};
    ASSERT_EQ(VbeSetMode(0x111, &device, 0), kSetModeDone);
    // 3 << 4 = 48. The next bank, 4, gives 64, and two steps back lead to bank 2 at position 32.
    VbeSetBank(3);
    EXPECT_EQ(currentBank, 3);
    EXPECT_EQ(WindowPosition(0), 48);
    VbeNextBank();
    EXPECT_EQ(WindowPosition(0), 64);
    VbePrevBank();
    VbePrevBank();
    EXPECT_EQ(currentBank, 2);
    EXPECT_EQ(WindowPosition(0), 32);
    // The window shows the bank: a byte written through it lands 128 KiB on.
    *HostPointer({5, device.writeSelector}, 1) = 0xA5;
    // Bank 2 starts at 2 * 65536 = 131072, so offset 5 in the window is byte 131077 of video
    // memory.
    EXPECT_EQ(machine::CurrentVideoState().videoMemory[2 * 65536 + 5], 0xA5);
}

// When reading and writing use different windows, both have to show the same bank, or code that
// reads a pixel, changes it and writes it back would mix two places in memory.
TEST_F(VbeDriverTest, SeparateWindowsMoveTogether) {
    Start("split");  // window A reads, window B writes
    Device device{};
    ASSERT_EQ(VbeSetMode(0x111, &device, 0), kSetModeDone);
    EXPECT_EQ(device.flags, kDeviceSeparateWindows);
    EXPECT_EQ(device.writeSelector, machine::SegmentToDescriptor(0xB000));
    EXPECT_EQ(device.readSelector, machine::SegmentToDescriptor(0xA000));
    // Tells the bank functions to position the second window as well.
    EXPECT_TRUE(Vbe.setWindowB);
    VbeSetBank(5);
    EXPECT_EQ(WindowPosition(0), 5);
    EXPECT_EQ(WindowPosition(1), 5);
    VbeNextBank();
    EXPECT_EQ(WindowPosition(1), 6);
}

TEST_F(VbeDriverTest, SetModeRefusals) {
    Start("vbe2");
    Device device{};
    // Filled in beforehand so that the check below can tell a cleared modeRef from one that was
    // never touched.
    device.modeRef = 0x111;
    // Mode 0 has its own result, kSetModeNoMode, distinct from the refusal of a mode that was
    // really asked for.
    EXPECT_EQ(VbeSetMode(0, &device, 0), kSetModeNoMode);
    EXPECT_EQ(device.modeRef, 0u);
    EXPECT_EQ(VbeSetMode(0x1FF, &device, 0), kSetModeRefused);  // no such mode
    // A refused mode must leave neither a usable selector in the device nor the card in graphics.
    EXPECT_EQ(device.writeSelector, 0);
    EXPECT_FALSE(machine::CurrentVideoState().graphics);
}

// ---------------------------------------------------------------------------
// What a BIOS reports is outside input.  A resident program hooked in front
// of the BIOS changes its answers: for 4F00h the controller block, for 4F01h
// the block of one mode.
// ---------------------------------------------------------------------------
struct BiosPatch {
    // The handler is a plain function without an object, so its state has to be static. A null
    // controller or modeInfo lets the matching BIOS answer through unchanged.
    static inline machine::InterruptHandler bios = nullptr;
    static inline void (*controller)(VbeInfoBlock& block) = nullptr;
    static inline uint16_t mode = 0;
    static inline void (*modeInfo)(ModeInfoBlock& block) = nullptr;

    static bool Handler(machine::RealModeRegisters& regs) {
        // The function and mode numbers are saved before the BIOS runs, because it returns its
        // status in AX and may alter registers.
        const uint16_t function = static_cast<uint16_t>(regs.eax);
        const uint16_t cx = static_cast<uint16_t>(regs.ecx);
        // The real BIOS fills the block first; a patch applied earlier would be overwritten.
        const bool answered = bios(regs);
        // ES:DI points to the caller's block, as a real-mode address.
        const uint32_t block = uint32_t{regs.es} * 16 + static_cast<uint16_t>(regs.edi);
        if (function == 0x4F00 && controller != nullptr) {
            controller(*reinterpret_cast<VbeInfoBlock*>(machine::LinearToHost(block, 512)));
        }
        // The whole of CX must equal the chosen mode, so the answers for other modes stay as the
        // BIOS gave them.
        if (function == 0x4F01 && cx == mode && modeInfo != nullptr) {
            modeInfo(*reinterpret_cast<ModeInfoBlock*>(machine::LinearToHost(block, 256)));
        }
        return answered;
    }
    // Hooks interrupt 10h on the machine booted now.
    static void Install() {
        // Install once after each Start. A second call on the same machine would store Handler as
        // bios, and Handler would then call itself without end.
        bios = machine::GetRealModeInterruptVector(0x10);
        machine::SetRealModeInterruptVector(0x10, Handler);
    }
    // Leaves bios alone, since the next Install sets it again.
    static void Clear() {
        controller = nullptr;
        modeInfo = nullptr;
        mode = 0;
    }
};

class PatchedBiosTest : public VbeDriverTest {
protected:
    void TearDown() override {
        // The static patches outlive the fixture object and would otherwise reach into the next
        // test. GoogleTest runs TearDown even after a failed ASSERT.
        BiosPatch::Clear();
        VbeDriverTest::TearDown();
    }
};

// The signature must have been changed from the caller's request "VBE2" to the BIOS's answer
// "VESA", and the version, held as major and minor byte, must be at least 0x0102.
TEST_F(PatchedBiosTest, DetectRefusesWhatIsNotAVesaBiosOfVersion12OrLater) {
    struct Case {
        const char* name;
        void (*controller)(VbeInfoBlock& block);
        uint16_t detected;
    } cases[] = {
        {"version 1.1", [](VbeInfoBlock& b) { b.version = 0x0101; }, 0},
        {"signature VBE2 left", [](VbeInfoBlock& b) { std::memcpy(b.signature, "VBE2", 4); }, 0},
        {"version 1.2", [](VbeInfoBlock& b) { b.version = 0x0102; }, 1},
        {"version 3.0", [](VbeInfoBlock& b) { b.version = 0x0300; }, 1},
    };
    for (const Case& c : cases) {
        Start("vbe2");
        BiosPatch::Install();
        BiosPatch::controller = c.controller;
        // The driver was already started on the unpatched BIOS, so its state is reset before
        // VbeDetect asks again through the hook.
        ResetVbeDriver();
        EXPECT_EQ(VbeDetect(), c.detected) << c.name;
    }
    // These checks look at what the last case left behind, so "version 3.0" has to stay at the end
    // of the array.
    EXPECT_EQ(VbeDriver.standardVersionText.View(), "3.0");
    EXPECT_EQ(VbeDriver.capabilities, 0x0Fu);
}

// Mode 0x111 (640 x 480, 5:6:5) as the hooked BIOS describes it.
using ModePatch = void (*)(ModeInfoBlock& block);

// One bad mode must drop out of the table without a fault and without taking others along. In the
// memory case, 0xFFFF bytes per line times 480 lines is about 31 million bytes, far above the
// card's 4 MiB.
TEST_F(PatchedBiosTest, ModesTheLibraryCannotUseAreLeftOutOfTheTable) {
    struct Case {
        const char* name;
        ModePatch patch;
    } cases[] = {
        {"green mask 4", [](ModeInfoBlock& b) { b.greenMaskSize = 4; }},
        {"green mask 0", [](ModeInfoBlock& b) { b.greenMaskSize = 0; }},
        {"text memory model", [](ModeInfoBlock& b) { b.memoryModel = 0; }},
        {"12 bits per pixel", [](ModeInfoBlock& b) { b.bitsPerPixel = 12; }},
        {"more than the video memory", [](ModeInfoBlock& b) { b.bytesPerLine = 0xFFFF; }},
        {"not a graphics mode", [](ModeInfoBlock& b) { b.attributes &= ~kModeGraphics; }},
        {"not supported", [](ModeInfoBlock& b) { b.attributes &= ~kModeSupported; }},
    };
    for (const Case& c : cases) {
        Start("vbe2");
        BiosPatch::Install();
        BiosPatch::mode = 0x111;
        BiosPatch::modeInfo = c.patch;
        ModeTable table;
        EXPECT_NO_MACHINE_FAULT(VbeBuildModeTable(table)) << c.name;
        for (const ModeList& list : table.lists) {
            for (uint32_t mode : Modes(list)) EXPECT_NE(mode, 0x111u) << c.name;
        }
        // ActiveModeTable was built by Start, before the hook went in, and so serves as the
        // unpatched reference.
        EXPECT_EQ(Modes(table.lists[ModeList15]).size(),
                  Modes(ActiveModeTable.lists[ModeList15]).size())
            << c.name << ": the other modes stay";
    }
}

// The geometry cases guard divisors: bytes per line and lines both divide the memory size when
// lastLine and pageCount are worked out. The granularity cases guard the shift: with steps of 128
// KiB, position 1 already skips bank 1, so no shift can reach every 64 KiB bank.
TEST_F(PatchedBiosTest, SetModeRefusesModesItCouldNotDrawOn) {
    struct Case {
        const char* name;
        uint32_t flags;  // 1: banked
        ModePatch patch;
    } cases[] = {
        {"0 bytes per line", 0, [](ModeInfoBlock& b) { b.bytesPerLine = 0; }},
        {"0 lines", 0, [](ModeInfoBlock& b) { b.yResolution = 0; }},
        {"0 lines, banked", 1, [](ModeInfoBlock& b) { b.yResolution = 0; }},
        {"frame buffer that cannot be mapped", 0,
         [](ModeInfoBlock& b) { b.physicalBase = 0x10000000; }},
        {"granularity 0", 1, [](ModeInfoBlock& b) { b.granularity = 0; }},
        {"granularity 128 KiB", 1, [](ModeInfoBlock& b) { b.granularity = 128; }},
        {"window at segment 0", 1, [](ModeInfoBlock& b) { b.windowASegment = 0; }},
    };
    for (const Case& c : cases) {
        Start("vbe2");
        BiosPatch::Install();
        BiosPatch::mode = 0x111;
        BiosPatch::modeInfo = c.patch;
        Device device{};
        EXPECT_EQ(VbeSetMode(0x111, &device, c.flags), kSetModeRefused) << c.name;
        EXPECT_FALSE(machine::CurrentVideoState().graphics) << c.name;
        EXPECT_EQ(device.writeSelector, 0) << c.name;
        // Tests one bit, not the whole value, so other flags do not matter here.
        EXPECT_EQ(device.flags & kDeviceLinear, 0u) << c.name;
    }
}

// VbeSetLineLength takes a width in pixels, but the unit of its result depends on the access:
// pixels in a linear mode, bytes in a banked one.
TEST_F(VbeDriverTest, LineLengthAndDisplayStart) {
    Start("vbe2");
    Device device{};
    ASSERT_EQ(VbeSetMode(0x111, &device, 0), kSetModeDone);
    EXPECT_EQ(VbeSetLineLength(1024), 1024);  // linear: pixels back
    // 1024 pixels of 2 bytes make 2048 bytes per line.
    EXPECT_EQ(machine::CurrentVideoState().bytesPerLine, 2048u);
    VbeSetDisplayStart(8, 100);
    EXPECT_EQ(machine::CurrentVideoState().displayStartX, 8u);
    EXPECT_EQ(machine::CurrentVideoState().displayStartY, 100u);
    VbeCloseMode(&device);

    Device banked{};
    ASSERT_EQ(VbeSetMode(0x111, &banked, 1), kSetModeDone);
    // 800 pixels of 2 bytes make 1600.
    EXPECT_EQ(VbeSetLineLength(800), 1600);  // banked: bytes per line back
    VbeCloseMode(&banked);

    // A device that is gone after closing its mode is not looked at again.
    auto* gone = new Device{};
    ASSERT_EQ(VbeSetMode(0x111, gone, 0), kSetModeDone);
    VbeCloseMode(gone);
    // VbeSetLineLength takes no device argument and so works from what the driver remembers.
    // Deleting the device means that a pointer kept past VbeCloseMode would refer to freed memory
    // in the call below.
    delete gone;
    EXPECT_EQ(VbeSetLineLength(800), 0);  // text mode: the BIOS refuses
}

}  // namespace
}  // namespace orbex
