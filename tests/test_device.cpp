// Devices: screen creation on the active driver with every refusal, image
// devices and their lock, base initialisation, the viewport, ClearDevice on
// linear, banked and image devices, and PutImage's choice of slot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/graphics_core.h"
#include "video/driver.h"
#include "device/device.h"
#include "support/drawing_fixture.h"
#include "transfer/get_image.h"
#include "transfer/put_image.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::BankCounter;
using testing::FillRaw;
using testing::LibraryConfig;
using testing::LibraryTestBase;
using testing::RawPixel;
using testing::SetRawPixel;
using testing::StartLibrary;

// PutPixel is compared with the slot of a freshly constructed record, not with null, so the check
// holds whatever a default Device keeps there. It samples five members; a field outside these
// could still hold an old value and pass.
bool IsEmpty(const Device& device) {
    const Device empty;
    return device.kind == 0 && device.open == 0 && device.workBuffer == 0 &&
           device.PutPixel == empty.PutPixel && device.image == nullptr;
}

// The device goes before the library is taken down, also when an ASSERT ends a test early. Tests
// that have already destroyed it rely on DestroyDevice doing nothing on an empty record.
class ScreenDeviceTest : public LibraryTestBase {
protected:
    void TearDown() override {
        DestroyDevice(device);
        LibraryTestBase::TearDown();
    }
    Device device;
};

TEST_F(ScreenDeviceTest, CreatesTheModeAndRestoresTextOnDestruction) {
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, kScreenDepth16Or15, 0));
    EXPECT_EQ(device.depth, 16);
    EXPECT_EQ(device.width, 640);
    EXPECT_EQ(device.height, 480);
    EXPECT_EQ(device.kind, kDeviceKindScreen);
    EXPECT_TRUE(IsLinear(device));
    EXPECT_EQ(device.modeActive, 1);
    EXPECT_EQ(device.open, 1);
    EXPECT_EQ(device.viewLeft, 0);
    // Viewport edges are inclusive, so a 640-pixel width ends at 639. The half width comes from
    // right minus left: 639 shifted right by one is 319, not 320.
    EXPECT_EQ(device.viewRight, 639);
    EXPECT_EQ(device.viewBottom, 479);
    EXPECT_EQ(device.viewHalfWidth, 319u);
    EXPECT_EQ(device.LineStyle, kSolidLineStyle);
    const uint8_t solid[kFillPatternSize] = {1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(device.FillPattern, solid, sizeof solid), 0);
    EXPECT_EQ(device.font, &SystemFont);
    EXPECT_NE(device.workBuffer, 0);
    EXPECT_EQ(device.paletteBlock, 0);
    // White packs to sixteen set bits, which tells this mode from a 15-bit one, where five bits
    // per colour would give 0x7FFF.
    EXPECT_EQ(device.PackColor(255, 255, 255), 0xFFFFu);
    EXPECT_EQ(device.textScaleX, 0.0);
    EXPECT_TRUE(machine::CurrentVideoState().graphics);
    EXPECT_EQ(SavedTextScreen.saved, 1);

    // Creating again on the open record closes the first mode.
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 32, 0));
    EXPECT_EQ(device.depth, 32);
    EXPECT_EQ(machine::CurrentVideoState().bitsPerPixel, 32);

    // Destruction brings back BIOS text mode 3, drops the saved text screen and empties the
    // record. The emptied record is what makes the two further destroy calls below, and the one in
    // TearDown, harmless.
    DestroyScreenDevice(device);
    EXPECT_FALSE(machine::CurrentVideoState().graphics);
    EXPECT_EQ(machine::CurrentVideoState().biosMode, 3);
    EXPECT_EQ(SavedTextScreen.saved, 0);
    EXPECT_TRUE(IsEmpty(device));
    DestroyScreenDevice(device);  // nothing left to destroy
    DestroyDevice(device);
}

TEST_F(ScreenDeviceTest, TakesTheSmallestModeAtLeastAsLarge) {
    // Without kScreenAtLeast the size must match a mode exactly. With it the device takes the size
    // of the mode found, 640 by 480, and the viewport follows that size, not the 600 by 400 asked
    // for.
    EXPECT_FALSE(CreateScreenDevice(device, 600, 400, 16, 0));
    ASSERT_TRUE(CreateScreenDevice(device, 600, 400, 16, kScreenAtLeast));
    EXPECT_EQ(device.width, 640);
    EXPECT_EQ(device.height, 480);
    EXPECT_EQ(device.viewRight, 639);
    EXPECT_EQ(device.viewBottom, 479);
}

