// LoadBmp: a generated corpus of every header, depth and layout against the
// reference decoder, pixel for pixel, at several image depths; RLE pictures
// against the picture they were encoded from; every malformed field and
// overrunning code refused with its code; files cut short; memory running
// out; the stream's fate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/library_fixture.h"
#include "test_picture_reference.h"
#include "test_picture_support.h"

namespace orbex {
namespace {

using testing::BmpLayout;
using testing::Picture;
using testing::PictureBytes;

// The fixture adds nothing of its own; the tests below call LoadBmp through helpers and free the
// images they load.
class BmpTest : public testing::LibraryTest {};

// The masks stand in the order red, green, blue, alpha, and Layout copies four of them, so an
// array must have four entries. A zero alpha mask means that the file carries no opacity. For
// 5-5-5 red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, which leaves bit 15 unused.
constexpr uint32_t k555[4] = {0x7C00, 0x03E0, 0x001F, 0};
constexpr uint32_t k565[4] = {0xF800, 0x07E0, 0x001F, 0};
constexpr uint32_t k4444[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
// With blue in the low byte, a little-endian pixel lies in the file as blue, green, red, alpha.
constexpr uint32_t kBgra[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
// Red and blue change places against kBgra, so a loader that ignored the masks and took blue first
// would give wrong colours here.
constexpr uint32_t kRgbx[4] = {0xFF, 0xFF00, 0xFF0000, 0};

// Null masks leave those that a BmpLayout starts with. A colour count of 0 asks for the full
// palette of the depth, which PictureFor works out.
BmpLayout Layout(uint32_t header, unsigned bits, uint32_t compression = 0, const uint32_t* masks = nullptr,
             bool topDown = false, uint32_t colours = 0) {
    BmpLayout s;
    s.headerSize = header, s.bits = bits, s.compression = compression, s.topDown = topDown;
    s.colourCount = colours;
    if (masks != nullptr) std::copy(masks, masks + 4, s.masks);
    return s;
}

struct Variant {
    const char* name;
    BmpLayout layout;
    bool alpha;          // the file's pixels have opacity
    // Expected turns on this number: 5 and 6 send the reference's colour through AsWidenedColour,
    // 0 takes it as it is, which holds for the 4-4-4-4 variant too.
    unsigned greenBits;  // 5 or 6 for 16-bit fields, 0 for 8-bit channels
};

// Compression 0 has no masks in a BMP: 16-bit pixels are then 5-5-5 and 32-bit ones have blue in
// the low byte. The entries of those kinds still name k555 or kBgra, which say the same.
// EveryFileCutShortIsRefused also walks this table and works out the row size from the depth, so
// an RLE layout does not belong here.
const Variant kVariants[] = {
    {"core 24 bits", Layout(12, 24), false, 0},
    {"info 1 bit", Layout(40, 1), false, 0},
    {"info 4 bits", Layout(40, 4), false, 0},
    {"info 8 bits", Layout(40, 8), false, 0},
    {"info 8 bits, 100 colours", Layout(40, 8, 0, nullptr, false, 100), false, 0},
    {"info 8 bits top-down", Layout(40, 8, 0, nullptr, true), false, 0},
    {"info 16 bits 5-5-5", Layout(40, 16, 0, k555), false, 5},
    {"info 16 bits fields 5-5-5", Layout(40, 16, 3, k555), false, 5},
    {"info 16 bits fields 5-6-5", Layout(40, 16, 3, k565), false, 6},
    {"info 24 bits", Layout(40, 24), false, 0},
    {"info 24 bits top-down", Layout(40, 24, 0, nullptr, true), false, 0},
    {"info 32 bits", Layout(40, 32, 0, kBgra), false, 0},
    {"info 32 bits fields, red first", Layout(40, 32, 3, kRgbx), false, 0},
    {"V4 16 bits fields 4-4-4-4", Layout(108, 16, 3, k4444), true, 0},
    {"V4 32 bits fields with alpha", Layout(108, 32, 3, kBgra), true, 0},
    {"V4 24 bits", Layout(108, 24), false, 0},
    {"V5 8 bits", Layout(124, 8), false, 0},
    {"V5 32 bits fields with alpha, top-down", Layout(124, 32, 3, kBgra, true), true, 0},
    {"V5 16 bits fields 5-6-5", Layout(124, 16, 3, k565), false, 6},
};

// The default width of 37 ends rows off the byte and off the 4-byte boundary: at 1 bit a row takes
// 5 bytes with 3 bits unused and then 3 bytes of padding, at 24 bits 111 bytes and 1 of padding.
Picture PictureFor(const BmpLayout& s, uint32_t width = 37, uint32_t height = 11) {
    // A stated colour count wins; otherwise a palette depth gets as many colours as it can index,
    // 1 << 4 = 16 at 4 bits. Deeper files have no such limit and get 200.
    const uint32_t colours = s.colourCount ? s.colourCount : s.bits <= 8 ? 1u << s.bits : 200;
    return testing::MakePicture(width, height, colours, s.bits);
}

// What our rules make of the reference's colour for a variant.
uint32_t Expected(const Variant& v, uint32_t argb) {
    return v.greenBits ? testing::AsWidenedColour(argb, v.greenBits) : argb;
}

// The same file bytes go to the reference decoder and to LoadBmp, so the check does not rest on
// the writer having encoded the picture as meant.
TEST_F(BmpTest, EveryVariantMatchesTheReferenceAtEveryDepth) {
    for (const Variant& v : kVariants) {
        const Picture picture = PictureFor(v.layout);
        const PictureBytes file = testing::WriteBmp(picture, v.layout);
        const auto ref = testing::DecodeReference(file);
        ASSERT_TRUE(ref.has_value()) << v.name << ": the reference refuses it";
        for (uint32_t depth : {32u, 24u, 16u, 15u}) {
            // The image starts empty for each depth. One left from the pass before would have the
            // file's size and be kept at its old depth, as AnImageOfTheSameSizeIsKept shows.
            Image image{};
            ASSERT_EQ(testing::LoadBytes(LoadBmp, file, image, depth, kPngAlphaTo32), kOk) << v.name;
            // With kPngAlphaTo32 a file with opacity makes a 32-bit image whatever depth was asked
            // for, which gives the alpha a place; the other files follow the asked depth.
            EXPECT_EQ(image.depth, v.alpha ? 32 : depth) << v.name;
            EXPECT_EQ((image.flags & ImageAlpha) != 0, v.alpha) << v.name;
            testing::ExpectPixels(image, ref->width, ref->height,
                                  [&](uint32_t x, uint32_t y) { return Expected(v, ref->At(x, y)); }, v.name);
            FreeImage(image);
        }
    }
}

// Palette files at 8 bits keep their indices and the file's palette; with
// kPngSourceDepth 1- and 4-bit files make images of their own depth.
TEST_F(BmpTest, PaletteFilesKeepIndicesAndPalette) {
    for (unsigned bits : {1u, 4u, 8u}) {
        // At 8 bits both flag values must give the same image depth; at 1 and 4 bits they give 8
        // or the file's own.
        for (uint32_t flags : {0u, kPngSourceDepth}) {
            const BmpLayout layout = Layout(40, bits);
            const Picture picture = PictureFor(layout);
            Image image{};
            ASSERT_EQ(testing::LoadBytes(LoadBmp, testing::WriteBmp(picture, layout), image, 8, flags), kOk);
            ASSERT_EQ(image.depth, flags ? bits : 8u);
            ASSERT_TRUE(image.flags & ImagePaletted);
            // Indices are compared, not colours, so a loader that renumbered the palette would be
            // caught even if the picture looked the same.
            testing::ExpectPixels(image, picture.width, picture.height,
                                  [&](uint32_t x, uint32_t y) { return uint32_t(picture.IndexAt(x, y)); },
                                  "indices of " + std::to_string(bits) + " bits");
            // The bound is the picture's own palette; what an 8-bit image holds past the file's
            // colours is left unchecked.
            for (uint32_t i = 0; i < picture.palette.size(); ++i) {
                EXPECT_EQ(testing::PaletteEntry(image, i), picture.palette[i]) << bits << " bits, entry " << i;
            }
            FreeImage(image);
        }
    }
}

// The reference has no RLE, no alpha bit fields compression, no 52- and
// 56-byte headers, and takes the palette of a 12-byte header for 4 entries
// shorter than it is: those are checked against the picture they come from.
TEST_F(BmpTest, RleAndOtherFieldsMatchTheirPicture) {
    struct Case {
        const char* name;
        BmpLayout layout;
        // Goes into the layout's rleDeltas in the loop, since Layout has no parameter for it.
        bool deltas;
    };
    // Compression 6 puts a fourth mask, for alpha, behind a 40-byte header, where compression 3
    // has three.
    BmpLayout alphaFields = Layout(40, 16, 6, k4444);
    const Case cases[] = {
        {"RLE8", Layout(40, 8, 1), false},
        {"RLE8 with deltas", Layout(40, 8, 1), true},
        {"RLE4", Layout(40, 4, 2), false},
        {"RLE4 with deltas", Layout(40, 4, 2), true},
        {"alpha bit fields", alphaFields, false},
        {"52-byte header", Layout(52, 16, 3, k565), false},
        {"56-byte header with alpha", Layout(56, 32, 3, kBgra), false},
        {"core 1 bit", Layout(12, 1), false},
        {"core 4 bits", Layout(12, 4), false},
        {"core 8 bits", Layout(12, 8), false},
    };
    // Taken by value, because the table is const and the delta flag has to be set in the layout.
    for (Case c : cases) {
        c.layout.rleDeltas = c.deltas;
        // A run's length is one byte in RLE, at most 255, so a row of 301 pixels of one colour
        // needs at least two codes.
        const Picture picture = PictureFor(c.layout, 301, 9);  // runs longer than 255 pixels
        const PictureBytes file = testing::WriteBmp(picture, c.layout);
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadBmp, file, image, 32, kPngAlphaTo32), kOk) << c.name;
        // The kinds of file are taken off in turn: palette files, then 32-bit pixels, which pass
        // unchanged, then 5-6-5, known by its green mask 0x07E0. What is left has 4-bit fields, so
        // a new layout in the table needs a branch of its own unless it fits one of these.
        auto expect = [&](uint32_t x, uint32_t y) {
            const uint32_t argb = picture.At(x, y);
            if (c.layout.bits <= 8) return picture.palette[picture.IndexAt(x, y)];
            if (c.layout.bits == 32) return argb;
            if (c.layout.masks[1] == k565[1]) return testing::AsWidenedColour(argb, 6);
            uint32_t out = 0;  // 4-bit fields: each channel v * 17
            // Adding 127 rounds to the nearest of 16 levels, and 17 spreads the level over 8 bits
            // again. For a channel of 200, (200 * 15 + 127) / 255 = 12 and 12 * 17 = 204. The
            // multiplication comes before the left shift, which puts the result back in the
            // channel's place; shift 24 treats the alpha the same way.
            for (unsigned shift : {0u, 8u, 16u, 24u}) out |= ((argb >> shift & 255) * 15 + 127) / 255 * 17 << shift;
            return out;
        };
        testing::ExpectPixels(image, picture.width, picture.height, expect, c.name);
        FreeImage(image);
    }
}

// --- Refusals --------------------------------------------------------------------------------
struct Malformed {
    const char* name;
    BmpLayout layout;
    // Spoils the file after WriteBmp has made it, so the writer works from a valid layout. As a
    // plain function pointer it takes lambdas without captures.
    void (*edit)(PictureBytes&);
    ErrorCode result;
};

// A field that cannot be valid gives kErrorFormat, a width or height of 65536 or more, negative
// heights included, kErrorTooLarge, and data that runs out kErrorEndOfFile. The RLE cases cut the
// file at the end of the palette, at 1078 for 256 colours or 54 + 16 * 4 = 118 for 16, and put
// their own codes there.
TEST_F(BmpTest, MalformedFieldsAndOverrunsAreRefused) {
    // Offsets count from the start of the file: 10 holds the offset of the pixels, 14 the header
    // size, 18 and 22 width and height, 26 planes, 28 bits, 30 compression, 46 the colour count,
    // and 54, 58 and 62 the red, green and blue masks. Green 0x0FE0 shares bit 11 with red 0xF800;
    // red 0x1F800 reaches bit 16. A run of 30 and 8 more pixels make 38 in a row of 37, and a
    // delta of 11 rows leads from row 0 past row 10, the last.
    const Malformed cases[] = {
        {"signature", Layout(40, 24), [](PictureBytes& b) { b[1] = 'X'; }, kErrorFormat},
        {"header size 20", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 14, 20); }, kErrorFormat},
        {"two planes", Layout(40, 24), [](PictureBytes& b) { testing::Set16(b, 26, 2); }, kErrorFormat},
        {"2 bits", Layout(40, 24), [](PictureBytes& b) { testing::Set16(b, 28, 2); }, kErrorFormat},
        {"width 0", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 18, 0); }, kErrorFormat},
        {"negative width", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 18, uint32_t(-5)); }, kErrorFormat},
        {"height 0", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 22, 0); }, kErrorFormat},
        {"width 65536", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 18, 65536); }, kErrorTooLarge},
        {"height -65536", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 22, uint32_t(-65536)); }, kErrorTooLarge},
        {"lowest height", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 22, 0x80000000u); }, kErrorTooLarge},
        {"RLE8 of 24 bits", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 30, 1); }, kErrorFormat},
        {"RLE4 of 8 bits", Layout(40, 8), [](PictureBytes& b) { testing::Set32(b, 30, 2); }, kErrorFormat},
        {"fields of 24 bits", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 30, 3); }, kErrorFormat},
        {"JPEG compression", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 30, 4); }, kErrorFormat},
        {"RLE top-down", Layout(40, 8, 1), [](PictureBytes& b) { testing::Set32(b, 22, uint32_t(-11)); }, kErrorFormat},
        {"257 colours", Layout(40, 8), [](PictureBytes& b) { testing::Set32(b, 46, 257); }, kErrorFormat},
        {"17 colours of 4 bits", Layout(40, 4), [](PictureBytes& b) { testing::Set32(b, 46, 17); }, kErrorFormat},
        {"pixels inside the header", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 10, 40); }, kErrorFormat},
        {"no room for a palette", Layout(40, 8), [](PictureBytes& b) { testing::Set32(b, 10, 54); }, kErrorFormat},
        {"pixels past the end", Layout(40, 24), [](PictureBytes& b) { testing::Set32(b, 10, 1u << 20); }, kErrorEndOfFile},
        {"green mask 0", Layout(40, 16, 3, k565), [](PictureBytes& b) { testing::Set32(b, 58, 0); }, kErrorFormat},
        {"masks overlap", Layout(40, 16, 3, k565), [](PictureBytes& b) { testing::Set32(b, 58, 0x0FE0); }, kErrorFormat},
        {"mask with a gap", Layout(40, 16, 3, k565), [](PictureBytes& b) { testing::Set32(b, 62, 0x0015); }, kErrorFormat},
        {"mask past 16 bits", Layout(40, 16, 3, k565), [](PictureBytes& b) { testing::Set32(b, 54, 0x1F800); }, kErrorFormat},
        {"rows cut short", Layout(40, 24), [](PictureBytes& b) { b.resize(b.size() - 200); }, kErrorEndOfFile},
        // RLE8 codes after the palette (offset 54 + 1024), row 0 of 37 pixels.
        {"run past the row", Layout(40, 8, 1), [](PictureBytes& b) { b.resize(1078), b.insert(b.end(), {30, 1, 8, 1}); }, kErrorFormat},
        {"literal past the row", Layout(40, 8, 1),
         [](PictureBytes& b) { b.resize(1078), b.insert(b.end(), {30, 1, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8}); }, kErrorFormat},
        {"delta past the row", Layout(40, 8, 1), [](PictureBytes& b) { b.resize(1078), b.insert(b.end(), {30, 1, 0, 2, 8, 0}); }, kErrorFormat},
        {"delta past the picture", Layout(40, 8, 1), [](PictureBytes& b) { b.resize(1078), b.insert(b.end(), {0, 2, 0, 11, 0, 1}); }, kErrorFormat},
        {"run after the last row", Layout(40, 8, 1),
         [](PictureBytes& b) { b.resize(1078); for (int i = 0; i < 11; ++i) b.insert(b.end(), {0, 0}); b.insert(b.end(), {1, 1}); }, kErrorFormat},
        {"RLE4 run past the row", Layout(40, 4, 2), [](PictureBytes& b) { b.resize(118), b.insert(b.end(), {38, 0x12}); }, kErrorFormat},
        {"RLE ends early", Layout(40, 8, 1), [](PictureBytes& b) { b.resize(1078), b.insert(b.end(), {5, 1, 0, 0}); }, kErrorEndOfFile},
    };
    for (const Malformed& c : cases) {
        PictureBytes file = testing::WriteBmp(PictureFor(c.layout), c.layout);
        c.edit(file);
        testing::ExpectRefused(LoadBmp, file, c.result, c.name);
    }
}

