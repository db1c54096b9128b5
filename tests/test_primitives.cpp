// Per-pixel primitives on image devices of every depth and on screen
// devices of every card profile: clipping at every edge, addressing, the
// saturating and blending arithmetic, and when banks are switched.
#include <gtest/gtest.h>

#include <cstring>

#include "device/device.h"
#include "support/drawing_fixture.h"

namespace orbex {
namespace {

using testing::BankCounter;
using testing::RawPixel;
using testing::SetRawPixel;
using testing::Target;
using testing::TargetTest;

// A value that uses every bit of the depth's encoding.
uint32_t Sample(uint16_t depth) {
    switch (depth) {
        case 8: return 0xA5;
        case 15: return 0x5AB6;
        case 16: return 0xA5B6;
        case 24: return 0xA5B6C7;
        default: return 0xA5B6C7D8;
    }
}

class PixelTest : public TargetTest {
protected:
    // Nonzero pixels in the top-left 80 x 80 corner.
    int CountDrawn() {
        int drawn = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 80; ++x) drawn += RawPixel(device, x, y) != 0;
        }
        return drawn;
    }
    void ClearCorner() { testing::ClearCorner(device, 80); }
};

TEST_P(PixelTest, PutAndGetClipAtEveryEdge) {
    // A 50 x 40 viewport at (10, 20); on the screens its rows cross a bank.
    SetViewport(device, 10, 20, 59, 59);
    struct Case {
        int32_t x, y;
        bool drawn;
    };
    const Case cases[] = {
        {0, 0, true},   {-1, 0, false}, {0, -1, false}, {49, 39, true},
        {50, 39, false}, {49, 40, false}, {25, 17, true}, {-2147483647 - 1, 0, false},
        {2147483647, 2147483647, false},
    };
    const uint32_t colour = Sample(device.depth);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        ClearCorner();
        device.PutPixel(c.x, c.y, colour, device);
        EXPECT_EQ(CountDrawn(), c.drawn ? 1 : 0);
        if (c.drawn) {
            EXPECT_EQ(RawPixel(device, 10 + c.x, 20 + c.y), colour);
        }
        // Outside the viewport GetPixel reads 0 even where memory is not.
        SetRawPixel(device, int32_t(std::clamp<int64_t>(int64_t(10) + c.x, 0, 79)),
                    int32_t(std::clamp<int64_t>(int64_t(20) + c.y, 0, 79)), colour);
        EXPECT_EQ(device.GetPixel(c.x, c.y, device), c.drawn ? colour : 0u);
    }
}

TEST_P(PixelTest, ViewportIsClippedToTheDevice) {
    const int32_t w = device.width, h = device.height;
    const uint32_t colour = Sample(device.depth);
    // Larger than the device on every side.
    SetViewport(device, -5, -5, int16_t(w + 100), int16_t(h + 100));
    device.PutPixel(0, 0, colour, device);   // (-5, -5): off the device
    device.PutPixel(w + 5, 5, colour, device);  // (w, 0): off the device
    device.PutPixel(5, h + 5, colour, device);
    EXPECT_EQ(CountDrawn(), 0);
    device.PutPixel(5, 5, colour, device);
    device.PutPixel(w + 4, h + 4, colour, device);
    EXPECT_EQ(RawPixel(device, 0, 0), colour);
    EXPECT_EQ(RawPixel(device, w - 1, h - 1), colour);
    EXPECT_EQ(device.GetPixel(w + 5, 5, device), 0u);
    // Inverted: nothing is inside.
    SetViewport(device, 30, 30, 20, 20);
    ClearCorner();
    device.PutPixel(0, 0, colour, device);
    device.BlendPixel(25, 25, 0xFFFFFF, 255, device);
    EXPECT_EQ(CountDrawn(), 0);
}

