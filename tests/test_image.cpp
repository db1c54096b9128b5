// Image records: sizes and layouts, frames, refusals that leave the record
// free, the lock, and conversion to another depth.
#include <gtest/gtest.h>

#include <cstring>

#include "core/graphics_core.h"
#include "device/device.h"
#include "device/image.h"
#include "pixel/row_converter.h"
#include "support/drawing_fixture.h"

namespace orbex {
namespace {

using testing::LibraryTestBase;

// Compares the record byte for byte with a static all-zero one, so a single field left over from
// an earlier image, even one no test names, makes it not free.
bool IsFree(const Image& image) {
    static const Image kFree{};
    return std::memcmp(&image, &kFree, sizeof image) == 0;
}

class ImageTest : public LibraryTestBase {
protected:
    // Frees both records before the base fixture is taken down. FreeImage accepts a free record,
    // so a test that never used one of them needs no special case, but it refuses a locked image,
    // so tests that create devices must destroy them first.
    void TearDown() override {
        FreeImage(image);
        FreeImage(other);
        LibraryTestBase::TearDown();
    }
    // Both records must start zeroed, which is the free state. AllocImage looks at what the record
    // already holds, since it releases an old image and refuses a locked one, so it must not be
    // handed uninitialised memory.
    Image image{};
    Image other{};
};

TEST_F(ImageTest, SizesAndLayoutsOfOneFrame) {
    struct Case {
        uint16_t width, height, depth;
        uint32_t flags;
        uint32_t bytesPerPixel, bytesPerLine, size, paletteOffset, resultFlags;
    };
    // Rows are rounded up to 8 bytes and the pixel area is (bytesPerLine * height + 15) & ~7. For
    // 3 x 1 at 24 bits, 9 bytes become a row of 16, and 31 & ~7 gives 24. A palette follows the
    // pixels with 4 bytes for each of its 2^depth entries: 5 x 2 at 4 bits has 24 bytes of pixels
    // and 16 * 4 = 64 of palette.
    const Case cases[] = {
        {640, 480, 16, 0, 2, 1280, 614408, 0, 0},
        {17, 1, 1, 0, 1, 8, 16, 0, 0},
        {3, 1, 24, 0, 3, 16, 24, 0, 0},
        {256, 256, 8, ImagePaletted, 1, 256, 66568, 65544, ImagePaletted},
        {5, 2, 4, ImagePaletted, 1, 8, 24 + 64, 24, ImagePaletted},
        // A 32-bit image has alpha only when asked; unlisted bits are dropped.
        {4, 4, 32, 0, 4, 16, 72, 0, 0},
        {4, 4, 32, ImageAlpha | ImageKeyed | kImageUserFlag | ImageGrey | kImageLocked, 4, 16, 72,
         0, ImageAlpha | ImageKeyed | kImageUserFlag},
        {4, 4, 8, 0xFFFFFFFFu, 1, 8, 40 + 1024, 40,
         ImagePaletted | ImageKeyed | ImageGrey | kImageSharedPalette},
        {4, 4, 16, ImagePaletted | ImageAlpha | ImageGrey, 2, 8, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "@" << c.depth);
        // The record still holds the previous case's image here; AllocImage releases that one
        // itself, so the loop needs no FreeImage.
        ASSERT_EQ(AllocImage(image, c.width, c.height, c.depth, 1, c.flags), kOk);
        EXPECT_TRUE(IsImage(image));
        EXPECT_EQ(std::memcmp(image.signature, "OrbI", 4), 0);
        EXPECT_EQ(image.version, 0x0100);
        EXPECT_EQ(image.frameCount, 1);
        // The unary plus hands EXPECT_EQ, which takes its arguments by reference, a temporary
        // value instead of a reference to the member.
        EXPECT_EQ(+image.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(+image.bytesPerLine, c.bytesPerLine);
        EXPECT_EQ(+image.size, c.size);
        EXPECT_EQ(+image.dataOffset, 0u);
        EXPECT_EQ(+image.paletteOffset, c.paletteOffset);
        EXPECT_EQ(+image.flags, c.resultFlags);
        // The whole block is there, palette included.
        EXPECT_NO_MACHINE_FAULT(HostPointer({0, image.memory}, image.size));
    }
}

TEST_F(ImageTest, RefusalsLeaveTheRecordFreeAndReleaseTheOldImage) {
    struct Case {
        uint16_t width, height, depth;
        ErrorCode code;
    };
    // The first two products exceed 32 bits, so the size must be checked before it is cut to 32.
    // The last case needs 32000 * 128000 = 4,096,000,000 bytes, which stays below 4,294,967,296
    // and so gets as far as the heap.
    const Case cases[] = {
        {65535, 65535, 32, kErrorTooLarge},         // would wrap to a small block in 32 bits
        {65535, 65535, 24, kErrorTooLarge},
        {10, 10, 12, kErrorColorResolution},
        {10, 10, 0, kErrorColorResolution},
        {32000, 32000, 32, kErrorOutOfMemory},      // fits 32 bits, not the heap
    };
    // Taken while both records are free. Every refusal must bring the heap back to this figure,
    // which shows that the old image was released although no new one replaced it.
    const uint32_t freeBefore = machine::TotalFreeMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << "@" << c.depth);
        // Gives each round a live image, so that the refused call has something to release.
        ASSERT_EQ(AllocImage(image, 64, 64, 16, 1, 0), kOk);
        EXPECT_EQ(AllocImage(image, c.width, c.height, c.depth, 1, 0), c.code);
        EXPECT_TRUE(IsFree(image));
        EXPECT_EQ(machine::TotalFreeMemory(), freeBefore);
    }
    // Frames multiply the size: 65535 frames of 65544 bytes exceed 32 bits.
    EXPECT_EQ(AllocImage(image, 256, 256, 8, 65535, 0), kErrorTooLarge);
    EXPECT_TRUE(IsFree(image));
}

TEST_F(ImageTest, FreeAndLock) {
    EXPECT_EQ(FreeImage(image), kOk);  // a free record
    EXPECT_TRUE(IsFree(image));

    ASSERT_EQ(AllocImage(image, 8, 8, 24, 1, 0), kOk);
    // Two devices on one image tell a counted lock from a plain flag: with a flag alone,
    // destroying the first device would already unlock the image.
    Device first, second;
    ASSERT_TRUE(CreateImageDevice(first, image));
    ASSERT_TRUE(CreateImageDevice(second, image));
    // Taken after both devices exist, because creating a device changes the lock bits in the
    // record's flags.
    const Image locked = image;
    EXPECT_EQ(FreeImage(image), kErrorLocked);
    EXPECT_EQ(AllocImage(image, 4, 4, 8, 1, 0), kErrorLocked);
    EXPECT_EQ(std::memcmp(&image, &locked, sizeof image), 0);  // untouched

    // The lock holds until the last device is gone.
    DestroyImageDevice(first);
    EXPECT_EQ(FreeImage(image), kErrorLocked);
    DestroyImageDevice(second);
    DestroyImageDevice(second);  // a second destruction does nothing
    // The lock count shares the flags word with kImageLocked. If the repeated destruction above
    // lowered the count below zero, bits of the mask would be left set here.
    EXPECT_EQ(image.flags & (kImageLocked | kImageLockCountMask), 0u);
    EXPECT_EQ(FreeImage(image), kOk);
    EXPECT_TRUE(IsFree(image));
}

// Reads 32 bits at an offset from the start of the image's block; the tests use it for the frame
// table, which holds one 4-byte offset per frame.
uint32_t Word(const Image& image, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, HostPointer({offset, image.memory}, 4), 4);
    return value;
}

