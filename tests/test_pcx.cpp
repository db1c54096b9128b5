// LoadPcx: small files written out byte by byte with their pixels worked out
// by hand; files of every layout from the test generator against the
// picture they were made from; malformed headers and overrunning runs
// refused; files cut short; memory running out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/library_fixture.h"
#include "test_picture_support.h"

namespace orbex {
namespace {

using testing::Picture;
using testing::PcxLayout;
using testing::PictureBytes;

class PcxTest : public testing::LibraryTest {};

// A header of `width` x 1 or 2 pixels: 0x0A, version, RLE, bits; the
// window; 72 dpi; planes and bytes per plane line.
PictureBytes Header(uint8_t version, uint8_t bits, uint16_t width, uint16_t height, uint8_t planes,
                    uint16_t perPlane) {
    PictureBytes b(128, 0);
    b[0] = 0x0A, b[1] = version, b[2] = 1, b[3] = bits;
    b[8] = uint8_t(width - 1), b[9] = uint8_t((width - 1) >> 8), b[10] = uint8_t(height - 1);
    b[12] = b[14] = 72;
    b[65] = planes, b[66] = uint8_t(perPlane), b[67] = uint8_t(perPlane >> 8);
    return b;
}

TEST_F(PcxTest, HandMadeFilesGiveTheirPixels) {
    struct Case {
        const char* name;
        PictureBytes file;
        uint32_t width, height;
        std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows from the top
    };
    // 8 bits: rows 5 5 5 (7) and 1 C8 2 (2), lines of 4 bytes; C8 goes as
    // a run of one since it is above BF.  Palette: 5 (10, 20, 30),
    // 1 (40, 50, 60), C8 (70, 80, 90), 2 (1, 2, 3).
    PictureBytes indexed = Header(5, 8, 3, 2, 1, 4);
    indexed.insert(indexed.end(), {0xC3, 5, 7, 1, 0xC1, 0xC8, 0xC2, 2, 0x0C});
    PictureBytes palette(768, 0);
    auto set = [&](unsigned i, uint8_t r, uint8_t g, uint8_t b) { palette[3 * i] = r, palette[3 * i + 1] = g, palette[3 * i + 2] = b; };
    set(5, 10, 20, 30), set(1, 40, 50, 60), set(0xC8, 70, 80, 90), set(2, 1, 2, 3);
    indexed.insert(indexed.end(), palette.begin(), palette.end());
    // 24 bits, 2 x 1: red FF FF, green 10 20, blue C0 30.
    PictureBytes planes = Header(5, 8, 2, 1, 3, 2);
    planes.insert(planes.end(), {0xC2, 0xFF, 0x10, 0x20, 0xC1, 0xC0, 0x30});
    // 1 bit in 4 planes, 3 x 1: plane bits 101, 011, 000, 001 make the
    // indices 1, 2 and 11, coloured by the header's palette.
    PictureBytes ega = Header(5, 1, 3, 1, 4, 2);
    ega[16 + 3] = 0x11, ega[16 + 6 + 1] = 0x22, ega[16 + 33 + 2] = 0x33;
    ega.insert(ega.end(), {0xA0, 0, 0x60, 0, 0, 0, 0x20, 0});
    // 1 bit in one plane is black and white whatever the header holds.
    PictureBytes mono = Header(5, 1, 10, 1, 1, 2);
    mono.insert(mono.end(), {0xC1, 0xC1, 0x80});  // 11000001 10
    const Case cases[] = {
        {"8 bits", indexed, 3, 2, {0x0A141E, 0x0A141E, 0x0A141E, 0x28323C, 0x46505A, 0x010203}},
        {"24 bits", planes, 2, 1, {0xFF10C0, 0xFF2030}},
        {"1 bit, 4 planes", ega, 3, 1, {0x110000, 0x002200, 0x000033}},
        {"1 bit", mono, 10, 1, {0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 0xFFFFFF, 0xFFFFFF, 0}},
    };
    for (const Case& c : cases) {
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadPcx, c.file, image, 32), kOk) << c.name;
        testing::ExpectPixels(image, c.width, c.height, [&](uint32_t x, uint32_t y) { return c.pixels[y * c.width + x]; },
                              c.name);
        FreeImage(image);
    }
}

PcxLayout Layout(unsigned bits, unsigned planes, uint16_t xMin = 0, bool even = true) {
    PcxLayout s;
    s.bits = bits, s.planes = planes, s.xMin = xMin, s.yMin = xMin / 2, s.evenPadding = even;
    return s;
}

