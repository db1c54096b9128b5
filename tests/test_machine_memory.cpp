// The machine's memory: descriptors and their limits, the global heap,
// conventional memory, the video memory mappings.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::machine {
namespace {

using testing::MachineTest;

class MachineMemory : public MachineTest {};

// The fresh descriptor is read, changed and written back, so its access byte stays as
// AllocateDescriptors made it. The limit is the raw 20-bit field: with pageGranular set, a field
// of 1 means a last offset of 0x1FFF.
Selector DescriptorWith(uint32_t base, uint32_t limitField, bool pageGranular) {
    Selector s = AllocateDescriptors(1);
    Descriptor d;
    EXPECT_TRUE(GetDescriptor(s, d));
    d.SetBase(base);
    d.SetLimitField(limitField, pageGranular);
    EXPECT_TRUE(SetDescriptor(s, d));
    return s;
}

TEST_F(MachineMemory, DescriptorBytesAreInProcessorFormat) {
    Descriptor d{};
    d.bytes[5] = 0xF2;
    d.SetBase(0x12345678);
    d.SetLimitField(0xABCDE, true);
    // The low 16 bits of the limit come first (DE BC), then the low 24 bits of the base (78 56 34)
    // and the access byte. Byte 6 holds the granularity bit, 0x80, together with the top four
    // limit bits, 0xA, and byte 7 is the top of the base. In pages the limit is 0xABCDE << 12 |
    // 0xFFF, which is 0xABCDEFFF.
    const uint8_t expected[8] = {0xDE, 0xBC, 0x78, 0x56, 0x34, 0xF2, 0x8A, 0x12};
    EXPECT_EQ(std::memcmp(d.bytes, expected, 8), 0);
    EXPECT_EQ(d.Base(), 0x12345678u);
    EXPECT_EQ(d.LimitField(), 0xABCDEu);
    EXPECT_EQ(d.Limit(), 0xABCDEFFFu);
}

TEST_F(MachineMemory, ResolveChecksByteAndPageLimits) {
    struct Case {
        uint32_t limitField;
        bool page;
        uint32_t offset, count;
        bool faults;
    };
    // A limit is the last valid offset, so 0xFF allows 0x100 bytes from offset 0. A count of zero
    // is still checked: it passes at 0xFF and faults at 0x100. In the last row offset plus count
    // would be 1 in 32 bits, which a careless sum would accept.
    const Case cases[] = {
        {0xFF, false, 0, 0x100, false},    {0xFF, false, 0, 0x101, true},
        {0xFF, false, 0xFF, 0, false},     {0xFF, false, 0x100, 0, true},
        {0x0, true, 0xFFF, 1, false},      {0x0, true, 0x1000, 1, true},
        {0x1, true, 0, 0x2000, false},     {0x1, true, 0x1FFF, 2, true},
        {0xFF, false, 0xFFFFFFFF, 2, true},  // no wrap-around
    };
    Selector s = 0;
    for (const Case& c : cases) {
        // The first pass frees selector 0, which must do no harm. Later passes free the descriptor
        // of the case before.
        FreeDescriptor(s);
        s = DescriptorWith(0x400000, c.limitField, c.page);
        std::string message;
        bool faulted = testing::Faults([&] { Resolve(s, c.offset, c.count); }, &message);
        EXPECT_EQ(faulted, c.faults) << "limit " << c.limitField << (c.page ? "p" : "b")
                                     << " offset " << c.offset << " count " << c.count;
        if (faulted) {
            // The wording shows that the limit check refused the access, and not some other check.
            EXPECT_NE(message.find("limit"), std::string::npos) << message;
        }
    }
}

TEST_F(MachineMemory, ResolveRefusesFreedAndMalformedSelectors) {
    Selector s = DescriptorWith(0x400000, 0xFFFF, false);
    EXPECT_NO_MACHINE_FAULT(Resolve(s, 0, 1));
    FreeDescriptor(s);
    EXPECT_MACHINE_FAULT(Resolve(s, 0, 1));
    EXPECT_MACHINE_FAULT(Resolve(0, 0, 1));
    // Clearing the low three bits keeps the descriptor's index but drops the privilege level and
    // the table bit, so the value no longer names an entry of the local table.
    EXPECT_MACHINE_FAULT(Resolve(Selector(BiosDataSelector() & ~7), 0, 1));
    Selector absent = DescriptorWith(0x400000, 0xFFFF, false);
    Descriptor d;
    GetDescriptor(absent, d);
    // Bit 7 of the access byte is the present bit. Base and limit stay valid, so only its absence
    // can cause the fault.
    d.bytes[5] &= 0x7F;
    SetDescriptor(absent, d);
    EXPECT_MACHINE_FAULT(Resolve(absent, 0, 1));
}

TEST_F(MachineMemory, ResolveStopsAtTheEndOfBackedMemory) {
    // A flat 4 GiB segment reaches conventional memory, not the hole above it.
    Selector flat = DescriptorWith(0, 0xFFFFF, true);
    // A field of 0xFFFFF pages gives a limit of 0xFFFFFFFF, so the segment limit cannot refuse
    // either access. The second one faults because nothing backs linear address 0x110000.
    EXPECT_NO_MACHINE_FAULT(Resolve(flat, 0x10FFFF, 1));
    EXPECT_MACHINE_FAULT(Resolve(flat, 0x110000, 1));
}

TEST(MachineFault, DefaultHandlerEndsWithExitCode216) {
    // The block of 100 bytes has the limit 99, or 63h. Offset 99 alone is valid, but two bytes
    // from there reach offset 100. The boot is inside the statement because the whole of it runs
    // in a child process that the fault ends.
    EXPECT_EXIT(
        {
            Boot(testing::DefaultConfig());
            Selector s = GlobalAllocFixed(100);
            Resolve(s, 99, 2);
        },
        ::testing::ExitedWithCode(216), "Machine fault: selector [0-9A-F]{4}h offset 00000063h count 2 outside limit 00000063h");
}

// Under a file-size limit below the memory files, a machine that keeps its
// memory in files says so and ends with its status; one that keeps it in
// host blocks boots.  Neither is ended by a signal.
TEST(MachineBootDeathTest, FileSizeLimitEndsWithAReasonNotASignal) {
    EXPECT_EXIT(
        {
            testing::FileSizeLimit limit(100 << 10);
            Boot(testing::DefaultConfig());
            std::fprintf(stderr, "booted\n");
            _exit(0);
        },
        [](int status) {
            return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kMachineFailureExitCode);
        },
        "booted|Orbex machine: creating machine memory \\([0-9]+ bytes\\) failed: File too large; .*ulimit -f");
}