// Codes that end the picture early leave the rest as index 0; data that
// ends inside a row is cut short.
TEST_F(BmpTest, RleEndsEarlyWithIndexZero) {
    const BmpLayout layout = Layout(40, 8, 1);
    const Picture picture = PictureFor(layout, 5, 3);
    for (bool endCode : {true, false}) {
        PictureBytes file = testing::WriteBmp(picture, layout);
        // Drops the codes WriteBmp made and keeps the headers and the palette, which end at 54 +
        // 256 * 4 = 1078.
        file.resize(1078);
        // After the run 2 7, the code 0 0 moves to the start of row 1; the delta 0 2 1 1 goes one
        // right and one up, to x 1 of row 2, and 3 9 fills x 1 to 3. The pixels jumped over, the
        // whole of row 1 among them, must read as index 0.
        file.insert(file.end(), {2, 7, 0, 0, 0, 2, 1, 1, 3, 9});  // row 0: 7 7; row 2 from x 1: 9 9 9
        // The code 0 1 ends the bitmap at once. Row 2 still lacks its x 4 here, so without the
        // code the data stops inside a row.
        if (endCode) file.insert(file.end(), {0, 1});  // else the last row never ends
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadBmp, file, image, 8), endCode ? kOk : kErrorEndOfFile);
        // The file is stored bottom-up, so its row 0 is the lowest of the image and the two 7s
        // stand in the last line.
        const uint8_t expect[3][5] = {{0, 9, 9, 9, 0}, {0, 0, 0, 0, 0}, {7, 7, 0, 0, 0}};  // top row first
        if (endCode) {
            testing::ExpectPixels(image, 5, 3, [&](uint32_t x, uint32_t y) { return uint32_t(expect[y][x]); }, "early end");
        }
        FreeImage(image);
    }
}

