// Colour packing and the fixed palette and row converters.
#include <cstring>
#include <random>
#include <vector>

#include "pixel/color.h"
#include "support/machine_fixture.h"
#include "test_pixel_support.h"

namespace orbex {
namespace {

using testing::Block;
using testing::MachineTest;

// Checks colour packing at 15, 16 and 24 bits, first one colour at a time and then over whole
// rows. Fixed examples pin the bit layouts, and a round trip over all channel values shows which
// low bits are lost. The palette test then uses the pack routines as its reference, so it relies
// on the earlier tests holding. Row converters work on selector addresses, so their data sits in
// Block objects that are filled and read back through host pointers.
class PixelColor : public MachineTest {};

struct Rgb {
    int red, green, blue;
};

TEST_F(PixelColor, PackExamples) {
    struct Case {
        PackColorRoutine pack;
        Rgb in;
        uint32_t expected;
    };
    // Red, green and blue go in from high bits to low. For {8, 4, 8} at 16 bits, 8 >> 3 is 1 at
    // bit 11, 4 >> 2 is 1 at bit 5 and 8 >> 3 is 1 at bit 0, giving 0x0821.
    const Case cases[] = {
        {PackColor15, {255, 255, 255}, 0x7FFF},  {PackColor16, {255, 255, 255}, 0xFFFF},
        {PackColor24, {255, 255, 255}, 0xFFFFFF}, {PackColor16, {8, 4, 8}, 0x0821},
        {PackColor15, {8, 8, 8}, 0x0421},        {PackColor24, {0x12, 0x34, 0x56}, 0x123456},
        // Only the low byte of each 16-bit argument counts.
        {PackColor16, {0x1FF, 0x100, 0x2FF}, 0xF81F},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pack(uint16_t(c.in.red), uint16_t(c.in.green), uint16_t(c.in.blue)), c.expected);
    // Depth 32 shares the 24-bit routine, and a palette depth such as 8 has none, so callers must
    // be ready for a null pointer.
    EXPECT_EQ(PackColorFor(32), PackColor24);
    EXPECT_EQ(PackColorFor(8), nullptr);
    EXPECT_EQ(UnpackColorFor(15), UnpackColor15);
}

TEST_F(PixelColor, UnpackExamples) {
    struct Case {
        UnpackColorRoutine unpack;
        uint32_t colour;
        RgbTriple expected;  // blue, green, red
    };
    // Channels are shifted back up with zeros below, so a full 5-bit channel gives 248 and a full
    // 6-bit one 252, not 255. Bits above the pixel's own width are ignored, as with 0xAB and the
    // upper 0xFFFF here.
    const Case cases[] = {
        {UnpackColor15, 0x7FFF, {248, 248, 248}},
        {UnpackColor16, 0xFFFF, {248, 252, 248}},
        {UnpackColor24, 0xAB123456, {0x56, 0x34, 0x12}},
        {UnpackColor16, 0xFFFF0821, {8, 4, 8}},
    };
    for (const Case& c : cases) {
        RgbTriple t{};
        c.unpack(c.colour, t);
        EXPECT_EQ(t.blue, c.expected.blue) << std::hex << c.colour;
        EXPECT_EQ(t.green, c.expected.green) << std::hex << c.colour;
        EXPECT_EQ(t.red, c.expected.red) << std::hex << c.colour;
    }
}

// Every channel value: packing then unpacking clears the dropped low bits.
TEST_F(PixelColor, PackThenUnpackTruncatesEachChannel) {
    struct Depth {
        PackColorRoutine pack;
        UnpackColorRoutine unpack;
        int redMask, greenMask, blueMask;
    };
    const Depth depths[] = {{PackColor15, UnpackColor15, 0xF8, 0xF8, 0xF8},
                            {PackColor16, UnpackColor16, 0xF8, 0xFC, 0xF8},
                            {PackColor24, UnpackColor24, 0xFF, 0xFF, 0xFF}};
    // One channel at a time exposes bits that leak into a neighbouring field; the fourth colour
    // mixes all three. At 15 bits, 255 comes back as 255 & 0xF8 = 248.
    for (const Depth& d : depths)
        for (int v = 0; v < 256; ++v)
            for (const Rgb in : {Rgb{v, 0, 0}, Rgb{0, v, 0}, Rgb{0, 0, v}, Rgb{v, 255 - v, v ^ 0x5A}}) {
                RgbTriple t{};
                d.unpack(d.pack(uint16_t(in.red), uint16_t(in.green), uint16_t(in.blue)), t);
                ASSERT_EQ(t.red, in.red & d.redMask);
                ASSERT_EQ(t.green, in.green & d.greenMask);
                ASSERT_EQ(t.blue, in.blue & d.blueMask);
            }
}

TEST_F(PixelColor, PaletteToSlotsKeepsTheUpperHalves) {
    std::mt19937 random(7);
    constexpr uint32_t kCount = 256;
    Block palette(kCount * 4), slots(kCount * 4);
    std::vector<uint32_t> rgb(kCount);
    for (auto& v : rgb) v = random();
    rgb[0] = 0xFF8000;
    std::memcpy(palette.Host(), rgb.data(), kCount * 4);
    using Convert = void (*)(HugeAddress, HugeAddress, uint32_t);
    for (auto [convert, pack] : {std::pair<Convert, PackColorRoutine>{PaletteToSlots15, PackColor15},
                                 std::pair<Convert, PackColorRoutine>{PaletteToSlots16, PackColor16}}) {
        // The marker makes writes to the upper half visible: each 4-byte slot takes a 16-bit
        // colour in its low half and must keep 0xA5A5 above it.
        std::memset(slots.Host(), 0xA5, kCount * 4);
        convert(palette.At(0), slots.At(0), kCount);
        for (uint32_t i = 0; i < kCount; ++i) {
            uint32_t slot;
            std::memcpy(&slot, slots.Host() + 4 * i, 4);
            const uint32_t c = rgb[i];
            // The random top byte of an entry reaches the red argument through c >> 16, but
            // packing looks at the low byte alone, so it has no effect.
            ASSERT_EQ(slot & 0xFFFF, pack(uint16_t(c >> 16), uint16_t(c >> 8), uint16_t(c)));
            ASSERT_EQ(slot >> 16, 0xA5A5u);
        }
    }
    // The slots still hold the 16-bit results, since that conversion ran last. Red 0xFF gives
    // 0xF800 and green 0x80 gives 32 << 5 = 0x0400, together 0xFC00.
    uint32_t first;
    std::memcpy(&first, slots.Host(), 4);
    EXPECT_EQ(first & 0xFFFF, 0xFC00u);  // 0xFF8000 at 16 bits
}

TEST_F(PixelColor, SwapRgb24To32ReversesAndLeavesTheFourthByte) {
    Block source(9), destination(12);
    const uint8_t rgb[9] = {0x10, 0x20, 0x30, 1, 2, 3, 0xFF, 0, 0x80};
    std::memcpy(source.Host(), rgb, 9);
    std::memset(destination.Host(), 0x77, 12);
    SwapRgb24To32(source.At(0), destination.At(0), 3);
    const uint8_t expected[12] = {0x30, 0x20, 0x10, 0x77, 3, 2, 1, 0x77, 0x80, 0, 0xFF, 0x77};
    EXPECT_EQ(std::memcmp(destination.Host(), expected, 12), 0);
    // Both addresses lie one past the last byte of their blocks, so even a single access would be
    // out of range.
    SwapRgb24To32(source.At(9), destination.At(12), 0);  // count 0 touches nothing
}

}  // namespace
}  // namespace orbex