TEST_F(MachineMemory, SegmentSelectorsAreKeptAndPredefined) {
    Selector s = SegmentToDescriptor(0xB800);
    EXPECT_EQ(s, TextScreenSelector());
    // Asking again for the same segment must give the same selector, not use up another
    // descriptor.
    EXPECT_EQ(SegmentToDescriptor(0xB800), s);
    EXPECT_EQ(GetSegmentBase(BiosDataSelector()), 0x400u);
    EXPECT_EQ(GetSegmentBase(VideoWindowSelector()), 0xA0000u);
    FreeDescriptor(s);  // kept for the program's life
    EXPECT_EQ(GetSegmentBase(s), 0xB8000u);
    Descriptor d;
    GetDescriptor(s, d);
    EXPECT_EQ(d.Limit(), 0xFFFFu);
    // A selector that names no descriptor gives base 0 here and does not fault.
    EXPECT_EQ(GetSegmentBase(0x1234), 0u);
}

TEST_F(MachineMemory, AllocateDescriptorsRefusesZeroAndRunsOut) {
    EXPECT_EQ(AllocateDescriptors(0), 0);
    Selector many = AllocateDescriptors(8000);
    ASSERT_NE(many, 0);
    // A descriptor table has at most 8192 entries, since the index in a selector is 13 bits wide.
    // After 8000 are taken, a further 1000 cannot fit and the call returns 0.
    EXPECT_EQ(AllocateDescriptors(1000), 0);
    Descriptor d;
    // The run is consecutive, so its last member is 7999 increments above the first. It must exist
    // and be marked present.
    EXPECT_TRUE(GetDescriptor(Selector(many + 7999 * kSelectorIncrement), d));
    EXPECT_EQ(d.AccessRights() & 0x80, 0x80);
}