// Copies out the frame description at a block offset taken from the frame table. It is a copy, so
// changing it does not touch the image.
FrameDescription StoredFrame(const Image& image, uint32_t at) {
    FrameDescription frame;
    std::memcpy(&frame, HostPointer({at, image.memory}, sizeof frame), sizeof frame);
    return frame;
}

TEST_F(ImageTest, FramesWithTheirOwnPalettes) {
    // 10 x 4 at 8 bits: rows of 16 bytes, pixel area (64 + 15) & ~7 = 72,
    // with its palette 1096; a frame takes 1096 + 52 and a table entry of 4.
    ASSERT_EQ(AllocImage(image, 10, 4, 8, 3, ImagePaletted), kOk);
    EXPECT_EQ(image.frameCount, 3);
    EXPECT_EQ(+image.size, 3u * (1096 + 56));
    EXPECT_EQ(+image.flags, ImagePaletted | kImageMultiFrame);
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The table of three entries takes 12 bytes, then each frame has a 52-byte description
        // followed by its 1096 bytes of pixels and palette. Frame 2 starts at 12 + 2 * 1148 = 2308
        // and ends at 3456, which is exactly the image size.
        const uint32_t at = 12 + i * (1096 + 52);
        EXPECT_EQ(Word(image, 4 * i), at);
        const FrameDescription frame = StoredFrame(image, at);
        EXPECT_EQ(frame.width, 10u);
        EXPECT_EQ(+frame.bytesPerLine, 16u);
        EXPECT_EQ(+frame.size, 1096u);
        EXPECT_EQ(+frame.dataOffset, at + 52);
        EXPECT_EQ(+frame.paletteOffset, at + 52 + 72);
        // The stored description does not carry kImageMultiFrame; only the record does, and it
        // must still have it after SelectFrame.
        EXPECT_EQ(+frame.flags, ImagePaletted);
        ASSERT_EQ(SelectFrame(image, uint16_t(i)), kOk);
        EXPECT_EQ(+image.dataOffset, at + 52);
        EXPECT_EQ(+image.paletteOffset, at + 52 + 72);
        EXPECT_EQ(+image.size, 3u * (1096 + 56));  // the record keeps the whole block
        EXPECT_EQ(+image.flags, ImagePaletted | kImageMultiFrame);
    }
    // Valid indexes run from 0 to 2, so the frame count itself is the first one refused.
    EXPECT_EQ(SelectFrame(image, 3), kErrorGeneric);
    EXPECT_EQ(SelectFrame(image, 0xFFFF), kErrorGeneric);
    EXPECT_NO_MACHINE_FAULT(HostPointer({0, image.memory}, image.size));
}

