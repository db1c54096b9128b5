// LoadPicture: each format found by its first bytes and loaded as its own
// loader loads it, from wherever the stream stands; what is none of them
// is refused as a TGA file would be.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "support/library_fixture.h"
#include "test_picture_support.h"
#include "tests/support/reference_png.h"

namespace orbex {
namespace {

using testing::Picture;
using testing::PictureBytes;

class PictureTest : public testing::LibraryTest {};

// The same pixels through LoadPicture as through the format's loader, the
// file placed `offset` bytes into the stream.
void ExpectSameAsLoader(testing::PictureLoader loader, const PictureBytes& file, const std::string& name,
                        uint32_t offset) {
    Image direct{}, picked{};
    ASSERT_EQ(testing::LoadBytes(loader, file, direct, 24), kOk) << name;
    PictureBytes placed(offset, 0xEE);
    placed.insert(placed.end(), file.begin(), file.end());
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(placed.size()));
    std::memcpy(HostPointer(stream.base, uint32_t(placed.size())), placed.data(), placed.size());
    stream.Seek(int32_t(offset));
    ASSERT_EQ(LoadPicture(stream, picked, 24, 0), kOk) << name;
    testing::ExpectPixels(picked, direct.width, direct.height,
                          [&](uint32_t x, uint32_t y) { return testing::PixelOf(direct, x, y); }, name);
    FreeImage(direct);
    FreeImage(picked);
}

TEST_F(PictureTest, EachFormatIsFoundByItsFirstBytes) {
    const Picture picture = testing::MakePicture(21, 6, 16, 5);
    testing::BmpLayout bmp;
    testing::TgaLayout tga;
    testing::PcxLayout pcx;
    testing::Bytes rgb;
    for (uint32_t c : picture.argb) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    const PictureBytes png = testing::WritePng(picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, rgb);
    for (uint32_t offset : {0u, 5u}) {
        ExpectSameAsLoader(LoadPng, png, "PNG", offset);
        ExpectSameAsLoader(LoadBmp, testing::WriteBmp(picture, bmp), "BMP", offset);
        ExpectSameAsLoader(LoadPcx, testing::WritePcx(picture, pcx), "PCX", offset);
        ExpectSameAsLoader(LoadTga, testing::WriteTga(picture, tga), "TGA", offset);
    }
}

// A file of none of the formats (or too short for any) fails as TGA; a
// stream in error is refused and left alone, any other destroyed.
TEST_F(PictureTest, OtherFilesAndStreamsInErrorAreRefused) {
    const std::vector<std::pair<PictureBytes, ErrorCode>> cases = {
        {{}, kErrorFormat},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kErrorFormat},
        {{0x89, 'P', 'N', 'G'}, kErrorFormat},
        {{'B', 'M', 0}, kErrorFormat},
    };
    for (const auto& [file, result] : cases) {
        const uint32_t before = machine::TotalFreeMemory();
        Image image{};
        EXPECT_EQ(testing::LoadBytes(LoadPicture, file, image, 24), result) << file.size() << " bytes";
        EXPECT_EQ(machine::TotalFreeMemory(), before);
    }
    MemoryStream stream;
    stream.Create({0, 0}, 64);
    stream.Error(StatusReadError, 0);
    Image image{};
    EXPECT_EQ(LoadPicture(stream, image, 24, 0), kErrorFile);
    EXPECT_NE(stream.base.selector, 0) << "left alone";
    stream.Destroy();
}

// Files on the machine's drive through a FileStream, each larger than the
// loaders' 64 KiB input buffer: PCX seeks to its palette at the end and
// back, every loader reads across refills, and the file is closed after.
TEST_F(PictureTest, FileStreamsLoadLargeFilesAndEndClosed) {
    const Picture picture = testing::MakePicture(301, 450, 256, 9);
    testing::BmpLayout bmp;
    bmp.bits = 24;
    testing::TgaLayout tga;
    tga.type = 10;
    testing::PcxLayout pcx;
    const std::pair<const char*, PictureBytes> files[] = {
        {"big.bmp", testing::WriteBmp(picture, bmp)},
        {"big.tga", testing::WriteTga(picture, tga)},
        {"big.pcx", testing::WritePcx(picture, pcx)},
    };
    testing::TemporaryDirectory drive("orbex-pictures");
    machine::Config config = testing::LibraryConfig();
    config.drive = drive.path();
    testing::StartLibrary(config);
    for (const auto& [name, bytes] : files) {
        ASSERT_GT(bytes.size(), 65536u) << name;
        std::ofstream(drive.path() + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        FileStream stream;
        stream.Open(name, OpenModeRead);
        ASSERT_EQ(stream.status, StatusOk) << name;
        Image image{};
        ASSERT_EQ(LoadPicture(stream, image, 32, 0), kOk) << name;
        EXPECT_FALSE(stream.file.isOpen) << name;
        const bool indexed = std::string(name) == "big.pcx";
        testing::ExpectPixels(image, picture.width, picture.height, [&](uint32_t x, uint32_t y) {
            return indexed ? picture.palette[picture.IndexAt(x, y)] : picture.At(x, y) & 0xFFFFFF;
        }, name);
        FreeImage(image);
    }
}

}  // namespace
}  // namespace orbex