TEST_F(BmpTest, EveryFileCutShortIsRefused) {
    for (const Variant& v : kVariants) {
        const PictureBytes file = testing::WriteBmp(PictureFor(v.layout, 9, 4), v.layout);
        // The last row may go without its padding.
        const uint32_t used = (9 * v.layout.bits + 7) / 8, padding = (4 - used % 4) % 4;
        // At 24 bits 9 pixels use 27 bytes and get 1 of padding; at 32 bits they use 36, where the
        // outer % 4 turns 4 into 0. The limit passed is the length without that padding, since
        // such a file already holds the last row's pixels.
        testing::ExpectEveryCutRefused(LoadBmp, file, file.size() - padding, v.name);
    }
}

// Memory running out at each allocation fails the load with an
// out-of-memory code and frees everything it took.
TEST_F(BmpTest, MemoryRunningOutFailsCleanly) {
    // Run-coded, packed palette and masked true-colour data are tried in turn.
    for (const BmpLayout& layout : {Layout(40, 8, 1), Layout(40, 4), Layout(40, 32, 3, kRgbx)}) {
        testing::ExpectCleanFailuresWhileMemoryRunsOut(LoadBmp, testing::WriteBmp(PictureFor(layout), layout), 0,
                                                       std::to_string(layout.bits) + " bits");
    }
}