TEST_F(ImageTest, FramesSharingOnePalette) {
    ASSERT_EQ(AllocImage(image, 10, 4, 8, 2, ImagePaletted | kImageSharedPalette), kOk);
    // The one palette lies behind all frames: a table of 8 bytes and two frames of 52 + 72 make
    // 256, the same as 2 * (72 + 56). Frame 1 has its pixels at 184, and their 72 bytes end just
    // where the palette begins.
    const uint32_t shared = 2 * (72 + 56);
    EXPECT_EQ(+image.size, shared + 1024);
    EXPECT_EQ(+image.flags, ImagePaletted | kImageSharedPalette | kImageMultiFrame);
    for (uint16_t i = 0; i < 2; ++i) {
        ASSERT_EQ(SelectFrame(image, i), kOk);
        EXPECT_EQ(+image.paletteOffset, shared);
        EXPECT_EQ(+image.dataOffset, 8 + i * (72 + 52) + 52);
    }
}

TEST_F(ImageTest, SelectFrameRefusals) {
    EXPECT_EQ(SelectFrame(image, 0), kErrorGeneric);  // free record
    ASSERT_EQ(AllocImage(image, 4, 4, 16, 1, 0), kOk);
    EXPECT_EQ(SelectFrame(image, 0), kErrorGeneric);  // one frame
    ASSERT_EQ(AllocImage(image, 4, 4, 16, 2, 0), kOk);
    // A frame table overwritten by the program is refused, not followed.
    const uint32_t wild = 0x7FFFFFF0;
    // Offset 4 is the table entry of frame 1. The entry of frame 0 stays intact, so selecting that
    // frame still works below.
    std::memcpy(HostPointer({4, image.memory}, 4), &wild, 4);
    EXPECT_EQ(SelectFrame(image, 1), kErrorGeneric);
    EXPECT_EQ(SelectFrame(image, 0), kOk);

    // So is a description whose rows or palette would leave the block, or
    // whose geometry is not the image's; the record keeps its frame.
    ASSERT_EQ(AllocImage(image, 4, 4, 8, 2, ImagePaletted), kOk);
    const uint32_t at = Word(image, 4);
    // Overwrites one 32-bit field of frame 1's description inside the block, leaving the record
    // itself alone.
    const auto patch = [&](uint32_t field, uint32_t value) {
        std::memcpy(HostPointer({at + field, image.memory}, 4), &value, 4);
    };
    const FrameDescription good = StoredFrame(image, at);
    // Each entry spoils one field. The palette offset lies inside the block but leaves only 1000
    // bytes for the 1024 of 256 entries, so checking the start alone would not catch it.
    const struct {
        uint32_t field, value;
    } bad[] = {
        {offsetof(FrameDescription, dataOffset), 0xFFFFFF00u},
        {offsetof(FrameDescription, paletteOffset), +image.size - 1000},
        {offsetof(FrameDescription, height), 0x10000},
        {offsetof(FrameDescription, bytesPerLine), 0x100000},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.field);
        patch(c.field, c.value);
        const Image before = image;
        EXPECT_EQ(SelectFrame(image, 1), kErrorGeneric);
        EXPECT_EQ(std::memcmp(&image, &before, sizeof image), 0);
        // Puts the whole description back so that the next case fails for its own field only. The
        // successful selection after the loop shows that the unpatched description was acceptable
        // all along.
        std::memcpy(HostPointer({at, image.memory}, sizeof good), &good, sizeof good);
    }
    EXPECT_EQ(SelectFrame(image, 1), kOk);
}