TEST_P(PixelTest, AddAndSubtractSaturatePerChannel) {
    struct Case {
        uint16_t depth;
        bool add;
        uint32_t pixel, colour, result;
    };
    const Case cases[] = {
        {32, true, 0x7FF0F0F0, 0x001F1F1F, 0x7FFFFFFF},  // the fourth byte stays
        {32, false, 0x7F102030, 0x00203010, 0x7F000020},
        {24, true, 0x10F020, 0x200020, 0x30F040},
        {24, true, 0xF0F0F0, 0x202020, 0xFFFFFF},
        {24, false, 0x102030, 0x203010, 0x000020},
        {16, false, 0x1234, 0xFFFF, 0x0000},
        {16, true, 0xF81F, 0x0821, 0xF83F},               // red and blue at 31, green 1
        {16, true, 0x07C0, 0x0040, 0x07E0},               // green reaches 63
        {15, true, 0x1234, 0x7FFF, 0x7FFF},
        {15, true, 0x8421, 0x0421, 0x0842},               // bit 15 of the result is 0
        {15, false, 0x7C1F, 0x0401, 0x781E},
    };
    int ran = 0;
    for (const Case& c : cases) {
        if (c.depth != device.depth) continue;
        SCOPED_TRACE(::testing::Message() << std::hex << c.pixel << (c.add ? "+" : "-") << c.colour);
        SetRawPixel(device, 3, 4, c.pixel);
        (c.add ? device.AddPixel : device.SubPixel)(3, 4, c.colour, device);
        EXPECT_EQ(RawPixel(device, 3, 4), c.result);
        ++ran;
    }
    if (device.depth == 8) {
        // No saturating forms at 8 bits: the slots are there and do nothing.
        SetRawPixel(device, 3, 4, 7);
        device.AddPixel(3, 4, 5, device);
        device.SubPixel(3, 4, 5, device);
        device.BlendPixel(3, 4, 0xFFFFFF, 255, device);
        device.HLine(0, 4, 10, 9, device);
        device.VLine(3, 0, 10, 9, device);
        device.StyledHLine(0, 4, 10, 9, 0, device);
        EXPECT_EQ(RawPixel(device, 3, 4), 7u);
    } else {
        EXPECT_GT(ran, 0);
    }
}

TEST_P(PixelTest, BlendWeighsTheColourAgainstThePixel) {
    if (device.depth == 8) GTEST_SKIP() << "no blend at 8 bits";
    struct Case {
        uint16_t depth;
        uint32_t pixel, colour;
        uint16_t alpha;
        uint32_t result;
    };
    const Case cases[] = {
        {32, 0x00000000, 0xFFFFFF, 255, 0x00FEFEFE},
        {32, 0x12345678, 0xFFFFFF, 0, 0x12345678},
        {32, 0x12345678, 0xFFFFFF, 0x100, 0x12345678},  // only the low byte counts
        {32, 0x00000000, 0xFFFFFF, 128, 0x007F7F7F},
        {24, 0x000000, 0xFFFFFF, 128, 0x7F7F7F},
        {24, 0xFFFFFF, 0x000000, 255, 0x000000},
        {16, 0x0000, 0xFFFFFF, 128, 0x7BEF},
        {16, 0xFFFF, 0x000000, 1, 0xF7DE},
        {15, 0x0000, 0xFFFFFF, 128, 0x3DEF},
        {15, 0x7FFF, 0x000000, 0, 0x7FFF},
    };
    for (const Case& c : cases) {
        if (c.depth != device.depth) continue;
        SCOPED_TRACE(::testing::Message() << std::hex << c.pixel << " a=" << c.alpha);
        SetRawPixel(device, 7, 9, c.pixel);
        device.BlendPixel(7, 9, c.colour, c.alpha, device);
        EXPECT_EQ(RawPixel(device, 7, 9), c.result);
    }
}

TEST_P(PixelTest, BlendTakesAbsoluteCoordinates) {
    if (device.depth == 8) GTEST_SKIP() << "no blend at 8 bits";
    SetViewport(device, 10, 10, 40, 40);
    device.BlendPixel(10, 10, 0xFFFFFF, 255, device);
    device.BlendPixel(41, 20, 0xFFFFFF, 255, device);
    device.BlendPixel(5, 20, 0xFFFFFF, 255, device);
    EXPECT_NE(RawPixel(device, 10, 10), 0u);
    EXPECT_EQ(RawPixel(device, 41, 20), 0u);
    // The banked 32-bit routine has 0 as its lower bounds.
    const bool zeroLowerBounds = Banked() && device.depth == 32;
    EXPECT_EQ(RawPixel(device, 5, 20) != 0, zeroLowerBounds);
}