// A stream in error is refused and left as it is; any other is destroyed
// (its own block freed), whether the load succeeds or fails.
TEST_F(BmpTest, TheStreamIsDestroyedUnlessRefusedAtEntry) {
    const PictureBytes good = testing::WriteBmp(PictureFor(Layout(40, 24)), Layout(40, 24));
    PictureBytes bad = good;
    bad[0] = 'X';
    // The const_cast gives both pointers one type, which the braced list needs; the file is not
    // changed through it.
    for (const PictureBytes* file : {&good, const_cast<const PictureBytes*>(&bad)}) {
        // Taken before LoadBytes is given the file, so a stream block or image memory left behind
        // shows as less free memory.
        const uint32_t before = machine::TotalFreeMemory();
        Image image{};
        // The result does not matter here: the good file loads, the bad one is refused at its
        // signature, and after both the memory must be back.
        testing::LoadBytes(LoadBmp, *file, image, 24);
        FreeImage(image);
        EXPECT_EQ(machine::TotalFreeMemory(), before);
    }
    MemoryStream stream;
    stream.Create({0, 0}, 64);
    // Set before the call, so LoadBmp meets a stream already in error.
    stream.Error(StatusReadError, 0);
    Image image{};
    EXPECT_EQ(LoadBmp(stream, image, 24, 0), kErrorFile);
    // The stream must still hold its block, so the test has to destroy it itself.
    EXPECT_NE(stream.base.selector, 0) << "left alone";
    stream.Destroy();
}

// An image of the file's size is kept at its own depth.
TEST_F(BmpTest, AnImageOfTheSameSizeIsKept) {
    const BmpLayout layout = Layout(40, 24);
    const Picture picture = PictureFor(layout);
    Image image{};
    // The image has 16 bits and the load asks for 32, so an image reallocated to suit the request
    // would show in its depth.
    ASSERT_EQ(AllocImage(image, uint16_t(picture.width), uint16_t(picture.height), 16, 0, 0), kOk);
    ASSERT_EQ(testing::LoadBytes(LoadBmp, testing::WriteBmp(picture, layout), image, 32), kOk);
    EXPECT_EQ(image.depth, 16);
    testing::ExpectPixels(image, picture.width, picture.height, [&](uint32_t x, uint32_t y) { return picture.At(x, y); },
                          "kept image");
    FreeImage(image);
}

}  // namespace
}  // namespace orbex