// A frame's stored flags are not the record's flags, so SelectFrame must not simply copy them
// over. Losing the lock would let FreeImage release memory a device still uses, and the final
// FreeImage shows that the count survived too.
TEST_F(ImageTest, SelectFrameKeepsTheLock) {
    ASSERT_EQ(AllocImage(image, 4, 4, 16, 2, 0), kOk);
    Device device;
    ASSERT_TRUE(CreateImageDevice(device, image));
    ASSERT_EQ(SelectFrame(image, 1), kOk);
    EXPECT_NE(image.flags & kImageLocked, 0u);
    DestroyImageDevice(device);
    EXPECT_EQ(FreeImage(image), kOk);
}

// --- ConvertImage -------------------------------------------------------------

void SetPalette(const Image& image, uint32_t index, uint32_t rgb) {
    // Entries are 4 bytes each, with the colour as 0xRRGGBB in the low three. The offset comes
    // from the record, so in an image of several frames this writes the palette of the selected
    // frame.
    std::memcpy(HostPointer({image.paletteOffset + 4 * index, image.memory}, 4), &rgb, 4);
}

// Reads a whole-byte pixel of the selected frame. It does not suit depths below 8 bits, where
// bytesPerPixel is 1 although several pixels share a byte.
uint32_t PixelOf(const Image& image, uint32_t x, uint32_t y) {
    // The copy fills only bytesPerPixel bytes, so the rest must start as zero for the comparisons
    // to hold.
    uint32_t value = 0;
    std::memcpy(&value,
                HostPointer({image.dataOffset + y * image.bytesPerLine + x * image.bytesPerPixel,
                             image.memory},
                            image.bytesPerPixel),
                image.bytesPerPixel);
    return value;
}

