// The transfer slots on image devices and on linear and banked screens:
// clipping, colour keys, raster operations, add, subtract, opacity,
// conversion across the window end, GetImage, the routine table's binding,
// and random transfers that must never leave a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <random>
#include <vector>

#include "core/cpu_features.h"
#include "core/graphics_core.h"
#include "pixel/row_converter.h"
#include "pixel/simd_wide.h"
#include "support/drawing_fixture.h"
#include "transfer/rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::BankCounter;
using testing::LibraryTestBase;
using testing::RawPixel;
using testing::SetRawPixel;
using testing::Target;
using testing::TargetName;
using testing::TargetTest;

// --- images --------------------------------------------------------------------

uint8_t* ImageBytes(const Image& image) {
    return machine::Resolve(image.memory, image.dataOffset, image.height * image.bytesPerLine);
}
uint32_t ImagePixel(const Image& image, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, ImageBytes(image) + y * image.bytesPerLine + x * image.bytesPerPixel,
                image.bytesPerPixel);
    return v;
}
void SetImagePixel(Image& image, uint32_t x, uint32_t y, uint32_t v) {
    std::memcpy(ImageBytes(image) + y * image.bytesPerLine + x * image.bytesPerPixel, &v,
                image.bytesPerPixel);
}
void Paint(Image& image, const std::function<uint32_t(uint32_t, uint32_t)>& value) {
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) SetImagePixel(image, x, y, value(x, y));
}
// A value that tells the pixel's place, within the depth's bits.
uint32_t Tag(uint16_t depth, uint32_t x, uint32_t y) {
    const uint32_t v = (x * 7 + y * 131 + 1) * 0x010203u;
    return depth == 8 ? v % 255 : depth == 15 ? v & 0x7FFF : depth == 16 ? v & 0xFFFF : v & 0xFFFFFF;
}
uint32_t PaletteAt(const Image& image, uint32_t index) {
    uint32_t v;
    std::memcpy(&v, machine::Resolve(image.memory, image.paletteOffset + 4 * index, 4), 4);
    return v;
}
void SetPalette(Image& image, uint32_t index, uint32_t rgb) {
    std::memcpy(machine::Resolve(image.memory, image.paletteOffset + 4 * index, 4), &rgb, 4);
}

uint16_t To16(uint32_t rgb) {
    return uint16_t((rgb >> 8 & 0xF800) | (rgb >> 5 & 0x07E0) | (rgb >> 3 & 0x001F));
}

// Everything the device shows, row by row, read past the windows.
std::vector<uint32_t> Snapshot(const Device& device) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x) pixels.push_back(RawPixel(device, x, y));
    return pixels;
}

// --- clipping, on every kind of target ------------------------------------------------

class TransferOnTarget : public TargetTest {};

// An image placed across the viewport's corners draws from its first visible
// pixel on; nothing outside the viewport changes.  Copy, key and conversion
// share the clipping.
TEST_P(TransferOnTarget, ClippingStartsTheSourceAtTheFirstVisiblePixel) {
    const uint16_t depth = device.depth;
    SetViewport(device, 20, 10, 120, 90);
    Image picture{};
    ASSERT_EQ(AllocImage(picture, 30, 25, depth, 1, 0), 0);
    Paint(picture, [&](uint32_t x, uint32_t y) { return Tag(depth, x, y); });
    struct Case {
        int32_t x, y;          // relative position
        uint32_t flags;        // image flags
    };
    const Case cases[] = {{-3, -2, 0}, {-7, 0, ImageKeyed}, {90, 70, 0}, {-29, -24, ImageKeyed}};
    for (const Case& c : cases) {
        testing::FillRaw(device, 0);
        picture.flags = (picture.flags & ~ImageKeyed) | c.flags;
        picture.keyColour = 0xFFFFFFFF;  // no pixel has it
        PutImage(c.x, c.y, picture, 0, device);
        for (int32_t y = 0; y < device.height && y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                const int32_t ix = x - 20 - c.x, iy = y - 10 - c.y;
                const bool inside = x >= 20 && x <= 120 && y >= 10 && y <= 90 && ix >= 0 &&
                                    iy >= 0 && ix < 30 && iy < 25;
                const uint32_t expected = inside ? Tag(depth, ix, iy) : 0;
                ASSERT_EQ(RawPixel(device, x, y), expected)
                    << "at " << x << "," << y << " for " << c.x << "," << c.y;
            }
    }
    FreeImage(picture);
}