TEST_F(MachineMemory, HeapBlocksAreTiled) {
    Selector s = GlobalAllocFixed(150000);
    ASSERT_NE(s, 0);
    uint32_t base = GetSegmentBase(s);
    // Each tile covers 64 KiB and the last one the rest: 150000 - 2 * 65536 = 18928 bytes, so its
    // limit is 18927. Byte 100000 of the block, for example, is offset 34464 of tile 1.
    const uint32_t limits[3] = {0xFFFF, 0xFFFF, 150000 - 1 - 2 * 65536};
    for (int k = 0; k < 3; ++k) {
        Selector tile = Selector(s + k * kSelectorIncrement);
        Descriptor d;
        ASSERT_TRUE(GetDescriptor(tile, d));
        EXPECT_EQ(d.Base(), base + k * 65536u);
        EXPECT_EQ(d.Limit(), limits[k]);
        EXPECT_FALSE(d.PageGranular());
    }
    FreeDescriptor(s);  // belongs to the block: left alone
    EXPECT_NO_MACHINE_FAULT(Resolve(s, 0xFFFF, 1));
    GlobalFreeBlock(s);
    Descriptor d;
    // Freeing by the first selector must release the descriptors of all three tiles, so the last
    // one is checked.
    EXPECT_FALSE(GetDescriptor(Selector(s + 2 * kSelectorIncrement), d));
}

TEST_F(MachineMemory, HeapCoalescesFreedBlocks) {
    const uint32_t total = TotalFreeMemory();
    // The largest block being equal to the total means the free memory is one piece. The same
    // comparison at the end proves that the pieces were joined again.
    EXPECT_EQ(LargestFreeBlock(), total);
    Selector a = GlobalAllocFixed(1000), b = GlobalAllocFixed(5000), c = GlobalAllocFixed(300);
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(TotalFreeMemory(), total);
    GlobalFreeBlock(a);
    GlobalFreeBlock(c);
    GlobalFreeBlock(b);  // joins both neighbours
    EXPECT_EQ(TotalFreeMemory(), total);
    EXPECT_EQ(LargestFreeBlock(), total);
    GlobalFreeBlock(a);  // again: ignored
    EXPECT_EQ(TotalFreeMemory(), total);
    EXPECT_EQ(GlobalAllocFixed(0), 0);
}

// A freed block's place and descriptor are the first to be taken again.
TEST_F(MachineMemory, HeapReusesTheFirstFitAndTheLowestDescriptor) {
    Selector blocks[6] = {};
    uint32_t bases[6] = {};
    for (int i = 0; i < 6; ++i) {
        blocks[i] = GlobalAllocFixed(4096);
        ASSERT_NE(blocks[i], 0);
        bases[i] = GetSegmentBase(blocks[i]);
    }
    // Block 4 is freed first and lies highest, so taking the place of block 1 next shows that the
    // search goes by address and not by the order of freeing. Blocks 1 and 2 together give 8192
    // bytes: 6000 and then 100 are taken from them, and the 2092 left are too few for the last
    // 4096.
    GlobalFreeBlock(blocks[4]);
    GlobalFreeBlock(blocks[1]);
    GlobalFreeBlock(blocks[2]);  // joins the place of 1
    Selector again = GlobalAllocFixed(6000);
    EXPECT_EQ(GetSegmentBase(again), bases[1]);
    EXPECT_EQ(again, blocks[1]);
    Selector next = GlobalAllocFixed(100);  // the rest of the place of 1 and 2
    EXPECT_EQ(GetSegmentBase(next), bases[1] + 6000);
    EXPECT_EQ(next, blocks[2]);
    Selector last = GlobalAllocFixed(4096);  // does not fit before 3: the place of 4
    EXPECT_EQ(GetSegmentBase(last), bases[4]);
    EXPECT_EQ(last, blocks[4]);
}