// Stores only the first bytesPerPixel bytes of value, on a little-endian host its low ones, so
// callers may pass a wider number and have it cut to the pixel size.
void SetPixelOf(const Image& image, uint32_t x, uint32_t y, uint32_t value) {
    std::memcpy(HostPointer({image.dataOffset + y * image.bytesPerLine + x * image.bytesPerPixel,
                             image.memory},
                            image.bytesPerPixel),
                &value, image.bytesPerPixel);
}

TEST_F(ImageTest, ConvertRefusals) {
    ASSERT_EQ(AllocImage(image, 4, 4, 8, 1, 0), kOk);
    ASSERT_EQ(AllocImage(other, 4, 4, 16, 1, 0), kOk);
    EXPECT_EQ(ConvertImage(image, other, 16), kErrorPaletteExpected);
    ASSERT_EQ(AllocImage(image, 4, 4, 16, 1, 0), kOk);
    image.flags |= kImageNoConvert;
    EXPECT_EQ(ConvertImage(image, other, 32), kErrorFormat);
    // Cleared again so that the next refusal can only come from source and target being the same
    // record.
    image.flags &= ~kImageNoConvert;
    EXPECT_EQ(ConvertImage(image, image, 32), kErrorGeneric);  // would free its own source
    EXPECT_TRUE(IsImage(image));
    EXPECT_EQ(ConvertImage(image, other, 12), kErrorColorResolution);
    EXPECT_TRUE(IsFree(other));
    // ConversionPalette is global, so a conversion must leave it equal to GraphicDataBuffer
    // whether it succeeds or not. Left pointing at an image's palette, it would outlast that
    // image's block.
    EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
    EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
}

TEST_F(ImageTest, ConvertsRowsAndKeyWithoutOverrunningTheLastRow) {
    // A one-pixel-wide paletted image: its rows are 8 bytes, but only one
    // pixel of each may be converted, or the 32-bit target's last row (8
    // bytes plus the spare bytes) would overflow its block.
    ASSERT_EQ(AllocImage(image, 1, 3, 8, 1, ImagePaletted | ImageKeyed), kOk);
    SetPalette(image, 0, 0x000000);
    SetPalette(image, 1, 0x123456);
    SetPalette(image, 2, 0xFF8000);
    // Row y holds palette index y, so each row of the target shows one palette entry.
    for (uint32_t y = 0; y < 3; ++y) SetPixelOf(image, 0, y, y);
    image.keyColour = 2;
    for (const uint16_t depth : {32, 24, 16, 15}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(ConvertImage(image, other, depth), kOk);
        EXPECT_EQ(other.depth, depth);
        EXPECT_EQ(other.width, 1u);
        EXPECT_EQ(other.height, 3u);
        EXPECT_NE(other.flags & ImageKeyed, 0u);
        // One row per palette entry, one column per target depth in the order 32, 24, 16, 15. For
        // 0xFF8000 at 16 bits, red 31 << 11 and green 32 << 5 give 0xFC00; at 15 bits, 31 << 10
        // and 16 << 5 give 0x7E00.
        const uint32_t expected[3][4] = {
            {0, 0, 0, 0},
            {0x123456, 0x123456, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3,
             (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | 0x56 >> 3},
            {0xFF8000, 0xFF8000, 0xFC00, 0x7E00},
        };
        const int column = depth == 32 ? 0 : depth == 24 ? 1 : depth == 16 ? 2 : 3;
        for (uint32_t y = 0; y < 3; ++y) {
            // At 32 bits the top byte is not colour, so it is masked out of the comparison.
            EXPECT_EQ(PixelOf(other, 0, y) & (depth == 32 ? 0xFFFFFF : 0xFFFFFFFF),
                      expected[y][column]);
        }
        // The key goes in as index 2 and must come out as the colour that entry 2 became, or the
        // keyed pixels would no longer match it.
        EXPECT_EQ(other.keyColour & (depth == 32 ? 0xFFFFFF : 0xFFFFFFFF), expected[2][column]);
        EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
        EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
    }
}

TEST_F(ImageTest, CopiesAtTheSameDepthWholeRows) {
    // A copy counts bytes: 8 pixels of 15 bits are 16 bytes, not 15.
    for (const uint16_t depth : {15, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(AllocImage(image, 8, 2, depth, 1, 0), kOk);
        for (uint32_t y = 0; y < 2; ++y) {
            // The shift varies the value along the row and between rows, so a shifted or repeated
            // row shows up. At 15 bits the unused top bit is covered too: where x + y is 2 the
            // stored word is 0x8F07, and the copy must keep that bit.
            for (uint32_t x = 0; x < 8; ++x) SetPixelOf(image, x, y, 0x7A5A3C1Eu >> (x + y));
        }
        ASSERT_EQ(ConvertImage(image, other, depth), kOk);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(other, x, y), PixelOf(image, x, y)) << x;
        }
    }
}