TEST_F(ScreenDeviceTest, Refusals) {
    struct Case {
        const char* card;
        // The width has 32 bits so that 0x10000 + 640 reaches the call whole. A 16-bit field would
        // cut it to 640 here, and the case would ask for a valid mode.
        uint32_t width, height, depthCode, flags;
    };
    const Case cases[] = {
        {"vbe2", 640, 480, 8, 0},             // an 8-bit mode exists, the code is refused
        {"vbe2", 640, 480, 0x12, 0},
        {"vbe2", 640, 480, 1, 0},
        {"vbe2", 641, 480, 16, 0},
        {"vbe2", 0x10000 + 640, 480, 16, 0},  // not cut to 640
        {"vbe12", 640, 480, 24, 0},           // no linear access for 24 bits
        {"vbe12", 640, 480, 32, 0},           // no such mode
        {"split", 640, 480, 24, 0},           // set banked: no routine set for it
        {"vbe2", 640, 480, 24, kScreenBanked},
        {"none", 640, 480, 16, 0},            // no working driver
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " " << c.width << "x" << c.height
                                          << " code " << c.depthCode);
        StartLibrary(LibraryConfig(c.card));
        EXPECT_FALSE(CreateScreenDevice(device, c.width, c.height, c.depthCode, c.flags));
        // One record serves all the cases, so each refusal must leave it empty for the next. The
        // machine must also be in text mode, whether the refusal came before a mode was set or
        // after.
        EXPECT_TRUE(IsEmpty(device));
        EXPECT_EQ(SavedTextScreen.saved, 0);  // discarded, or never saved
        EXPECT_FALSE(machine::CurrentVideoState().graphics);
    }
}

TEST_F(ScreenDeviceTest, DepthCodesChooseAmongTheCardsModes) {
    struct Case {
        const char* card;
        uint32_t depthCode;
        uint16_t depth;  // 0: refused
    };
    // A code such as 0x88 does not name one depth: it gives 32 bits on the first card and 16 on
    // the other. A depth of 0 serves both checks below, as creation must fail and the record must
    // then read depth 0.
    const Case cases[] = {
        {"vbe2", 15, 15},   {"vbe2", 16, 16},   {"vbe2", 24, 24},   {"vbe2", 32, 32},
        {"vbe2", 0x81, 16}, {"vbe2", 0x82, 32}, {"vbe2", 0x84, 32}, {"vbe2", 0x88, 32},
        {"vbe12", 0x82, 0},  // only a banked 24-bit mode: no routine set for it
        {"vbe12", 0x84, 0},
        {"vbe12", 0x88, 16}, {"vbe12", 0x81, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.card << " code " << c.depthCode);
        StartLibrary(LibraryConfig(c.card));
        const bool created = CreateScreenDevice(device, 640, 480, c.depthCode, 0);
        EXPECT_EQ(created, c.depth != 0);
        EXPECT_EQ(device.depth, c.depth);
        // The mode is closed before the next round starts the library with another card. After a
        // refused case this call finds an empty record and does nothing.
        DestroyDevice(device);
        EXPECT_FALSE(machine::CurrentVideoState().graphics);
    }
}

TEST_F(ScreenDeviceTest, BankedScreensPointTheHooksAtTheDriver) {
    StartLibrary(LibraryConfig("vbe12"));
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 16, 0));
    EXPECT_FALSE(IsLinear(device));
    // The bank hooks are globals, not members of the device, so creating a banked screen has to
    // point them at its driver. The image slots in the record must be the banked routines as well;
    // an image device gets the linear ones.
    EXPECT_EQ(SetBankHook, device.driver->SetBank);
    EXPECT_EQ(NextBankHook, device.driver->NextBank);
    EXPECT_EQ(PrevBankHook, device.driver->PrevBank);
    EXPECT_EQ(device.PutImageDirect, PutImageDirectBanked);
    EXPECT_EQ(device.PutImageConverted, PutImageConvertedBanked);
    EXPECT_EQ(device.GetImage, GetImageBanked);
    EXPECT_NE(device.StretchImage, nullptr);
    // Separate read and write windows.
    StartLibrary(LibraryConfig("split"));
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 15, 0));
    EXPECT_NE(device.flags & kDeviceSeparateWindows, 0u);
    EXPECT_NE(device.readSelector, device.writeSelector);
}