// A 24-bit image converted onto the target (its depth where it differs)
// clips like a direct copy.
TEST_P(TransferOnTarget, ConvertedTransferClipsTheSameWay) {
    if (device.depth != 16 && device.depth != 32) GTEST_SKIP() << "converter pairs used: 24 -> 16/32";
    Image picture{};
    ASSERT_EQ(AllocImage(picture, 40, 8, 24, 1, 0), 0);
    Paint(picture, [](uint32_t x, uint32_t y) { return Tag(24, x, y); });
    testing::FillRaw(device, 0);
    PutImage(-5, -3, picture, 0, device);
    for (uint32_t y = 0; y < 5; ++y)
        for (uint32_t x = 0; x < 35; ++x) {
            const uint32_t rgb = Tag(24, x + 5, y + 3);
            ASSERT_EQ(RawPixel(device, x, y), device.depth == 16 ? To16(rgb) : rgb) << x << "," << y;
        }
    EXPECT_EQ(RawPixel(device, 35, 0), 0u);
    FreeImage(picture);
}

// A rectangle with its corners exchanged copies the same pixels; one cut at
// the top stores its first visible row as many image rows down as were cut.
TEST_P(TransferOnTarget, GetImageOrdersCornersAndKeepsTheCutRows) {
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) SetRawPixel(device, x, y, Tag(device.depth, x, y));
    Image a{}, b{};
    ASSERT_EQ(AllocImage(a, 12, 12, device.depth, 1, 0), 0);
    ASSERT_EQ(AllocImage(b, 12, 12, device.depth, 1, 0), 0);
    Paint(a, [](uint32_t, uint32_t) { return 0x5A5A5A5A; });
    Paint(b, [](uint32_t, uint32_t) { return 0x5A5A5A5A; });
    device.GetImage(3, 4, 13, 9, a, device);
    device.GetImage(13, 9, 3, 4, b, device);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            ASSERT_EQ(ImagePixel(a, x, y), ImagePixel(b, x, y)) << x << "," << y;
            const bool copied = x <= 10 && y <= 5;
            ASSERT_EQ(ImagePixel(a, x, y), copied ? Tag(device.depth, x + 3, y + 4)
                                                  : ImagePixel(b, 11, 11));
        }
    SetViewport(device, 2, 5, 100, 100);
    Paint(a, [](uint32_t, uint32_t) { return 0; });
    device.GetImage(0, -3, 4, 4, a, device);  // three rows above the viewport
    for (uint32_t y = 0; y < 8; ++y)
        EXPECT_EQ(ImagePixel(a, 1, y), y < 3 ? 0 : Tag(device.depth, 3, y - 3 + 5)) << y;
    FreeImage(a);
    FreeImage(b);
}

// A rectangle larger than the image fills the image and nothing beyond; an
// image of another depth, or a free record, is refused.
TEST_P(TransferOnTarget, GetImageStaysInsideTheImage) {
    testing::FillRaw(device, 0x01010101);
    Image small{};
    ASSERT_EQ(AllocImage(small, 5, 3, device.depth, 1, 0), 0);
    EXPECT_NO_MACHINE_FAULT(device.GetImage(0, 0, 150, 100, small, device));
    EXPECT_EQ(ImagePixel(small, 4, 2), RawPixel(device, 4, 2));
    Image other{};
    ASSERT_EQ(AllocImage(other, 5, 3, device.depth == 32 ? 16 : 32, 1, 0), 0);
    Paint(other, [](uint32_t, uint32_t) { return 0x77; });
    device.GetImage(0, 0, 4, 2, other, device);
    EXPECT_EQ(ImagePixel(other, 0, 0), 0x77u);
    Image none{};
    EXPECT_NO_MACHINE_FAULT(device.GetImage(0, 0, 4, 2, none, device));
    FreeImage(small);
    FreeImage(other);
}

// Raster operations combine bytewise; a mask value that is not one operation
// draws nothing.
TEST_P(TransferOnTarget, RasterOperations) {
    Image picture{};
    ASSERT_EQ(AllocImage(picture, 6, 2, device.depth, 1, 0), 0);
    Paint(picture, [](uint32_t, uint32_t) { return 0x0F0F0F0F; });
    struct Case {
        uint32_t mode, expected;
    };
    const Case cases[] = {{TransferXor, 0x3C3C3C3C}, {TransferOr, 0x3F3F3F3F},
                          {TransferAnd, 0x03030303}, {TransferXor | TransferOr, 0x33333333},
                          {kTransferRasterMask, 0x33333333}};
    const uint32_t mask = device.bytesPerPixel == 4 ? ~0u : (1u << 8 * device.bytesPerPixel) - 1;
    for (const Case& c : cases) {
        testing::FillRaw(device, 0x33333333);
        PutImage(0, 0, picture, c.mode, device);
        EXPECT_EQ(RawPixel(device, 5, 1), c.expected & mask) << std::hex << c.mode;
        EXPECT_EQ(RawPixel(device, 6, 1), 0x33333333 & mask);
    }
    FreeImage(picture);
}

