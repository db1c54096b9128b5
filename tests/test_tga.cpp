// LoadTga: a generated corpus of every type, depth and origin against the
// reference decoder, pixel for pixel, at several image depths; what the
// reference does not read (right-to-left rows, a colour map starting past
// index 0) against the picture; malformed headers and overrunning packets
// refused; files cut short; memory running out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/library_fixture.h"
#include "test_picture_reference.h"
#include "test_picture_support.h"

namespace orbex {
namespace {

using testing::Picture;
using testing::PictureBytes;
using testing::TgaLayout;

// The tests describe a TGA file as a TgaLayout, let WriteTga encode a generated picture in that
// layout, and pass the bytes to LoadTga through the helpers of the testing namespace. Expected
// pixels come from DecodeReference in the variant test and from the picture itself in the index
// and right-to-left tests. The kVariants table drives both the pixel comparison and the cut-short
// test, so a new row is exercised by both. Malformed files start as well-formed bytes and are
// edited afterwards, which lets a header contradict the data behind it. An image that loads is
// freed before the next one is made.
class TgaTest : public testing::LibraryTest {};

// The arguments are positional, so a truecolour row has to pass a map depth just to reach the
// later ones: in Layout(2, 32, 24, false, 8) the 24 only fills the place before topDown and the 8
// alpha bits. Fields without a parameter, such as rightToLeft and mapFirst, keep the defaults of
// TgaLayout until the caller sets them.
TgaLayout Layout(uint8_t type, unsigned bits, unsigned mapBits = 24, bool topDown = false, uint8_t attributes = 0) {
    TgaLayout s;
    s.type = type, s.bits = bits, s.mapBits = mapBits, s.topDown = topDown, s.attributeBits = attributes;
    return s;
}

// The two flags state what the loader should make of the layout; nothing derives them from it, so
// they must be kept in step by hand.
struct Variant {
    const char* name;
    TgaLayout layout;
    // True for the rows with 8 attribute bits. The single attribute bit of "truecolour 16" does
    // not count, and 32-bit pixels with no attribute bits are expected to load without alpha.
    bool alpha;
    bool fields;  // 5-bit channels
};

// For mapped rows it is the map's depth, not the 8-bit index, that decides `fields`: a 15- or
// 16-bit map gives 5-bit channels just as 15- or 16-bit pixels do.
const Variant kVariants[] = {
    {"mapped, 24-bit map", Layout(1, 8, 24), false, false},
    {"mapped, 32-bit map", Layout(1, 8, 32), false, false},
    {"mapped, 15-bit map", Layout(1, 8, 15), false, true},
    {"mapped, 16-bit map, top-down", Layout(1, 8, 16, true), false, true},
    {"truecolour 15", Layout(2, 15), false, true},
    {"truecolour 16", Layout(2, 16, 24, false, 1), false, true},
    {"truecolour 24", Layout(2, 24), false, false},
    {"truecolour 24 top-down", Layout(2, 24, 24, true), false, false},
    {"truecolour 32 with alpha", Layout(2, 32, 24, false, 8), true, false},
    {"truecolour 32 without alpha", Layout(2, 32), false, false},
    {"grey", Layout(3, 8), false, false},
    {"grey top-down", Layout(3, 8, 24, true), false, false},
    {"RLE mapped", Layout(9, 8, 24), false, false},
    {"RLE mapped, 16-bit map", Layout(9, 8, 16), false, true},
    {"RLE truecolour 16", Layout(10, 16), false, true},
    {"RLE truecolour 24", Layout(10, 24), false, false},
    {"RLE truecolour 32 top-down", Layout(10, 32, 24, true, 8), true, false},
    {"RLE grey", Layout(11, 8), false, false},
};

// The default size gives 37 * 11 = 407 pixels, a total on which the overrunning packets in the
// malformed cases depend.
Picture PictureFor(uint32_t width = 37, uint32_t height = 11) { return testing::MakePicture(width, height, 200, 7); }

TEST_F(TgaTest, EveryVariantMatchesTheReferenceAtEveryDepth) {
    // A TGA packet holds at most 128 pixels, so a row of 301 needs at least three of them when
    // run-length coded.
    const Picture picture = PictureFor(301, 7);  // rows longer than a packet
    for (const Variant& v : kVariants) {
        const PictureBytes file = testing::WriteTga(picture, v.layout);
        const auto ref = testing::DecodeReference(file);
        ASSERT_TRUE(ref.has_value()) << v.name << ": the reference refuses it";
        // The reference is decoded once, outside this loop, and serves all four depths.
        for (uint32_t depth : {32u, 24u, 16u, 15u}) {
            Image image{};
            ASSERT_EQ(testing::LoadBytes(LoadTga, file, image, depth, kPngAlphaTo32), kOk) << v.name;
            // With kPngAlphaTo32 a file with alpha comes out at 32 bits whatever depth was asked
            // for; the others must keep the requested depth.
            EXPECT_EQ(image.depth, v.alpha ? 32 : depth) << v.name;
            EXPECT_EQ((image.flags & ImageAlpha) != 0, v.alpha) << v.name;
            testing::ExpectPixels(image, ref->width, ref->height, [&](uint32_t x, uint32_t y) {
                const uint32_t c = ref->At(x, y);
                // Colours from 5-bit channels pass through AsWidenedColour before the comparison;
                // full 8-bit channels are compared as the reference gives them.
                return v.fields ? testing::AsWidenedColour(c, 5) : c;
            }, v.name);
            FreeImage(image);
        }
    }
}

// Mapped and grey files at 8 bits keep their indices (grey levels are
// indices into a grey palette, marked ImageGrey).
TEST_F(TgaTest, MappedAndGreyFilesKeepTheirIndices) {
    const Picture picture = PictureFor();
    for (uint8_t type : {uint8_t(1), uint8_t(3), uint8_t(9), uint8_t(11)}) {
        const TgaLayout layout = Layout(type, 8);
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadTga, testing::WriteTga(picture, layout), image, 8), kOk);
        // Masking with 7 drops the run-length bit, 8: types 3 and 11 both give 3, while 1 and 9
        // give 1.
        const bool grey = (type & 7) == 3;
        EXPECT_EQ((image.flags & ImageGrey) != 0, grey);
        testing::ExpectPixels(image, picture.width, picture.height, [&](uint32_t x, uint32_t y) {
            return uint32_t(grey ? testing::GreyOf(picture.At(x, y)) : picture.IndexAt(x, y));
        }, "type " + std::to_string(type));
        // Checking one entry tells the two palettes apart: grey level 5 is 5 in each channel,
        // while a mapped file must carry over the picture's own colour 5.
        EXPECT_EQ(testing::PaletteEntry(image, 5), grey ? 0x050505u : picture.palette[5]);
        FreeImage(image);
    }
}