TEST_F(MachineMemory, AllocationLimitFailsTheAllocationsAfterIt) {
    LimitAllocations(2);
    Selector a = GlobalAllocFixed(100), b = GlobalAllocFixed(100), c = GlobalAllocFixed(100);
    EXPECT_NE(a, 0);
    EXPECT_NE(b, 0);
    EXPECT_EQ(c, 0);
    GlobalFreeBlock(a);
    // The limit counts successful allocations, not blocks in use, so releasing one does not make
    // room for another.
    EXPECT_EQ(GlobalAllocFixed(100), 0) << "freeing gives no allocation back";
    LimitAllocations(kNoAllocationLimit);
    EXPECT_NE(GlobalAllocFixed(100), 0);
}

TEST(MachineHeap, ExhaustsASmallHeap) {
    Config config = testing::DefaultConfig();
    config.memoryBytes = 256u << 10;
    Boot(config);
    EXPECT_EQ(TotalFreeMemory(), 256u << 10);
    Selector a = GlobalAllocFixed(200u << 10);
    ASSERT_NE(a, 0);
    // The first block the heap cannot hold is named on standard error with
    // what the heap had; later ones (a program trying smaller blocks) not.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GlobalAllocFixed(100u << 10), 0);
    EXPECT_EQ(GlobalAllocFixed(80u << 10), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Orbex machine: the program asked for 102400 bytes of heap; the heap is 262144 bytes "
              "(ORBEX_MEMORY), its largest free block 57344 bytes\n");
    EXPECT_LT(LargestFreeBlock(), 100u << 10);
    GlobalFreeBlock(a);
    EXPECT_NE(GlobalAllocFixed(256u << 10), 0);
    Shutdown();
}

// The host's heap lies beside the program's: what the host takes and gives
// back leaves the program's free memory and its allocation limit alone, and
// a block goes back to the heap it came from wherever it is freed.
TEST(MachineHeap, TheHostsHeapIsBesideTheProgramsHeap) {
    Config config = testing::DefaultConfig();
    config.memoryBytes = 256u << 10;
    Boot(config);
    Selector host = 0;
    uint32_t hostFree = 0;
    {
        const HostHeapScope scope;
        hostFree = TotalFreeMemory();
        EXPECT_GE(hostFree, 600u << 10);
        host = GlobalAllocFixed(600u << 10);
        ASSERT_NE(host, 0);
        EXPECT_LT(TotalFreeMemory(), hostFree);
        *Resolve(Selector(host + 9 * 8), (600u << 10) - 1 - 9 * 0x10000, 1) = 1;  // its last tile's last byte
    }
    EXPECT_EQ(TotalFreeMemory(), 256u << 10);
    LimitAllocations(1);
    {
        const HostHeapScope scope;
        Selector more = GlobalAllocFixed(1000);
        EXPECT_NE(more, 0) << "the program's limit is not the host's";
        GlobalFreeBlock(more);
    }
    Selector program = GlobalAllocFixed(1000);
    EXPECT_NE(program, 0);
    EXPECT_EQ(GlobalAllocFixed(1000), 0) << "the limit counted only the program's block";
    LimitAllocations(kNoAllocationLimit);
    GlobalFreeBlock(host);  // outside the scope: back to the host's heap
    GlobalFreeBlock(program);
    EXPECT_EQ(TotalFreeMemory(), 256u << 10);
    {
        const HostHeapScope scope;
        EXPECT_EQ(TotalFreeMemory(), hostFree);
    }
    Shutdown();
}