TEST_P(PixelTest, PixelOffsetAndPages) {
    const uint32_t expected = 2 * device.bytesPerLine + 3 * device.bytesPerPixel;
    if (!Banked()) {
        EXPECT_EQ(device.PixelOffset(3, 2, device), expected);
        return;
    }
    BankCounter banks;
    // Row 100 of a 640-pixel screen lies in the second 64 KiB bank or later.
    const uint32_t far = 100 * device.bytesPerLine + 3 * device.bytesPerPixel;
    EXPECT_EQ(device.PixelOffset(3, 100, device), far & 0xFFFF);
    EXPECT_EQ(currentBank, far >> 16);
    EXPECT_EQ(banks.setCalls, 1);
    // Drawing goes to the page lineOffset names.
    device.lineOffset = 480;
    device.PutPixel(1, 1, Sample(device.depth), device);
    device.lineOffset = 0;
    EXPECT_EQ(RawPixel(device, 1, 481), Sample(device.depth));
    EXPECT_EQ(RawPixel(device, 1, 1), 0u);
}

// Rows of more than 64 KiB: the linear offset is not cut to 16-bit parts,
// so it agrees with where PutPixel writes.
using WideImageTest = testing::LibraryTestBase;

TEST_F(WideImageTest, LinearPixelOffsetAgreesWithPutPixel) {
    Image image{};
    Device device;
    ASSERT_EQ(AllocImage(image, 16400, 2, 32, 1, 0), kOk);
    ASSERT_TRUE(CreateImageDevice(device, image));
    ASSERT_EQ(device.bytesPerLine, 65600u);
    EXPECT_EQ(device.PixelOffset(16390, 1, device), 65600u + 16390u * 4);
    device.PutPixel(16390, 1, 0x00ABCDEF, device);
    uint32_t stored = 0;
    std::memcpy(&stored, HostPointer({65600u + 16390u * 4, image.memory}, 4), 4);
    EXPECT_EQ(stored, 0x00ABCDEFu);
    DestroyImageDevice(device);
    FreeImage(image);
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16},  {"vbe2", 24},  {"vbe2", 32},  {"vbe2", 32, kScreenBanked},
    {"vbe12", 15}, {"vbe12", 16}, {"split", 16}, {"split", 15},
};
INSTANTIATE_TEST_SUITE_P(Targets, PixelTest, ::testing::ValuesIn(kTargets), testing::TargetName);

class BankedPixelTest : public TargetTest {};

TEST_P(BankedPixelTest, BanksSwitchOnlyWhenTheBankChanges) {
    ASSERT_TRUE(Banked());
    BankCounter banks;
    const uint32_t colour = Sample(device.depth);
    device.PutPixel(0, 0, colour, device);
    banks.Reset();
    device.PutPixel(0, 200, colour, device);  // another bank
    EXPECT_EQ(banks.setCalls, 1);
    device.PutPixel(1, 200, colour, device);  // the same one
    device.GetPixel(2, 200, device);
    EXPECT_EQ(banks.setCalls, 1);
    device.PutPixel(1, 0, colour, device);
    EXPECT_EQ(banks.setCalls, 2);
    EXPECT_EQ(RawPixel(device, 0, 200), colour);
    EXPECT_EQ(RawPixel(device, 1, 200), colour);
    EXPECT_EQ(device.GetPixel(1, 200, device), colour);
}

const Target kBankedTargets[] = {
    {"vbe2", 32, kScreenBanked}, {"vbe12", 16}, {"split", 15},
};
INSTANTIATE_TEST_SUITE_P(Banked, BankedPixelTest, ::testing::ValuesIn(kBankedTargets),
                         testing::TargetName);

}  // namespace
}  // namespace orbex