// ClearDevice of a banked 640 x 480 16-bit screen: 614400 bytes, nine whole
// windows and a last piece of 24576 bytes.
TEST_F(ScreenDeviceTest, ClearsABankedScreenWindowByWindow) {
    StartLibrary(LibraryConfig("vbe12"));
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 16, 0));
    FillRaw(device, 0xFFFF);
    SetRawPixel(device, 0, 480, 0x1234);  // the first pixel of the next page
    // The counter starts after the fills, so that bank changes made by the test's own drawing stay
    // out of the counts.
    BankCounter banks;
    ClearDevice(device);
    // The first window needs no step forward and nine steps reach the tenth, partial one. No step
    // back is expected, as the clear runs through the memory in one direction.
    EXPECT_EQ(banks.nextCalls, 9);
    EXPECT_EQ(banks.prevCalls, 0);
    // Pixels left over are counted and checked once, so a failed clear gives one message and not
    // up to 307200.
    int left = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) left += RawPixel(device, x, y) != 0;
    }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(RawPixel(device, 0, 480), 0x1234u);

    // The second page starts inside bank 9: the first piece is the rest of it.
    FillRaw(device, 0x1111);
    // lineOffset counts rows: 480 rows of 1280 bytes put the page at byte 614400, which is 9 *
    // 65536 + 24576. Bank 9 therefore has 40960 bytes left, and the other 573440 fill 8.75
    // windows, which again takes nine steps.
    device.lineOffset = 480;
    FillRaw(device, 0x2222);
    banks.Reset();
    ClearDevice(device);
    EXPECT_EQ(banks.nextCalls, 9);  // 614400 - 40960 bytes after the first piece
    EXPECT_EQ(RawPixel(device, 639, 479), 0u);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
    // RawPixel follows lineOffset too, so setting it back makes the next check look at the first
    // page, which must still hold its own fill.
    device.lineOffset = 0;
    EXPECT_EQ(RawPixel(device, 639, 479), 0x1111u);

    // A page past the card's memory: the window cannot be moved there, so
    // a clear would land on whatever bank it showed last (here bank 0).
    device.GetPixel(0, 0, device);
    // Row 30000 starts at byte 38400000, in bank 585. The GetPixel call above has left bank 0
    // showing, so a clear that ignored the failed move would wipe the start of the first page.
    device.lineOffset = 30000;
    ClearDevice(device);
    device.lineOffset = 0;
    EXPECT_EQ(RawPixel(device, 0, 0), 0x1111u);
    // Row 50 is the last row wholly inside bank 0: its final pixel is at byte 65278. Together with
    // pixel (0, 0) this checks both ends of the bank.
    EXPECT_EQ(RawPixel(device, 639, 50), 0x1111u);
}

TEST_F(ScreenDeviceTest, ClearsALinearScreen) {
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 32, 0));
    FillRaw(device, 0xFFFFFFFF);
    ClearDevice(device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
    EXPECT_EQ(RawPixel(device, 639, 479), 0u);
    // A page far past the video memory clears nothing rather than fault.
    device.lineOffset = 100000;
    // At four bytes a pixel a row takes at least 2560 bytes, so row 100000 starts at byte
    // 256000000 or beyond.
    EXPECT_NO_MACHINE_FAULT(ClearDevice(device));
}

// --- Image devices ------------------------------------------------------------

class ImageDeviceTest : public LibraryTestBase {
protected:
    // The order matters: a live device keeps its image locked and FreeImage refuses a locked
    // image, so the device has to go first. The image may already be free here, and the result is
    // not checked.
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(image);
        LibraryTestBase::TearDown();
    }
    // The braces zero the record, which makes it a free image. Refusals passes it on in that
    // state, and TearDown can hand it to FreeImage when nothing was allocated.
    Image image{};
    Device device;
};