TEST_F(MachineMemory, DosBlocksAreParagraphsInConventionalMemory) {
    DosBlock a = AllocDosMemory(100), b = AllocDosMemory(512);
    ASSERT_NE(a.selector, 0);
    ASSERT_NE(b.selector, 0);
    EXPECT_EQ(GetSegmentBase(a.selector), uint32_t(a.segment) << 4);
    EXPECT_GE(a.segment, 0x1000);
    EXPECT_NE(a.segment, b.segment);
    Descriptor d;
    GetDescriptor(a.selector, d);
    // 100 bytes are rounded up to 7 paragraphs of 16, which makes 112 bytes and a last offset of
    // 111.
    EXPECT_EQ(d.Limit(), 111u);  // 7 paragraphs
    std::memset(Resolve(a.selector, 0, 112), 0xAB, 112);
    // The fill went through the selector and is read back through the linear address, so both must
    // reach the same memory.
    EXPECT_EQ(*LinearToHost(uint32_t(a.segment) << 4, 1), 0xAB);
    EXPECT_EQ(AllocDosMemory(0x100000).selector, 0);
    FreeDosMemory(a.selector);
    FreeDosMemory(b.selector);
    // 0x90000 bytes from segment 0x1000 cover linear 0x10000 to 0x9FFFF, everything up to the
    // video window. The request fits only if both earlier blocks were given back and joined, and
    // afterwards not even one paragraph is left.
    DosBlock all = AllocDosMemory(0x90000);
    EXPECT_EQ(all.segment, 0x1000);
    EXPECT_EQ(AllocDosMemory(16).segment, 0);
}

TEST_F(MachineMemory, BiosDataAreaAfterBoot) {
    const uint8_t* bda = Resolve(BiosDataSelector(), 0, 0x100);
    EXPECT_EQ(bda[0x49], 3);
    // The size of the text page is a little-endian word. 80 * 25 cells of two bytes need 4000, and
    // a page may be larger than that.
    EXPECT_GE(bda[0x4C] | bda[0x4D] << 8, 80 * 25 * 2);  // the text page
}

TEST_F(MachineMemory, VideoWindowShowsTheMappedBank) {
    uint8_t* video = detail::VideoMemory();
    ASSERT_NE(video, nullptr);
    // The mapping keeps the physical address as the linear one. One byte beyond the video memory,
    // or a range outside the frame buffer, gives 0.
    EXPECT_EQ(MapPhysical(kFrameBufferPhysical, detail::VideoMemorySize()), kFrameBufferPhysical);
    EXPECT_EQ(MapPhysical(kFrameBufferPhysical, detail::VideoMemorySize() + 1), 0u);
    EXPECT_EQ(MapPhysical(0x100000, 4096), 0u);

    // This pointer is resolved once and used across all the mappings below, so MapVideoWindow must
    // change what lies behind the address without moving it.
    uint8_t* window = Resolve(VideoWindowSelector(), 0, 0x10000);
    window[0] = 0x11;  // plain memory under the window
    detail::MapVideoWindow(0xA0000, 0x30000);
    window[5] = 0x55;
    EXPECT_EQ(video[0x30005], 0x55);
    video[0x40000] = 0x77;
    detail::MapVideoWindow(0xA0000, 0x40000);
    EXPECT_EQ(window[0], 0x77);
    detail::MapVideoWindow(0xA0000, detail::kWindowUnmapped);
    EXPECT_EQ(window[0], 0x11);
    // The 0x55 went to the bank at 0x30005, so the plain memory that comes back still holds zero
    // at this offset.
    EXPECT_EQ(window[5], 0);

    Selector fb = DescriptorWith(kFrameBufferPhysical, 0xFFFFF, true);
    EXPECT_EQ(*Resolve(fb, 0x30005, 1), 0x55);
    EXPECT_MACHINE_FAULT(Resolve(fb, detail::VideoMemorySize(), 1));
}