TEST_F(TgaTest, RightToLeftRowsAndLaterMapStartsMatchThePicture) {
    const Picture picture = PictureFor();
    for (uint8_t type : {uint8_t(2), uint8_t(10), uint8_t(1), uint8_t(9)}) {
        // The odd types, 1 and 9, are mapped and take 8-bit indices; 2 and 10 are truecolour at 24
        // bits.
        TgaLayout layout = Layout(type, type & 1 ? 8 : 24);
        layout.rightToLeft = true;
        layout.mapFirst = 40;  // indices 40 and up; the rest of the palette is black
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadTga, testing::WriteTga(picture, layout), image, 32), kOk);
        testing::ExpectPixels(image, picture.width, picture.height, [&](uint32_t x, uint32_t y) {
            // The mask leaves the top byte out of the expected value, so only the three colour
            // channels are compared.
            return picture.At(x, y) & 0xFFFFFF;
        }, "type " + std::to_string(type));
        FreeImage(image);
    }
}

TEST_F(TgaTest, MalformedHeadersAndOverrunsAreRefused) {
    struct Case {
        const char* name;
        TgaLayout layout;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*edit)(PictureBytes&);
        ErrorCode result;
    };
    // The edits aim at one fault each. "Mapped without a map" also sets the pixel depth to 8, so
    // that the depth is not the reason for refusal. In the packet cases 0xFF stands for a run of
    // 128: three runs make 384, and 0x97 adds 24 for 408, one pixel past 407. The literal packet
    // 0x7F claims 128 more, 512 in all, and the resize supplies its bytes so that the file does
    // not end first. An ID of 255 bytes cannot fit in a file of 100.
    const Case cases[] = {
        {"map type 2", Layout(2, 24), [](PictureBytes& b) { b[1] = 2; }, kErrorFormat},
        {"type 0 (no picture)", Layout(2, 24), [](PictureBytes& b) { b[2] = 0; }, kErrorFormat},
        {"type 32 (Huffman)", Layout(2, 24), [](PictureBytes& b) { b[2] = 32; }, kErrorFormat},
        {"type 4", Layout(2, 24), [](PictureBytes& b) { b[2] = 4; }, kErrorFormat},
        {"mapped without a map", Layout(2, 24), [](PictureBytes& b) { b[2] = 1, b[16] = 8; }, kErrorFormat},
        {"map of 12 bits", Layout(1, 8), [](PictureBytes& b) { b[7] = 12; }, kErrorFormat},
        {"map of no entries", Layout(1, 8), [](PictureBytes& b) { testing::Set16(b, 5, 0); }, kErrorFormat},
        {"16-bit indices", Layout(1, 8), [](PictureBytes& b) { b[16] = 16; }, kErrorFormat},
        {"truecolour of 8 bits", Layout(2, 24), [](PictureBytes& b) { b[16] = 8; }, kErrorFormat},
        {"grey of 16 bits", Layout(3, 8), [](PictureBytes& b) { b[16] = 16; }, kErrorFormat},
        {"width 0", Layout(2, 24), [](PictureBytes& b) { testing::Set16(b, 12, 0); }, kErrorFormat},
        {"height 0", Layout(2, 24), [](PictureBytes& b) { testing::Set16(b, 14, 0); }, kErrorFormat},
        {"interleaved rows", Layout(2, 24), [](PictureBytes& b) { b[17] |= 0x40; }, kErrorFormat},
        {"alpha bits of 24-bit pixels", Layout(2, 24), [](PictureBytes& b) { b[17] |= 8; }, kErrorFormat},
        {"9 alpha bits", Layout(2, 32), [](PictureBytes& b) { b[17] |= 9; }, kErrorFormat},
        {"pixels cut short", Layout(2, 24), [](PictureBytes& b) { b.resize(b.size() - 5); }, kErrorEndOfFile},
        {"ID past the end", Layout(2, 24), [](PictureBytes& b) { b[0] = 255, b.resize(100); }, kErrorEndOfFile},
        {"run past the picture", Layout(10, 24),
         [](PictureBytes& b) { b.resize(21); for (int i = 0; i < 3; ++i) b.insert(b.end(), {0xFF, 1, 2, 3}); b.insert(b.end(), {0x97, 1, 2, 3}); }, kErrorFormat},  // 384 + 24 of 407
        {"literal past the picture", Layout(11, 8),
         [](PictureBytes& b) { b.resize(21); for (int i = 0; i < 3; ++i) b.insert(b.end(), {0xFF, 1}); b.push_back(0x7F); b.resize(b.size() + 128); }, kErrorFormat},
        {"RLE cut short", Layout(10, 24), [](PictureBytes& b) { b.resize(b.size() - 2); }, kErrorEndOfFile},
    };
    for (const Case& c : cases) {
        // The file is encoded afresh for each case, so an edit never carries over into the next.
        PictureBytes file = testing::WriteTga(PictureFor(), c.layout);
        c.edit(file);
        testing::ExpectRefused(LoadTga, file, c.result, c.name);
    }
}

TEST_F(TgaTest, EveryFileCutShortIsRefused) {
    // 36 pixels keep the files small, and with them the number of places to cut.
    const Picture picture = PictureFor(9, 4);
    for (const Variant& v : kVariants) {
        const PictureBytes file = testing::WriteTga(picture, v.layout);
        // Passing the whole file size as the limit extends the cuts to the end of the pixel data.
        testing::ExpectEveryCutRefused(LoadTga, file, file.size(), v.name);
    }
}

TEST_F(TgaTest, MemoryRunningOutFailsCleanly) {
    // One layout builds a palette from run-length data, the other is uncompressed with alpha,
    // where kPngAlphaTo32 matters.
    for (const TgaLayout& layout : {Layout(9, 8), Layout(2, 32, 24, false, 8)}) {
        testing::ExpectCleanFailuresWhileMemoryRunsOut(LoadTga, testing::WriteTga(PictureFor(), layout), kPngAlphaTo32,
                                                       "type " + std::to_string(layout.type));
    }
}

}  // namespace
}  // namespace orbex