TEST_F(ImageTest, KeysOfSmallPaletteDepthsKeepTheirIndex) {
    struct Case {
        uint16_t depth, target;
        uint32_t key, expected;
    };
    const Case cases[] = {
        {4, 4, 3, 3}, {4, 4, 15, 15}, {1, 1, 1, 1}, {4, 32, 3, 0x030303}, {8, 8, 0xC8, 0xC8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " -> " << c.target << " key " << c.key);
        ASSERT_EQ(AllocImage(image, 9, 2, c.depth, 1, ImagePaletted | ImageKeyed), kOk);
        // A grey ramp in which entry i has the colour i * 0x010101, so from index 1 up an index
        // and its colour differ. A key wrongly turned into a colour at the same depth would read
        // 0x030303 instead of 3.
        for (uint32_t i = 0; i < (1u << c.depth); ++i) SetPalette(image, i, i * 0x010101);
        image.keyColour = c.key;
        ASSERT_EQ(ConvertImage(image, other, c.target), kOk);
        EXPECT_EQ(other.keyColour & 0xFFFFFF, c.expected);
    }
}

TEST_F(ImageTest, ConvertsTrueColourByTheImageWidth) {
    // 3 pixels of 16 bits in rows of 8 bytes: the target's 24-bit rows are
    // 16 bytes, and converting 8 bytes (4 pixels) per row would spill.
    ASSERT_EQ(AllocImage(image, 3, 2, 16, 1, ImageKeyed), kOk);
    // Each channel is widened by shifting, with zeros below: 0x8410 has red 16, green 32 and blue
    // 16, which all become 0x80, and 0xFFFF becomes 0xF8FCF8 rather than full white.
    const uint32_t pixels[2][3] = {{0xF800, 0x07E0, 0x001F}, {0xFFFF, 0x0000, 0x8410}};
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) SetPixelOf(image, x, y, pixels[y][x]);
    }
    // The key equals the third pixel of row 0, so it must be widened exactly as that pixel is, to
    // 0x0000F8.
    image.keyColour = 0x001F;
    ASSERT_EQ(ConvertImage(image, other, 24), kOk);
    const uint32_t expected[2][3] = {{0xF80000, 0x00FC00, 0x0000F8}, {0xF8FCF8, 0, 0x808080}};
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(other, x, y), expected[y][x]);
    }
    EXPECT_EQ(+other.keyColour, 0x0000F8u);
    // An image that is not keyed gives a target that is not.
    image.flags &= ~ImageKeyed;
    // The target still holds the keyed image of the first conversion, so this also shows that its
    // old flag is not carried over.
    ASSERT_EQ(ConvertImage(image, other, 32), kOk);
    EXPECT_EQ(other.flags & ImageKeyed, 0u);
}

}  // namespace
}  // namespace orbex