// A frame of the device's size reaches the device whole, rows split at
// every window end on banked screens; copy, key (but for the key's pixels)
// and exclusive-or onto zeros all give the frame.
TEST_P(TransferOnTarget, FrameReachesTheDevice) {
    Image frame{};
    ASSERT_EQ(AllocImage(frame, device.width, device.height, device.depth, 1, 0), 0);
    Paint(frame, [&](uint32_t x, uint32_t y) { return Tag(device.depth, x, y); });
    // The key is the first pixel's value; only pixels of that value stay 0.
    const uint32_t key = Tag(device.depth, 0, 0);
    frame.keyColour = key;
    const struct {
        uint32_t flags, mode;
    } cases[] = {{0, 0}, {ImageKeyed, 0}, {0, TransferXor}};
    for (const auto& c : cases) {
        testing::FillRaw(device, 0);
        frame.flags = (frame.flags & ~ImageKeyed) | c.flags;
        PutImage(0, 0, frame, c.mode, device);
        for (uint32_t y = 0; y < device.height; ++y)
            for (uint32_t x = 0; x < device.width; ++x)
                ASSERT_EQ(RawPixel(device, x, y),
                          c.flags && Tag(device.depth, x, y) == key ? 0 : Tag(device.depth, x, y))
                    << x << "," << y << " flags " << c.flags << " mode " << c.mode;
    }
    FreeImage(frame);
}

// The whole device read back equals what it shows: on banked screens the
// bank steps at every window end.
TEST_P(TransferOnTarget, GetImageOfTheWholeDevice) {
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x) SetRawPixel(device, x, y, Tag(device.depth, x, y));
    Image all{};
    ASSERT_EQ(AllocImage(all, device.width, device.height, device.depth, 1, 0), 0);
    BankCounter banks;
    device.GetImage(device.width - 1, device.height - 1, 0, 0, all, device);
    if (Banked()) {
        EXPECT_GE(banks.nextCalls, int(device.height * device.bytesPerLine / 0x10000) - 1);
    }
    for (uint32_t y = 0; y < device.height; ++y)
        for (uint32_t x = 0; x < device.width; ++x)
            ASSERT_EQ(ImagePixel(all, x, y), Tag(device.depth, x, y)) << x << "," << y;
    FreeImage(all);
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15}, {"image", 16},
    {"image", 24}, {"image", 32}, {"vbe2", 16},
    {"vbe2", 32},  {"vbe2", 16, kScreenBanked}, {"vbe2", 32, kScreenBanked},
    {"split", 16}, {"vbe12", 15},
};
INSTANTIATE_TEST_SUITE_P(Targets, TransferOnTarget, ::testing::ValuesIn(kTargets), TargetName);

// --- keys, add, subtract and opacity through PutImage ------------------------------------

class Transfer : public LibraryTestBase {
protected:
    void TearDown() override {
        TransferConvertFlags = 0;
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
        LibraryTestBase::TearDown();
    }
    void ImageDevice(uint16_t depth, uint32_t width = 64, uint32_t height = 8) {
        ASSERT_EQ(AllocImage(canvas, width, height, depth, 1, 0), 0);
        ASSERT_TRUE(CreateImageDevice(device, canvas));
    }
    Device device;
    Image canvas{}, picture{};
};

// Magenta with any fourth byte stays undrawn and other pixels get fourth
// byte 0; a key with a nonzero fourth byte keys nothing.  A screen uses the
// plain copy; an image device the table's (vector) form, whose odd last
// pixel is compared on all 32 bits.
TEST_F(Transfer, KeyedImageOn32Bits) {
    BindTransferRoutines(kCpuMmx);  // the vector forms in the table, whatever the host has
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 32, 0));
    ASSERT_EQ(AllocImage(picture, 3, 1, 32, 1, ImageKeyed), 0);
    const uint32_t pixels[3] = {0x00FF00FF, 0x44123456, 0x7FFF00FF};
    for (uint32_t x = 0; x < 3; ++x) SetImagePixel(picture, x, 0, pixels[x]);
    picture.flags &= ~ImageAlpha;
    picture.keyColour = 0x00FF00FF;
    testing::FillRaw(device, 0x11111111);
    PutImage(0, 0, picture, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0x11111111u);
    EXPECT_EQ(RawPixel(device, 1, 0), 0x00123456u);
    EXPECT_EQ(RawPixel(device, 2, 0), 0x11111111u) << "plain rule on a screen";
    picture.keyColour = 0x01FF00FF;
    PutImage(0, 0, picture, TransferXor, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0x00FF00FFu) << "raster bits ignored, nothing keyed";
    EXPECT_EQ(RawPixel(device, 2, 0), 0x00FF00FFu);

    DestroyDevice(device);
    ImageDevice(32);
    picture.keyColour = 0x00FF00FF;
    PutImage(0, 0, picture, 0, device);
    EXPECT_EQ(RawPixel(device, 1, 0), 0x00123456u);
    EXPECT_EQ(RawPixel(device, 2, 0), 0x7FFF00FFu) << "vector form's last odd pixel";
}