TEST_F(ImageDeviceTest, DrawsIntoTheImageAndLocksIt) {
    ASSERT_EQ(AllocImage(image, 30, 20, 24, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    EXPECT_EQ(device.kind, kDeviceKindImage);
    EXPECT_EQ(device.image, &image);
    EXPECT_EQ(device.depth, 24);
    // The unary plus hands the macro a plain value; without it EXPECT_EQ would bind a reference to
    // the field itself.
    EXPECT_EQ(device.bytesPerLine, +image.bytesPerLine);
    EXPECT_EQ(device.memorySize, +image.size);
    EXPECT_EQ(device.viewBottom, 19);
    EXPECT_EQ(device.modeRef, 0u);
    EXPECT_EQ(device.PutImageDirect, PutImageDirectLinear);
    EXPECT_EQ(device.PutImageConverted, PutImageConvertedLinear);
    EXPECT_EQ(device.GetImage, GetImageLinear);
    EXPECT_EQ(FreeImage(image), kErrorLocked);
    // Row 3, pixel 2, at three bytes a pixel. Four bytes are asked for so that the one after the
    // pixel can be watched for a write that is too wide.
    uint8_t* at = HostPointer({3 * image.bytesPerLine + 2 * 3, image.memory}, 4);
    at[3] = 0x77;
    // The top byte 0xFF has no place in a 24-bit pixel and must be dropped. The rest is stored low
    // byte first, as EF CD AB, and reads back as 0xABCDEF.
    device.PutPixel(2, 3, 0xFFABCDEF, device);
    EXPECT_EQ(at[0], 0xEF);
    EXPECT_EQ(at[1], 0xCD);
    EXPECT_EQ(at[2], 0xAB);
    EXPECT_EQ(at[3], 0x77);  // three bytes stored, no more
    EXPECT_EQ(device.GetPixel(2, 3, device), 0xABCDEFu);
    DestroyImageDevice(device);
    EXPECT_EQ(image.flags & kImageLocked, 0u);
    EXPECT_EQ(FreeImage(image), kOk);
}

TEST_F(ImageDeviceTest, EightBitDevicesOwnAZeroedPaletteAndColourTable) {
    ASSERT_EQ(AllocImage(image, 16, 16, 8, 1, 0), kOk);
    // Leave dirty memory where the device's blocks will come from.
    Selector dirty = 0;
    AllocBlock(dirty, 0x10000);
    ASSERT_NE(dirty, 0);
    std::memset(HostPointer({0, dirty}, 0x10000), 0xA5, 0x10000);
    FreeBlock(dirty);
    ASSERT_TRUE(CreateImageDevice(device, image));
    ASSERT_NE(device.paletteBlock, 0);
    ASSERT_NE(device.colourTable, 0);
    EXPECT_EQ(device.paletteValid, 1);
    // One zero buffer serves both comparisons, so kDevicePaletteSize must not exceed
    // kDeviceColourTableSize, or the first comparison would read past its end.
    const std::vector<uint8_t> zeros(kDeviceColourTableSize, 0);
    EXPECT_EQ(std::memcmp(HostPointer({0, device.paletteBlock}, kDevicePaletteSize), zeros.data(),
                          kDevicePaletteSize), 0);
    EXPECT_EQ(std::memcmp(HostPointer({0, device.colourTable}, kDeviceColourTableSize),
                          zeros.data(), kDeviceColourTableSize), 0);
    EXPECT_EQ(device.PackColor(255, 255, 255), 0u);  // no colour packing at 8 bits
    const uint32_t before = machine::TotalFreeMemory();
    DestroyImageDevice(device);
    // The gain must exceed the colour table's own size, so giving back that block alone would not
    // pass.
    EXPECT_GT(machine::TotalFreeMemory(), before + kDeviceColourTableSize);
}

TEST_F(ImageDeviceTest, Refusals) {
    EXPECT_FALSE(CreateImageDevice(device, image));  // a free record
    // A 4-bit image can be allocated but cannot carry a device. The refusal must not leave it
    // locked, or it could no longer be freed.
    ASSERT_EQ(AllocImage(image, 8, 8, 4, 1, ImagePaletted), kOk);
    EXPECT_FALSE(CreateImageDevice(device, image));
    EXPECT_TRUE(IsEmpty(device));
    EXPECT_EQ(image.flags & kImageLocked, 0u);
    // Never created: destruction does nothing.
    Device never;
    DestroyImageDevice(never);
    DestroyScreenDevice(never);
    DestroyDevice(never);
    EXPECT_TRUE(IsEmpty(never));
}

TEST_F(ImageDeviceTest, RefusedWhenItsBlocksCannotBeHad) {
    // The image is allocated before the heap is used up, so that only the device's own blocks can
    // be lacking.
    ASSERT_EQ(AllocImage(image, 8, 8, 16, 1, 0), kOk);
    std::vector<Selector> hog;
    // Take the heap in ever smaller blocks (a large block is rounded up to
    // whole pages, so the largest free block itself may not be granted).
    for (uint32_t size = machine::LargestFreeBlock(); size >= kWorkBufferSize;) {
        // After a grant the size starts again from the largest block left; after a refusal it is
        // halved, so the loop ends either way.
        Selector block = 0;
        AllocBlock(block, size);
        if (block != 0) hog.push_back(block);
        size = block != 0 ? machine::LargestFreeBlock() : size / 2;
    }
    // Halving can bring the size below the limit while a larger block is still free, so the end of
    // the loop alone does not prove the heap is short enough for this test.
    ASSERT_LT(machine::LargestFreeBlock(), kWorkBufferSize);
    EXPECT_FALSE(CreateImageDevice(device, image));
    EXPECT_TRUE(IsEmpty(device));
    EXPECT_EQ(image.flags & kImageLocked, 0u);
    for (Selector& block : hog) FreeBlock(block);
}

TEST_F(ImageDeviceTest, ClearsOnlyItsOwnFrame) {
    ASSERT_EQ(AllocImage(image, 10, 4, 16, 3, 0), kOk);
    const uint32_t blockSize = image.size;
    // The frame is selected before the device is created, and the device's base offset must then
    // equal that frame's data offset.
    ASSERT_EQ(SelectFrame(image, 1), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    EXPECT_EQ(device.baseOffset, +image.dataOffset);
    for (uint32_t i = 0; i < 4 * image.bytesPerLine; ++i) {
        HostPointer({image.dataOffset + i, image.memory}, 1)[0] = 0x5A;
    }
    // This is a copy of the whole block, while the pointer taken after the clear looks at live
    // memory. Bytes outside the frame are compared with the copy, so their values need not be
    // known.
    const std::vector<uint8_t> before(HostPointer({0, image.memory}, blockSize),
                                      HostPointer({0, image.memory}, blockSize) + blockSize);
    ClearDevice(device);
    const uint8_t* after = HostPointer({0, image.memory}, blockSize);
    for (uint32_t i = 0; i < blockSize; ++i) {
        const bool inFrame = i >= image.dataOffset && i < image.dataOffset + 4 * image.bytesPerLine;
        ASSERT_EQ(after[i], inFrame ? 0 : before[i]) << "byte " << i;
    }
    // Drawing lands in the selected frame.
    device.PutPixel(1, 0, 0x4321, device);
    // Pixel 1 starts two bytes into the row at 16 bits, and the low byte of 0x4321 comes first in
    // memory.
    EXPECT_EQ(HostPointer({image.dataOffset + 2, image.memory}, 1)[0], 0x21);
}

TEST_F(ImageDeviceTest, AcceleratedClearReplacesTheFill) {
    ASSERT_EQ(AllocImage(image, 8, 8, 16, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    testing::FillRaw(device, 0x1234);
    // A lambda without captures converts to a plain function pointer, so the counter has to be
    // static. A static keeps its value between runs in one process, hence the reset on the next
    // line.
    static int calls;
    calls = 0;
    device.AcceleratedC = [] { ++calls; };
    ClearDevice(device);
    EXPECT_EQ(calls, 1);
    // The old fill is still there, which shows that the hook runs instead of the built-in clear
    // and not in addition to it. Once the slot is null, the built-in clear works again.
    EXPECT_EQ(RawPixel(device, 7, 7), 0x1234u);
    device.AcceleratedC = nullptr;
    ClearDevice(device);
    EXPECT_EQ(RawPixel(device, 7, 7), 0u);
}

TEST_F(ImageDeviceTest, CloseHookRunsFirstOnDestruction) {
    ASSERT_EQ(AllocImage(image, 8, 8, 32, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    static Selector workAtClose;
    static int calls;
    calls = 0;
    // The hook notes the work buffer it sees. A selector other than zero means it ran before
    // destruction emptied the record, so a hook can still use the device.
    device.closeHook = [](Device& d) {
        ++calls;
        workAtClose = d.workBuffer;
    };
    DestroyImageDevice(device);
    EXPECT_EQ(calls, 1);
    EXPECT_NE(workAtClose, 0);
}

TEST_F(ImageDeviceTest, ViewportOfAnImageWiderThan32767CoversIt) {
    ASSERT_EQ(AllocImage(image, 40000, 2, 8, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    // In a signed 16-bit field 39999 would turn into -25537, and the viewport would no longer
    // cover the image.
    EXPECT_EQ(device.viewRight, 39999);
    EXPECT_EQ(device.viewWidth32, 39999);
    device.PutPixel(39999, 1, 0x5A, device);
    EXPECT_EQ(HostPointer({image.bytesPerLine + 39999, image.memory}, 1)[0], 0x5A);
    EXPECT_EQ(device.GetPixel(39999, 1, device), 0x5Au);
}

TEST_F(ImageDeviceTest, ViewportIsStoredUnchecked) {
    ASSERT_EQ(AllocImage(image, 8, 8, 16, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    // Right is one less than left and bottom one less than top, so both differences are -1.
    // Halving 0xFFFFFFFF with a logical shift gives 0x7FFFFFFF, where an arithmetic shift would
    // leave it unchanged. Callers must therefore put the edges in order themselves.
    SetViewport(device, 10, 20, 9, 19);
    EXPECT_EQ(device.viewLeft, 10);
    EXPECT_EQ(device.viewBottom, 19);
    EXPECT_EQ(device.viewWidth, -1);
    EXPECT_EQ(device.viewHeight, -1);
    EXPECT_EQ(device.viewWidth32, -1);
    EXPECT_EQ(device.viewHalfWidth, 0x7FFFFFFFu);  // a logical shift
}

TEST_F(ImageDeviceTest, PutImageChoosesItsSlot) {
    static int direct, converted;
    struct Case {
        uint16_t imageDepth;
        uint32_t imageFlags;
        uint16_t deviceDepth;
        uint32_t mode;
        bool expectDirect;
    };
    // In these cases the converted slot is taken when the depths differ, when the image has alpha,
    // or when the mode adds or subtracts. A paletted 8-bit image on an 8-bit device stays direct.
    const Case cases[] = {
        {16, 0, 32, 0, false},
        {16, 0, 16, 0, true},
        {16, 0, 16, 0x0100, false},  // add
        {16, 0, 16, 0x0200, false},  // subtract
        {16, 0, 16, 0x0800, true},   // a raster operation stays direct
        {32, ImageAlpha, 32, 0, false},
        {32, 0, 32, 0, true},
        {8, ImagePaletted, 8, 0, true},
    };
    Image picture{};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.imageDepth << " on " << c.deviceDepth);
        ASSERT_EQ(AllocImage(image, 8, 8, c.deviceDepth, 1, 0), kOk);
        ASSERT_TRUE(CreateImageDevice(device, image));
        ASSERT_EQ(AllocImage(picture, 4, 4, c.imageDepth, 1, c.imageFlags), kOk);
        direct = converted = 0;
        // The slots are replaced after creation, which fills them, and count calls without
        // drawing. PutImage must read them from the record for the counters to move.
        device.PutImageDirect = [](int32_t, int32_t, const Image&, uint32_t, Device&) { ++direct; };
        device.PutImageConverted = [](int32_t, int32_t, const Image&, uint32_t, Device&) {
            ++converted;
        };
        PutImage(1, 1, picture, c.mode, device);
        EXPECT_EQ(direct, c.expectDirect ? 1 : 0);
        EXPECT_EQ(converted, c.expectDirect ? 0 : 1);
        FreeImage(picture);
        // The freed record is passed in on purpose; the sum stays at the one call made before.
        PutImage(1, 1, picture, c.mode, device);  // not an image: nothing
        EXPECT_EQ(direct + converted, 1);
        // Destroying the device lifts the lock, without which the FreeImage below would be refused
        // and the next round could not start from a free record.
        DestroyImageDevice(device);
        ASSERT_EQ(FreeImage(image), kOk);
    }
}

}  // namespace
}  // namespace orbex