// A bank switch re-resolves the selectors in the window without a remap;
// every view of the window must still show the current bank: a selector in
// the window, one based below it that reaches into it, one created while the
// bank is on, and the linear view.
TEST_F(MachineMemory, EveryViewOfTheWindowShowsTheCurrentBank) {
    uint8_t* video = detail::VideoMemory();
    // Each of the four 64 KiB banks gets its own mark at offset 0x100, so a wrong bank shows in
    // the value read.
    for (uint32_t bank = 0; bank < 4; ++bank) video[bank * 0x10000 + 0x100] = uint8_t(0xB0 + bank);
    // Base 0x90000 with limit 0x1FFFF ends at 0xAFFFF. Offset 0x10100 is therefore linear 0xA0100,
    // the same byte as offset 0x100 of the window.
    Selector below = DescriptorWith(0x90000, 0x1FFFF, false);
    detail::MapVideoWindow(0xA0000, 0);
    for (uint32_t bank : {2u, 1u, 3u}) {
        SCOPED_TRACE(bank);
        // Pointers are resolved again after each switch, because a switch may give the window's
        // selectors another host address. The banks are taken out of order, so that a view left on
        // an earlier bank is noticed.
        detail::SwitchVideoWindow(0xA0000, bank * 0x10000);
        const uint8_t want = uint8_t(0xB0 + bank);
        EXPECT_EQ(*Resolve(VideoWindowSelector(), 0x100, 1), want);
        EXPECT_EQ(*Resolve(below, 0x10100, 1), want);
        // Segment 0xA010 starts at 0xA0100. The first pass creates its selector and the later
        // passes get the same one back, so a kept selector must follow the switches too.
        EXPECT_EQ(*Resolve(SegmentToDescriptor(0xA010), 0, 1), want);
        EXPECT_EQ(*LinearToHost(0xA0100, 1), want);
        *Resolve(VideoWindowSelector(), 0x101, 1) = uint8_t(0xC0 + bank);
        EXPECT_EQ(video[bank * 0x10000 + 0x101], 0xC0 + bank);
    }
    FreeDescriptor(below);
    detail::SwitchVideoWindow(0xA0000, 0x20000);
    EXPECT_EQ(*Resolve(VideoWindowSelector(), 0x100, 1), 0xB2);
    EXPECT_EQ(*LinearToHost(0xA0100, 1), 0xB2);
    EXPECT_MACHINE_FAULT(Resolve(VideoWindowSelector(), 0x10000, 1));
    detail::MapVideoWindow(0xA0000, detail::kWindowUnmapped);
    EXPECT_EQ(*Resolve(VideoWindowSelector(), 0x100, 1), 0) << "plain memory again";
}

// A selector reaching over the window's edge sees the window through its
// conventional-memory view; what is written through it must land in the
// bank, and what was written straight into the bank meanwhile must stay (the
// web build keeps that view as a copy).
TEST_F(MachineMemory, WritesThroughTheWindowsViewReachTheBank) {
    uint8_t* video = detail::VideoMemory();
    Selector below = DescriptorWith(0x90000, 0x1FFFF, false);
    detail::MapVideoWindow(0xA0000, 0);
    detail::SwitchVideoWindow(0xA0000, 0x10000);
    *Resolve(below, 0x10010, 1) = 0x5A;
    // This byte bypasses the view. If the view is a copy, its byte here is out of date, and
    // writing the whole copy back at the next switch would destroy the 0x6B.
    video[0x10020] = 0x6B;
    detail::SwitchVideoWindow(0xA0000, 0x20000);
    EXPECT_EQ(video[0x10010], 0x5A) << "written through the view";
    EXPECT_EQ(video[0x10020], 0x6B) << "written straight into the bank";
    video[0x20010] = 0x7C;
    // Switching to the bank that is already on must still refresh the view, since the video memory
    // was changed directly after the last switch.
    detail::SwitchVideoWindow(0xA0000, 0x20000);
    EXPECT_EQ(*Resolve(below, 0x10010, 1), 0x7C) << "the view shows the bank switched to";
    *LinearToHost(0x9FFFF, 2) = 0x11;
    // The two-byte span crosses the window's edge. Its first byte, at 0x9FFFF, is offset 0xFFFF of
    // this selector and belongs to plain memory.
    EXPECT_EQ(*Resolve(below, 0xFFFF, 1), 0x11) << "plain memory below the window";
    FreeDescriptor(below);
    detail::MapVideoWindow(0xA0000, detail::kWindowUnmapped);
    EXPECT_EQ(video[0x10010], 0x5A);
}