// Keyed 8-bit rows on an image device: the vector form keys every row as
// the plain form does.
TEST_F(Transfer, Keyed8BitRowsAgreeInBothForms) {
    ImageDevice(8, 64, 16);
    ASSERT_EQ(AllocImage(picture, 64, 16, 8, 1, ImageKeyed), 0);
    std::mt19937 rng(5);
    Paint(picture, [&](uint32_t, uint32_t) { return rng() % 3; });
    picture.keyColour = 1;
    std::vector<uint32_t> results[2];
    for (uint32_t features : {0u, kCpuMmx}) {
        BindTransferRoutines(features);
        testing::FillRaw(device, 0xEE);
        PutImage(0, 0, picture, 0, device);
        results[features] = Snapshot(device);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(std::count(results[0].begin(), results[0].end(), 0xEEu),
              std::count_if(ImageBytes(picture), ImageBytes(picture) + 64 * 16,
                            [](uint8_t b) { return b == 1; }));
}

TEST_F(Transfer, AddSaturatesAndBlackLeavesTheDevice) {
    ImageDevice(16);
    ASSERT_EQ(AllocImage(picture, 4, 1, 16, 1, 0), 0);
    const uint32_t source[4] = {0xFFFF, 0x0000, 0x0821, 0xFFFF};
    for (uint32_t x = 0; x < 4; ++x) SetImagePixel(picture, x, 0, source[x]);
    testing::FillRaw(device, 0x1234);
    PutImage(0, 0, picture, TransferAdd | TransferSub, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0xFFFFu);
    EXPECT_EQ(RawPixel(device, 1, 0), 0x1234u);
    EXPECT_EQ(RawPixel(device, 2, 0), 0x1A55u);
    PutImage(0, 0, picture, TransferSub, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
    EXPECT_EQ(RawPixel(device, 2, 0), 0x1A55u - 0x0821u);
    // Add needs the device's depth: a 32-bit image draws nothing here.
    Image deeper{};
    ASSERT_EQ(AllocImage(deeper, 4, 1, 32, 1, 0), 0);
    Paint(deeper, [](uint32_t, uint32_t) { return 0xFFFFFF; });
    PutImage(0, 0, deeper, TransferAdd, device);
    EXPECT_EQ(RawPixel(device, 1, 0), 0x1234u);
    FreeImage(deeper);
}

// Opacity 0 keeps the device pixel, 255 gives the source colour within one
// unit per channel.
TEST_F(Transfer, OpacityFromTheImagesFourthByte) {
    ImageDevice(16);
    ASSERT_EQ(AllocImage(picture, 2, 1, 32, 1, ImageAlpha), 0);
    ASSERT_TRUE(picture.flags & ImageAlpha);
    SetImagePixel(picture, 0, 0, 0x00FFFFFF);
    SetImagePixel(picture, 1, 0, 0xFF80C040);
    testing::FillRaw(device, 0x0000);
    PutImage(0, 0, picture, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
    const uint32_t got = RawPixel(device, 1, 0);
    EXPECT_NEAR(int(got >> 11), 0x80 >> 3, 1);
    EXPECT_NEAR(int(got >> 5 & 63), 0xC0 >> 2, 1);
    EXPECT_NEAR(int(got & 31), 0x40 >> 3, 1);
}

// Palette images: the palette reaches a 16- and a 32-bit device, the
// conversion palette points at the graphic data buffer afterwards, and a
// packed image clipped inside a byte starts at the right bits.
TEST_F(Transfer, PaletteImages) {
    struct Case {
        uint16_t depth, width;
        uint8_t row[4];
        int32_t x;  // negative: pixels clipped at the left
    };
    const Case cases[] = {
        {4, 7, {0x12, 0x34, 0x56, 0x70}, -3},  // pixels 1..7 in nibbles, high first
        {1, 13, {0xB3, 0x58}, -5},             // 1011 0011 0101 1...
        {8, 4, {9, 8, 7, 6}, -1},
    };
    auto index = [](const Case& c, uint32_t i) {
        const uint32_t bit = i * c.depth;
        return (c.row[bit / 8] >> (8 - c.depth - bit % 8)) & ((1u << c.depth) - 1);
    };
    for (uint16_t deviceDepth : {16, 32}) {
        for (const Case& c : cases) {
            ImageDevice(deviceDepth);
            ASSERT_EQ(AllocImage(picture, c.width, 1, c.depth, 1, ImagePaletted), 0);
            for (uint32_t i = 0; i < (1u << c.depth); ++i)
                SetPalette(picture, i, 0x0F0F0F * i + 0x102030);
            std::memcpy(ImageBytes(picture), c.row, 4);
            testing::FillRaw(device, 0);
            PutImage(c.x, 0, picture, 0, device);
            const uint32_t shown = c.width + c.x;
            for (uint32_t x = 0; x < shown; ++x) {
                const uint32_t rgb = PaletteAt(picture, index(c, x - c.x));
                EXPECT_EQ(RawPixel(device, x, 0), deviceDepth == 16 ? To16(rgb) : rgb)
                    << "depth " << c.depth << " x " << x;
            }
            EXPECT_EQ(RawPixel(device, shown, 0), 0u);
            EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
            EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
            DestroyDevice(device);
            FreeImage(picture);
            FreeImage(canvas);
        }
    }
}

// An 8-bit image without a palette converts through the slots the
// application pointed the ConversionPalette at, in the device's encoding,
// put and stretched alike, and the pointer stays where it was.
TEST_F(Transfer, ImagesWithoutPaletteConvertThroughTheSlotsPointedAt) {
    Selector slots = 0;
    AllocBlock(slots, 1024);
    ASSERT_NE(slots, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t value = 0x9E3779B9u * (i + 1);
        std::memcpy(machine::Resolve(slots, 4 * i, 4), &value, 4);
    }
    auto slot = [&](uint32_t i) {
        uint32_t value;
        std::memcpy(&value, machine::Resolve(slots, 4 * i, 4), 4);
        return value;
    };
    const uint8_t row[4] = {0, 7, 200, 255};
    for (const uint16_t depth : {15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        ImageDevice(depth);
        ASSERT_EQ(AllocImage(picture, 4, 1, 8, 1, 0), kOk);
        std::memcpy(ImageBytes(picture), row, 4);
        const uint32_t mask = depth == 32 ? 0xFFFFFFFFu : depth == 24 ? 0xFFFFFFu : 0xFFFFu;
        ConversionPalette = {0, slots};
        testing::FillRaw(device, 0);
        PutImage(0, 0, picture, 0, device);
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(RawPixel(device, x, 0), slot(row[x]) & mask) << "put, x " << x;
        std::memset(ImageBytes(picture), 200, 4);  // whichever column each pixel samples
        device.StretchImage(picture, 0, 1, 8, 2, 0, device);
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(RawPixel(device, x, 2), slot(200) & mask) << "stretched, x " << x;
        EXPECT_EQ(ConversionPalette.selector, slots);
        ConversionPalette = GraphicDataBuffer;
        DestroyDevice(device);
        FreeImage(picture);
        FreeImage(canvas);
    }
    FreeBlock(slots);
}

// The application's conversion flags reach the converter: red and blue
// exchanged, and a dither bit set there as well as in the mode still
// dithers.
TEST_F(Transfer, ConversionFlagsReachTheConverter) {
    ImageDevice(32, 4, 1);
    ASSERT_EQ(AllocImage(picture, 4, 1, 24, 1, 0), 0);
    SetImagePixel(picture, 0, 0, 0x112233);
    TransferConvertFlags = ConvertSwapRedBlue;
    PutImage(0, 0, picture, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0) & 0xFFFFFF, 0x332211u);
    DestroyDevice(device);
    FreeImage(canvas);
    FreeImage(picture);

    ImageDevice(16, 64, 4);
    ASSERT_EQ(AllocImage(picture, 64, 4, 24, 1, 0), 0);
    std::mt19937 rng(3);
    Paint(picture, [&](uint32_t, uint32_t) { return rng() & 0xFFFFFF; });
    auto shown = [&](uint32_t flags, uint32_t mode) {
        TransferConvertFlags = flags;
        testing::FillRaw(device, 0);
        PutImage(0, 0, picture, mode, device);
        return Snapshot(device);
    };
    const std::vector<uint32_t> dithered = shown(0, TransferDither);
    EXPECT_NE(dithered, shown(0, 0));
    EXPECT_EQ(shown(ConvertDither, 0), dithered);
    EXPECT_EQ(shown(ConvertDither, TransferDither), dithered);
}

// A 1- or 4-bit image's palette of 2 or 16 entries lies at the end of its
// block: a converted transfer onto 32 bits, which points the conversion at
// that palette, reads no further than it holds and shows its last colour.
TEST_F(Transfer, ShortPaletteAtTheEndOfItsBlock) {
    for (uint16_t imageDepth : {1, 4}) {
        ImageDevice(32, 320, 4);
        ASSERT_EQ(AllocImage(picture, 320, 4, imageDepth, 1, ImagePaletted), 0);
        for (uint32_t i = 0; i < (1u << imageDepth); ++i) SetPalette(picture, i, 0x10101 * (i + 1));
        std::memset(ImageBytes(picture), 0xFF, 4 * picture.bytesPerLine);  // the last index
        EXPECT_NO_MACHINE_FAULT(PutImage(0, 0, picture, 0, device)) << imageDepth << " bits";
        EXPECT_EQ(RawPixel(device, 319, 3), 0x10101u << imageDepth);
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
    }
}

// --- the banked window ---------------------------------------------------------------

// Rows of a 640-pixel 16-bit screen cross the window end inside a row
// (51 * 1280 = 65280).  A dithered 24-bit image converted onto a banked
// screen must match the same transfer onto a linear screen pixel for pixel,
// both pieces of the crossing row included.
TEST_F(Transfer, ConvertedRowAcrossTheWindowEnd) {
    ASSERT_EQ(AllocImage(picture, 640, 6, 24, 1, 0), 0);
    std::mt19937 rng(7);
    Paint(picture, [&](uint32_t, uint32_t) { return rng() & 0xFFFFFF; });
    // Add and opacity rows split the same way.
    Image same{}, alpha{};
    ASSERT_EQ(AllocImage(same, 640, 4, 16, 1, 0), 0);
    ASSERT_EQ(AllocImage(alpha, 640, 4, 32, 1, ImageAlpha), 0);
    Paint(same, [&](uint32_t, uint32_t) { return rng() & 0xFFFF; });
    Paint(alpha, [&](uint32_t, uint32_t) { return uint32_t(rng()); });
    std::vector<uint32_t> shown[2];
    for (uint32_t flags : {0u, kScreenBanked}) {
        ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 16, flags));
        testing::FillRaw(device, 0x4210);
        BankCounter banks;
        PutImage(1, 49, picture, TransferDither, device);
        PutImage(3, 100, picture, 0, device);
        PutImage(-2, 101, same, TransferAdd, device);   // row 102 crosses at pixel 256
        PutImage(0, 152, alpha, 0, device);             // row 153 crosses at pixel 384
        PutImage(0, 202, same, 0, device);              // whole rows, one run: 204 crosses
        PutImage(0, 253, same, TransferXor, device);    // and 255
        if (flags) {
            EXPECT_GE(banks.nextCalls, 1);
            EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
        }
        shown[flags ? 1 : 0] = Snapshot(device);
        DestroyDevice(device);
    }
    EXPECT_EQ(shown[0], shown[1]);
    // Row 51 (image row 2): its first pixel past the window end, x = 128,
    // is image pixel 127, dithered at column 128 of row 51 (another phase
    // than the row's first column, 1).
    const uint32_t rgb = ImagePixel(picture, 127, 2);
    uint32_t expected = 0;
    ditherX = 128, ditherY = 51;
    Image one{};
    ASSERT_EQ(AllocImage(one, 1, 1, 16, 1, 0), 0);
    SelectRowConverter(24, 16, ConvertDither)(Advance(ImagePixels(picture), 2 * picture.bytesPerLine + 3 * 127),
                                              ImagePixels(one), 3);
    expected = ImagePixel(one, 0, 0);
    EXPECT_EQ(shown[1][51 * 640 + 128], expected) << std::hex << rgb;
    FreeImage(one);
    FreeImage(same);
    FreeImage(alpha);
}

// A banked screen is read through its read window (on a card with two
// windows the write window need not be readable): a stand-in block as the
// read window is what the image receives.
TEST_F(Transfer, BankedGetImageReadsThroughTheReadWindow) {
    ASSERT_TRUE(CreateScreenDevice(device, 640, 480, 16, kScreenBanked));
    testing::FillRaw(device, 0x1111);
    Selector standIn = 0;
    AllocBlock(standIn, 0x10000);
    ASSERT_NE(standIn, 0);
    uint8_t* bytes = machine::Resolve(standIn, 0, 0x10000);
    for (uint32_t i = 0; i < 0x10000; ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
    ASSERT_EQ(AllocImage(picture, 8, 2, 16, 1, 0), 0);
    const Selector readWindow = device.readSelector;
    device.readSelector = standIn;
    device.GetImage(0, 0, 7, 1, picture, device);
    device.readSelector = readWindow;
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const uint32_t at = y * device.bytesPerLine + 2 * x;
            EXPECT_EQ(ImagePixel(picture, x, y), uint32_t(bytes[at] | bytes[at + 1] << 8))
                << x << "," << y;
        }
    FreeBlock(standIn);
}

// Random images (every depth, palettes, keys, opacity), modes, viewports and
// places drawn onto a linear and onto a banked screen of the same mode, on the
// first or the second page, then random rectangles read back: both screens
// and every image read back must agree.  Rows of both depths cross the
// window end inside a row.
TEST_F(Transfer, BankedAndLinearScreensAgree) {
    const uint16_t imageDepths[] = {1, 4, 8, 15, 16, 24, 32};
    for (uint16_t depth : {16, 32})
    for (uint32_t page : {0u, 1u}) {
        std::vector<uint32_t> shown[2];
        std::vector<std::vector<uint8_t>> readBack[2];
        for (uint32_t flags : {0u, kScreenBanked}) {
            const int form = flags ? 1 : 0;
            ASSERT_TRUE(CreateScreenDevice(device, 640, 480, depth, flags));
            // The banked form adds lineOffset to y, the linear form baseOffset.
            device.lineOffset = page * device.height;
            if (!flags) device.baseOffset += device.lineOffset * device.bytesPerLine;
            testing::FillRaw(device, 0x5A3C96E1);
            std::mt19937 rng(depth + page);
            for (int i = 0; i < 60; ++i) {
                if (i % 10 == 0) {  // a viewport, now and then reaching past the screen
                    const int16_t left = int16_t(rng() % 700) - 30, top = int16_t(rng() % 500) - 10;
                    SetViewport(device, left, top, int16_t(left + rng() % 400),
                                int16_t(top + rng() % 300));
                }
                const uint16_t imageDepth = rng() % 2 ? depth : imageDepths[rng() % 7];
                const uint32_t imageFlags = rng() & (ImagePaletted | ImageKeyed | ImageAlpha);
                ASSERT_EQ(AllocImage(picture, 1 + rng() % 300, 1 + rng() % 40, imageDepth, 1,
                                     imageFlags | (imageDepth <= 8 ? ImagePaletted : 0)),
                          0);
                uint8_t* pixels = ImageBytes(picture);
                for (uint32_t b = 0; b < picture.height * picture.bytesPerLine; ++b)
                    pixels[b] = uint8_t(rng() % 5 ? rng() : 0);  // some pixels without colour
                if (picture.flags & ImagePaletted)
                    for (uint32_t e = 0; e < (1u << imageDepth); ++e) SetPalette(picture, e, rng());
                picture.keyColour = ImagePixel(picture, 0, 0);
                const uint32_t mode = (rng() & 0x3F00) & ~(rng() % 2 ? kTransferRasterMask : 0);
                PutImage(int32_t(rng() % 700) - 40, int32_t(rng() % 520) - 20, picture, mode, device);
                FreeImage(picture);
            }
            shown[form] = Snapshot(device);
            for (int i = 0; i < 20; ++i) {
                ASSERT_EQ(AllocImage(picture, 1 + rng() % 640, 1 + rng() % 60, depth, 1, 0), 0);
                std::memset(ImageBytes(picture), 0, picture.height * picture.bytesPerLine);
                const int32_t x = int32_t(rng() % 640), y = int32_t(rng() % 480);
                device.GetImage(x, y, x + int32_t(rng() % 700) - 350, y + int32_t(rng() % 80),
                                picture, device);
                readBack[form].emplace_back(ImageBytes(picture),
                                            ImageBytes(picture) + picture.height * picture.bytesPerLine);
                FreeImage(picture);
            }
            DestroyDevice(device);
        }
        const auto differ = std::mismatch(shown[0].begin(), shown[0].end(), shown[1].begin());
        EXPECT_TRUE(differ.first == shown[0].end())
            << depth << " bits, page " << page << ": first difference at pixel " << (differ.first - shown[0].begin())
            << std::hex << ": linear " << *differ.first << ", banked " << *differ.second;
        for (size_t i = 0; i < readBack[0].size(); ++i)
            EXPECT_TRUE(readBack[0][i] == readBack[1][i])
                << depth << " bits, page " << page << ": rectangle " << i;
    }
}

// --- binding ------------------------------------------------------------------------------

// The transfer unit starts after processor detection, so an MMX processor
// gets the vector forms (the add, subtract and opacity in their wide form
// where the host has the wide vectors) and an older one the plain forms.
class TransferStartUp : public LibraryTestBase, public ::testing::WithParamInterface<const char*> {
protected:
    machine::Config Configure() override {
        machine::Config config = LibraryTestBase::Configure();
        config.cpu = GetParam();
        return config;
    }
};

TEST_P(TransferStartUp, BindsTheFormsOfTheProcessor) {
    const bool mmx = (CpuFeatures & kCpuMmx) != 0;
    EXPECT_EQ(mmx, std::string(GetParam()) == "mmx");
    const bool wide = simd::wide::HostHasWideVectors();
    EXPECT_EQ(TransferRoutines.AddRow32, !mmx ? AddRow32 : wide ? AddRow32MmxWide : AddRow32Mmx);
    EXPECT_EQ(TransferRoutines.SubRow32, !mmx ? SubRow32 : wide ? SubRow32MmxWide : SubRow32Mmx);
    EXPECT_EQ(TransferRoutines.AlphaRow32, !mmx ? AlphaRow32 : wide ? AlphaRow32MmxWide : AlphaRow32Mmx);
    EXPECT_EQ(TransferRoutines.KeyCopy8, mmx ? KeyCopy8Mmx : KeyCopy8);
    EXPECT_EQ(TransferRoutines.KeyCopy16, mmx ? KeyCopy16Mmx : KeyCopy16);
    EXPECT_EQ(TransferRoutines.KeyCopy32, mmx ? KeyCopy32Mmx : KeyCopy32);
    EXPECT_EQ(TransferRoutines.AddRow24, AddRow24);
    EXPECT_EQ(TransferRoutines.AlphaRow16, AlphaRow16);
    // The block forms go with the row forms of the same names.
    EXPECT_EQ(CombineBlockRoutines.AddBlock32, !mmx ? AddBlock32 : wide ? AddBlock32MmxWide : AddBlock32Mmx);
    EXPECT_EQ(CombineBlockRoutines.SubBlock32, !mmx ? SubBlock32 : wide ? SubBlock32MmxWide : SubBlock32Mmx);
    EXPECT_EQ(CombineBlockRoutines.AlphaBlock32, !mmx ? AlphaBlock32 : wide ? AlphaBlock32MmxWide : AlphaBlock32Mmx);
    EXPECT_EQ(CombineBlockRoutines.AddBlock24, AddBlock24);
}
INSTANTIATE_TEST_SUITE_P(Processors, TransferStartUp, ::testing::Values("pentium", "mmx"));

// --- random transfers -----------------------------------------------------------------------

// Random images (every depth, palettes, keys, opacity, odd sizes), positions
// far inside and outside, every mode bit and viewports reaching past the
// device, onto image devices and linear and banked screens: no access may
// leave its block.  Seeded, so a failing case can be replayed.
TEST_F(Transfer, RandomTransfersStayInsideTheirBlocks) {
    std::mt19937 rng(42);
    auto pick = [&](auto&& list) { return list[rng() % std::size(list)]; };
    const uint16_t imageDepths[] = {1, 2, 4, 8, 15, 16, 24, 32};
    const Target targets[] = {{"image", 8},  {"image", 15}, {"image", 16},
                              {"image", 24}, {"image", 32}, {"vbe2", 16},
                              {"vbe2", 32, kScreenBanked},   {"vbe2", 16, kScreenBanked}};
    for (const Target& target : targets) {
        for (uint32_t features : {0u, kCpuMmx}) {
            BindTransferRoutines(features);
            if (target.IsScreen()) {
                ASSERT_TRUE(CreateScreenDevice(device, 640, 480, target.depth, target.screenFlags));
            } else {
                ASSERT_EQ(AllocImage(canvas, 1 + rng() % 90, 1 + rng() % 70, target.depth, 1, 0), 0);
                ASSERT_TRUE(CreateImageDevice(device, canvas));
            }
            for (int i = 0; i < 150; ++i) {
                const uint16_t depth = rng() % 3 ? device.depth : pick(imageDepths);
                const uint32_t flags = rng() & (ImagePaletted | ImageKeyed | ImageAlpha);
                ASSERT_EQ(AllocImage(picture, 1 + rng() % 130, 1 + rng() % 90, depth, 1, flags), 0);
                picture.keyColour = rng() % 2 ? 0 : uint32_t(rng());
                if (rng() % 8 == 0) picture.flags |= ImageAlpha;  // on any depth
                const int32_t span = rng() % 2 ? 200 : 2000;
                auto coordinate = [&] { return int32_t(rng() % (2 * span)) - span / 2; };
                SetViewport(device, int16_t(coordinate()), int16_t(coordinate()),
                            int16_t(coordinate() + span / 2), int16_t(coordinate() + span / 2));
                const uint32_t mode = uint32_t(rng()) & 0x3F00;
                const int32_t x = coordinate(), y = coordinate();
                std::string fault;
                EXPECT_FALSE(testing::Faults([&] { PutImage(x, y, picture, mode, device); }, &fault))
                    << target << " case " << i << " depth " << depth << " mode " << mode << ": "
                    << fault;
                const int32_t x1 = coordinate(), y1 = coordinate(), x2 = coordinate(),
                              y2 = coordinate();
                EXPECT_FALSE(testing::Faults(
                    [&] { device.GetImage(x1, y1, x2, y2, picture, device); }, &fault))
                    << target << " case " << i << ": " << fault;
                FreeImage(picture);
            }
            DestroyDevice(device);
            FreeImage(canvas);
        }
    }
}

}  // namespace
}  // namespace orbex