// Every layout from the generator, at every depth, against its picture; at
// 8 bits (and with kPngSourceDepth) palette files keep their indices.
TEST_F(PcxTest, GeneratedFilesMatchTheirPicture) {
    struct Case {
        const char* name;
        PcxLayout layout;
        uint32_t colours;
    };
    const Case cases[] = {
        {"8 bits", Layout(8, 1), 256},       {"8 bits, odd lines", Layout(8, 1, 100, false), 256},
        {"24 bits", Layout(8, 3), 256},      {"24 bits, window at 100", Layout(8, 3, 100), 256},
        {"1 bit", Layout(1, 1), 2},          {"1 bit, 2 planes", Layout(1, 2), 4},
        {"1 bit, 4 planes", Layout(1, 4), 16},
    };
    for (const Case& c : cases) {
        Picture picture = testing::MakePicture(77, 9, c.colours, 3);
        if (c.layout.bits == 1 && c.layout.planes == 1) picture.palette = {0, 0xFFFFFF};
        const PictureBytes file = testing::WritePcx(picture, c.layout);
        for (uint32_t depth : {32u, 24u, 16u, 15u}) {
            Image image{};
            ASSERT_EQ(testing::LoadBytes(LoadPcx, file, image, depth), kOk) << c.name;
            testing::ExpectPixels(image, picture.width, picture.height, [&](uint32_t x, uint32_t y) {
                return c.layout.planes == 3 ? picture.At(x, y) & 0xFFFFFF : picture.palette[picture.IndexAt(x, y)];
            }, c.name);
            FreeImage(image);
        }
        if (c.layout.planes == 3) continue;
        Image image{};
        ASSERT_EQ(testing::LoadBytes(LoadPcx, file, image, 8, kPngSourceDepth), kOk) << c.name;
        EXPECT_EQ(image.depth, c.layout.bits == 8 ? 8 : c.layout.planes == 1 ? 1 : 4) << c.name;
        testing::ExpectPixels(image, picture.width, picture.height,
                              [&](uint32_t x, uint32_t y) { return uint32_t(picture.IndexAt(x, y)); }, c.name);
        FreeImage(image);
    }
}

TEST_F(PcxTest, MalformedHeadersAndOverrunsAreRefused) {
    struct Case {
        const char* name;
        PcxLayout layout;
        void (*edit)(PictureBytes&);
        ErrorCode result;
    };
    const Case cases[] = {
        {"maker byte", Layout(8, 1), [](PictureBytes& b) { b[0] = 0x0B; }, kErrorFormat},
        {"version 1", Layout(8, 1), [](PictureBytes& b) { b[1] = 1; }, kErrorFormat},
        {"version 6", Layout(8, 1), [](PictureBytes& b) { b[1] = 6; }, kErrorFormat},
        {"not RLE", Layout(8, 1), [](PictureBytes& b) { b[2] = 0; }, kErrorFormat},
        {"4 bits", Layout(8, 1), [](PictureBytes& b) { b[3] = 4; }, kErrorFormat},
        {"8 bits in 2 planes", Layout(8, 1), [](PictureBytes& b) { b[65] = 2; }, kErrorFormat},
        {"1 bit in 5 planes", Layout(1, 4), [](PictureBytes& b) { b[65] = 5; }, kErrorFormat},
        {"right edge left of the left", Layout(8, 1), [](PictureBytes& b) { b[4] = 200; }, kErrorFormat},
        {"bottom above the top", Layout(8, 1), [](PictureBytes& b) { b[6] = 200; }, kErrorFormat},
        {"width 65536", Layout(8, 1), [](PictureBytes& b) { b[4] = b[5] = 0, b[8] = b[9] = 0xFF; }, kErrorTooLarge},
        {"lines shorter than the width", Layout(8, 1), [](PictureBytes& b) { b[66] = 10, b[67] = 0; }, kErrorFormat},
        {"no palette mark", Layout(8, 1), [](PictureBytes& b) { b[b.size() - 769] = 0; }, kErrorFormat},
        {"too short for a palette", Layout(8, 1), [](PictureBytes& b) { b.resize(500); }, kErrorFormat},
        {"run past the line", Layout(8, 3), [](PictureBytes& b) { b.resize(128), b.insert(b.end(), {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1}), b.resize(300); }, kErrorFormat},
        {"lines cut short", Layout(8, 3), [](PictureBytes& b) { b.resize(b.size() - 3); }, kErrorEndOfFile},
    };
    const Picture picture = testing::MakePicture(77, 9, 16, 3);
    for (const Case& c : cases) {
        PictureBytes file = testing::WritePcx(picture, c.layout);
        c.edit(file);
        testing::ExpectRefused(LoadPcx, file, c.result, c.name);
    }
}

TEST_F(PcxTest, EveryFileCutShortIsRefused) {
    const Picture picture = testing::MakePicture(9, 4, 16, 3);
    for (const PcxLayout& layout : {Layout(8, 1), Layout(8, 3), Layout(1, 4)}) {
        const PictureBytes file = testing::WritePcx(picture, layout);
        testing::ExpectEveryCutRefused(LoadPcx, file, file.size(),
                                       std::to_string(layout.bits) + " x " + std::to_string(layout.planes));
    }
}

TEST_F(PcxTest, MemoryRunningOutFailsCleanly) {
    for (const PcxLayout& layout : {Layout(8, 1), Layout(8, 3)}) {
        testing::ExpectCleanFailuresWhileMemoryRunsOut(LoadPcx, testing::WritePcx(testing::MakePicture(77, 9, 256, 3), layout),
                                                       0, std::to_string(layout.planes) + " planes");
    }
}

}  // namespace
}  // namespace orbex