// The runtime's B800h selector reaches from the middle of a second window at
// B0000h past its end, so it sees that window through its conventional view.
// Bank switches while nothing looks through the view remap nothing (a
// scattered read-modify-write switches per pixel); the first look shows the
// current bank, and the selectors' limits hold all the while.
TEST_F(MachineMemory, ViewsFollowBankSwitchesWhenLookedThrough) {
    uint8_t* video = detail::VideoMemory();
    for (uint32_t bank = 0; bank < 8; ++bank) video[bank * 0x10000 + 0x8010] = uint8_t(0xD0 + bank);
    const Selector text = TextScreenSelector();
    const Selector below = DescriptorWith(0x98000, 0x27FFF, false);  // up to BFFFFh
    const uint8_t plain = *Resolve(text, 0x10, 1);  // the text screen
    detail::MapVideoWindow(0xB0000, 0);
    const uint64_t before = detail::WindowViewsMade();
    for (int i = 0; i < 1000; ++i) detail::SwitchVideoWindow(0xB0000, uint32_t(i % 8) * 0x10000);
    const bool lazy = detail::WindowViewsFollowWhenLooked();
    if (lazy) {
        EXPECT_EQ(detail::WindowViewsMade(), before);
    }
    EXPECT_EQ(*Resolve(text, 0x10, 1), 0xD7);
    if (lazy) {
        EXPECT_EQ(detail::WindowViewsMade(), before + 1);
    }
    EXPECT_EQ(*Resolve(below, 0x20010, 1), 0xD7);
    *Resolve(text, 0x11, 1) = 0x99;
    for (uint32_t bank : {3u, 5u}) {
        SCOPED_TRACE(bank);
        detail::SwitchVideoWindow(0xB0000, bank * 0x10000);
        EXPECT_MACHINE_FAULT(Resolve(text, 0xFFFF, 2));
        EXPECT_MACHINE_FAULT(Resolve(below, 0x27FFF, 2));
        EXPECT_EQ(*Resolve(below, 0x20010, 1), 0xD0 + bank);
        EXPECT_EQ(*Resolve(text, 0x10, 1), 0xD0 + bank);
        EXPECT_EQ(*LinearToHost(0xB8010, 1), 0xD0 + bank);
    }
    EXPECT_EQ(video[0x78011], 0x99) << "written through the view at bank 7";
    FreeDescriptor(below);
    detail::SwitchVideoWindow(0xB0000, 0x10000);
    detail::MapVideoWindow(0xB0000, detail::kWindowUnmapped);
    EXPECT_EQ(*Resolve(text, 0x10, 1), plain) << "plain memory again";
}

TEST_F(MachineMemory, SecondBootStartsFresh) {
    Selector s = GlobalAllocFixed(1000);
    *Resolve(s, 0, 1) = 42;
    const uint32_t total = TotalFreeMemory();
    // There is no Shutdown before this boot, so Boot itself must discard the old heap, its
    // descriptors and its contents.
    Boot(testing::DefaultConfig());
    EXPECT_GT(TotalFreeMemory(), total);
    EXPECT_MACHINE_FAULT(Resolve(s, 0, 1));
    Selector again = GlobalAllocFixed(1000);
    EXPECT_EQ(*Resolve(again, 0, 1), 0);
}

}  // namespace
}  // namespace orbex::machine
