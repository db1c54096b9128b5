// LoadPng on crafted files: damaged and forbidden chunks, checksums, image
// data split or cut, palettes that do not fit, and the target image rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/graphics_core.h"
#include "machine/machine.h"
#include "pixel/row_converter.h"
#include "pixel/simd_wide.h"
#include "support/library_fixture.h"
#include "test_png_support.h"

namespace orbex {
namespace {

using testing::Bytes;
using testing::Chunk;
using Chunks = std::vector<Chunk>;

// 13 x 7 RGB noise, written by the reference library.
Bytes RgbFile() {
    std::mt19937 rng(5);
    Bytes rows(13 * 7 * 3);
    for (uint8_t& b : rows) b = uint8_t(rng());
    return testing::WritePng(13, 7, 8, PNG_COLOR_TYPE_RGB, rows);
}
// 16 x 4, 8-bit indices 0..3 into a 4-entry palette.
Bytes IndexedFile() {
    Bytes rows(16 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % 4);
    return testing::WritePng(16, 4, 8, PNG_COLOR_TYPE_PALETTE, rows, false,
                             {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {200, 210, 220}});
}

size_t Find(const Chunks& c, const std::string& type) {
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].type == type) return i;
    }
    return c.size();
}
Chunk& Get(Chunks& c, const std::string& type) { return c[Find(c, type)]; }
void Insert(Chunks& c, const std::string& before, Chunk chunk) {
    c.insert(c.begin() + long(Find(c, before)), std::move(chunk));
}
// The image data as one chunk, so that edits can reach any byte of it.
Chunks Merged(const Bytes& file) {
    Chunks c = testing::SplitChunks(file);
    Bytes all;
    for (const Chunk& k : c) {
        if (k.type == "IDAT") all.insert(all.end(), k.data.begin(), k.data.end());
    }
    Chunks out;
    for (Chunk& k : c) {
        if (k.type != "IDAT") out.push_back(k);
        if (k.type == "IDAT" && Find(out, "IDAT") == out.size()) out.push_back({"IDAT", all});
    }
    return out;
}

class PngChunkTest : public testing::LibraryTest {
protected:
    ErrorCode Load(const Bytes& file, Image& image, uint32_t depth = 32, uint32_t flags = 0) {
        return testing::LoadFromBytes(file, image, depth, flags);
    }
    // The pixels of `file` at 32 bits (fourth byte dropped), or empty.
    std::vector<uint32_t> Pixels(const Bytes& file, uint32_t depth = 32) {
        Image image{};
        std::vector<uint32_t> out;
        if (Load(file, image, depth) == kOk) {
            for (uint32_t y = 0; y < image.height; ++y) {
                for (uint32_t x = 0; x < image.width; ++x) {
                    out.push_back(testing::ImagePixel(image, x, y) & (depth == 32 ? 0xFFFFFF : ~0u));
                }
            }
        }
        FreeImage(image);
        return out;
    }
};

TEST_F(PngChunkTest, DamagedOrForbiddenFilesGiveTheirCodes) {
    using Edit = std::function<void(Chunks&)>;
    struct Case {
        const char* name;
        Bytes (*base)();
        Edit edit;
        ErrorCode result;
    };
    auto header = [](uint8_t depth, uint8_t type, uint32_t width = 13) {
        return [=](Chunks& c) {
            Bytes& h = Get(c, "IHDR").data;
            h[8] = depth;
            h[9] = type;
            h[0] = uint8_t(width >> 24), h[1] = uint8_t(width >> 16), h[2] = uint8_t(width >> 8), h[3] = uint8_t(width);
        };
    };
    const Case cases[] = {
        {"bad IHDR CRC", RgbFile, [](Chunks& c) { Get(c, "IHDR").badCrc = true; }, kErrorFile},
        {"bad PLTE CRC", IndexedFile, [](Chunks& c) { Get(c, "PLTE").badCrc = true; }, kErrorFile},
        {"bad IDAT CRC", RgbFile, [](Chunks& c) { Get(c, "IDAT").badCrc = true; }, kErrorFile},
        {"bad IEND CRC", RgbFile, [](Chunks& c) { Get(c, "IEND").badCrc = true; }, kErrorFile},
        {"bad gAMA CRC is ignored", RgbFile,
         [](Chunks& c) { Insert(c, "IDAT", {"gAMA", {0, 1, 0x86, 0xA0}, true}); }, kOk},
        {"bad Adler-32", RgbFile, [](Chunks& c) { Get(c, "IDAT").data.back() ^= 1; }, kErrorFile},
        {"block type 3", RgbFile, [](Chunks& c) { Get(c, "IDAT").data[2] |= 0x06; }, kErrorFile},
        {"bad zlib header", RgbFile, [](Chunks& c) { Get(c, "IDAT").data[0] = 0x79; }, kErrorFile},
        {"image data cut", RgbFile, [](Chunks& c) { Get(c, "IDAT").data.resize(100); }, kErrorEndOfFile},
        {"fewer rows than the height", RgbFile, [](Chunks& c) { Get(c, "IHDR").data[7] = 8; }, kErrorEndOfFile},
        {"no IDAT", RgbFile, [](Chunks& c) { c.erase(c.begin() + long(Find(c, "IDAT"))); }, kErrorNoData},
        {"second IHDR", RgbFile, [](Chunks& c) { Insert(c, "IDAT", Get(c, "IHDR")); }, kErrorFormat},
        {"MHDR", RgbFile, [](Chunks& c) { Insert(c, "IDAT", {"MHDR", Bytes(28, 0)}); }, kErrorFormat},
        {"IHDR of 12 bytes", RgbFile, [](Chunks& c) { Get(c, "IHDR").data.resize(12); }, kErrorFormat},
        {"indices of 16 bits", RgbFile, header(16, 3), kErrorFormat},
        {"grey of 3 bits", RgbFile, header(3, 0), kErrorFormat},
        {"truecolour of 4 bits", RgbFile, header(4, 2), kErrorFormat},
        {"colour type 5", RgbFile, header(8, 5), kErrorFormat},
        {"width 0", RgbFile, header(8, 2, 0), kErrorFormat},
        {"compression method 1", RgbFile, [](Chunks& c) { Get(c, "IHDR").data[10] = 1; }, kErrorFormat},
        {"2-bit indices", IndexedFile, header(2, 3, 16), kErrorColorResolution},
    };
    for (const Case& c : cases) {
        Chunks chunks = Merged(c.base());
        c.edit(chunks);
        Image image{};
        EXPECT_EQ(Load(testing::JoinChunks(chunks), image), c.result) << c.name;
        FreeImage(image);
    }
}

TEST_F(PngChunkTest, BrokenFramingIsRefused) {
    const Bytes good = RgbFile();
    struct Case {
        const char* name;
        Bytes file;
        ErrorCode result;
    };
    Bytes mng = good;
    std::memcpy(mng.data(), "\x8AMNG", 4);
    Bytes huge = good;  // a chunk length of 2^31 before the image data
    const size_t idat = 8 + 25;
    const uint8_t length[] = {0x80, 0, 0, 0, 'z', 'z', 'z', 'z'};
    huge.insert(huge.begin() + idat, length, length + 8);
    Bytes noCrc(good.begin(), good.end() - 4);  // stops after IEND's type
    const Case cases[] = {
        {"MNG signature", mng, kErrorFormat},
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), kErrorFormat},
        {"chunk length of 2^31", huge, kErrorFormat},
        {"IEND without its CRC", noCrc, kErrorEndOfFile},
    };
    for (const Case& c : cases) {
        Image image{};
        EXPECT_EQ(Load(c.file, image), c.result) << c.name;
        FreeImage(image);
    }
}

TEST_F(PngChunkTest, SplitDataAndSkippedChunksDecodeTheSame) {
    const Bytes file = RgbFile();
    const std::vector<uint32_t> expect = Pixels(file);
    ASSERT_EQ(expect.size(), 13u * 7);
    Chunks merged = Merged(file);
    const Bytes data = Get(merged, "IDAT").data;
    Chunks split;
    for (const Chunk& c : merged) {
        if (c.type != "IDAT") {
            if (c.type == "IEND") {
                split.push_back({"tEXt", {'a', 0, 'b'}});
                split.push_back({"IDAT", Bytes(50, 0xEE)});  // a later group: skipped
            }
            split.push_back(c);
            continue;
        }
        split.push_back({"gAMA", {0, 1, 0x86, 0xA0}});
        split.push_back({"quUX", {1, 2, 3}});
        for (size_t p = 0; p < data.size(); p += 7) {
            split.push_back({"IDAT", {}});
            split.push_back({"IDAT", Bytes(data.begin() + long(p), data.begin() + long(std::min(p + 7, data.size())))});
        }
    }
    EXPECT_EQ(Pixels(testing::JoinChunks(split)), expect);
}

// Palette entries beyond 256 are not written anywhere; indices beyond the
// palette read black; a palette in a truecolour file changes nothing.
TEST_F(PngChunkTest, PalettesStayInsideTheirSlots) {
    {
        Chunks c = Merged(IndexedFile());
        Bytes& plte = Get(c, "PLTE").data;
        plte.resize(300 * 3, 0x77);
        Image image{};
        ASSERT_EQ(Load(testing::JoinChunks(c), image, 8), kOk);
        EXPECT_EQ(testing::ImagePixel(image, 3, 0), 3u);
        uint32_t slot3 = 0;
        std::memcpy(&slot3, HostPointer({image.paletteOffset + 12, image.memory}, 4), 4);
        EXPECT_EQ(slot3 & 0xFFFFFF, 0xC8D2DCu);
        FreeImage(image);
    }
    {
        Chunks c = Merged(IndexedFile());
        Get(c, "PLTE").data.resize(2 * 3);  // indices 2 and 3 have no entry
        const std::vector<uint32_t> pixels = Pixels(testing::JoinChunks(c));
        ASSERT_EQ(pixels.size(), 64u);
        EXPECT_EQ(pixels[1], 0x28323Cu);
        EXPECT_EQ(pixels[2], 0u);
        EXPECT_EQ(pixels[3], 0u);
    }
    for (uint32_t depth : {16u, 32u}) {
        const Bytes file = RgbFile();
        Chunks c = Merged(file);
        Insert(c, "IDAT", {"PLTE", Bytes(256 * 3, 0x55)});
        EXPECT_EQ(Pixels(testing::JoinChunks(c), depth), Pixels(file, depth)) << depth;
    }
    EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
    EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
}

TEST_F(PngChunkTest, TransparencyKeys) {
    struct Case {
        const char* name;
        Bytes (*base)();
        Bytes trns;
        uint32_t depth;
        bool keyed;
        uint32_t key;
    };
    const Case cases[] = {
        {"first index below 255", IndexedFile, {255, 255, 0}, 8, true, 2},
        {"all opaque: the count", IndexedFile, {255, 255}, 8, true, 2},
        {"index colour at 32 bits", IndexedFile, {255, 0}, 32, true, 0x28323C},
        {"index colour at 16 bits", IndexedFile, {0}, 16, true, (10 >> 3) << 11 | (20 >> 2) << 5 | (30 >> 3)},
        {"all opaque at 32 bits: no key", IndexedFile, {255, 255, 255, 255}, 32, false, 0},
        {"truecolour sample values", RgbFile, {0, 1, 0, 2, 0, 3}, 32, true, 0x010203},
        {"truecolour at 15 bits", RgbFile, {0, 255, 0, 0, 0, 8}, 15, true, 0x7C01},
    };
    for (const Case& c : cases) {
        Chunks chunks = Merged(c.base());
        Insert(chunks, "IDAT", {"tRNS", c.trns});
        Image image{};
        ASSERT_EQ(Load(testing::JoinChunks(chunks), image, c.depth), kOk) << c.name;
        EXPECT_EQ((image.flags & ImageKeyed) != 0, c.keyed) << c.name;
        EXPECT_EQ(uint32_t{image.keyColour}, c.key) << c.name;
        FreeImage(image);
    }
    Chunks chunks = Merged(IndexedFile());
    Insert(chunks, "IDAT", {"tRNS", {0}, true});  // damaged: ignored
    Image image{};
    ASSERT_EQ(Load(testing::JoinChunks(chunks), image, 8), kOk);
    EXPECT_EQ(image.flags & ImageKeyed, 0u);
    FreeImage(image);
}

TEST_F(PngChunkTest, TargetImageRules) {
    const Bytes rgb = RgbFile();
    Image image{};
    ASSERT_EQ(AllocImage(image, 13, 7, 16, 0, 0), kOk);
    ASSERT_EQ(Load(rgb, image, 32), kOk);
    EXPECT_EQ(image.depth, 16) << "an image of the same size is kept";
    ASSERT_EQ(AllocImage(image, 5, 5, 16, 0, 0), kOk);
    ASSERT_EQ(Load(rgb, image, 24), kOk);
    EXPECT_EQ(image.depth, 24) << "another size is made anew";
    FreeImage(image);
    ASSERT_EQ(Load(rgb, image, 16, kPngAlphaTo32), kOk);
    EXPECT_EQ(image.depth, 16);
    FreeImage(image);
    const Bytes rgba = testing::ReadFileBytes(testing::SuitePath("basn6a08.png"));
    ASSERT_FALSE(rgba.empty());
    ASSERT_EQ(Load(rgba, image, 16, kPngAlphaTo32), kOk);
    EXPECT_EQ(image.depth, 32);
    EXPECT_NE(image.flags & ImageAlpha, 0u);
    FreeImage(image);
}

// Indexed rows are reconstructed against the row before them, as every
// other colour type's, in both layouts and through pass changes.
TEST_F(PngChunkTest, IndexedRowsUnfilterAgainstThePreviousRow) {
    std::mt19937 rng(3);
    std::vector<png_color> palette(200);
    for (png_color& c : palette) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    Bytes rows(37 * 19);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t((i / 37 * 7 + i % 37 + rng() % 3) % 200);
    for (int filter : {PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
        for (bool interlaced : {false, true}) {
            const Bytes file =
                testing::WritePng(37, 19, 8, PNG_COLOR_TYPE_PALETTE, rows, interlaced, palette, filter);
            for (uint32_t depth : {8u, 32u}) {
                Image image{};
                ASSERT_EQ(Load(file, image, depth), kOk);
                unsigned wrong = 0;
                for (uint32_t i = 0; i < rows.size(); ++i) {
                    const png_color c = palette[rows[i]];
                    const uint32_t expect = depth == 8 ? rows[i] : testing::PackExpected({c.red, c.green, c.blue, 0}, 32);
                    wrong += (testing::ImagePixel(image, i % 37, i / 37) & 0xFFFFFF) != expect;
                }
                EXPECT_EQ(wrong, 0u) << "filter " << filter << ", interlaced " << interlaced << ", depth " << depth;
                FreeImage(image);
            }
        }
    }
}

// With dithering every pixel is narrowed at its own place in the image, in
// plain rows and in the single pixels of the interlaced passes alike: the
// same value as the dithering converter gives that pixel alone there.
TEST_F(PngChunkTest, DitheredLoadsDitherEachPixelAtItsPlace) {
    std::mt19937 rng(8);
    struct Source {
        int colourType;
        unsigned channels;
    };
    Selector scratch = 0;
    AllocBlock(scratch, 16);
    ASSERT_NE(scratch, 0);
    for (Source s : {Source{PNG_COLOR_TYPE_RGB, 3}, Source{PNG_COLOR_TYPE_RGBA, 4},
                     Source{PNG_COLOR_TYPE_GRAY_ALPHA, 2}}) {
        Bytes rows(11 * 9 * s.channels);
        for (uint8_t& b : rows) b = uint8_t(rng());
        for (bool interlaced : {false, true}) {
            const Bytes file = testing::WritePng(11, 9, 8, s.colourType, rows, interlaced);
            for (uint16_t depth : {15, 16}) {
                Image image{};
                ASSERT_EQ(Load(file, image, depth, kPngDither), kOk);
                // The converter the loader uses for a pixel of this source.
                const bool grey = s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
                const RowConverter convert = SelectRowConverter(
                    s.channels == 3 ? 24 : 32, depth, (grey ? 0 : ConvertSwapRedBlue) | ConvertDither);
                unsigned wrong = 0;
                for (uint32_t y = 0; y < 9; ++y) {
                    for (uint32_t x = 0; x < 11; ++x) {
                        const uint8_t* p = &rows[(y * 11 + x) * s.channels];
                        uint8_t* bytes = HostPointer({0, scratch}, 16);
                        if (grey) {
                            const uint8_t pixel[4] = {p[0], p[0], p[0], p[1]};
                            std::memcpy(bytes, pixel, 4);
                        } else {
                            std::memcpy(bytes, p, s.channels);
                        }
                        ditherX = int32_t(x);
                        ditherY = int32_t(y);
                        convert({0, scratch}, {8, scratch}, s.channels == 3 ? 3 : 4);
                        uint16_t expect = 0;
                        std::memcpy(&expect, bytes + 8, 2);
                        wrong += testing::ImagePixel(image, x, y) != expect;
                    }
                }
                EXPECT_EQ(wrong, 0u) << "colour type " << s.colourType << ", interlaced " << interlaced
                                     << ", depth " << depth;
                FreeImage(image);
            }
        }
    }
    FreeBlock(scratch);
}

// The stream is destroyed on every path after entry and left alone when it
// is refused at entry.
TEST_F(PngChunkTest, StreamIsDestroyedUnlessRefusedAtEntry) {
    const Bytes file = RgbFile();
    const uint32_t before = machine::TotalFreeMemory();
    for (bool good : {true, false}) {
        MemoryStream stream;
        stream.Create({0, 0}, int32_t(file.size()));
        std::memcpy(HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
        if (!good) HostPointer(stream.base, 1)[0] = 0;
        Image image{};
        EXPECT_EQ(LoadPng(stream, image, 24, 0), good ? kOk : kErrorFormat);
        FreeImage(image);
        EXPECT_EQ(machine::TotalFreeMemory(), before) << "the stream's own block was freed";
    }
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(file.size()));
    stream.Error(StatusReadError, 0);
    Image image{};
    EXPECT_EQ(LoadPng(stream, image, 24, 0), kErrorFile);
    EXPECT_NE(stream.base.selector, 0) << "refused at entry: not destroyed";
    stream.Destroy();
}

// The deflate data in one IDAT chunk and its checksum in the next, the
// first chunk's CRC wrong and the right one inserted after it.  A decoder
// that looks ahead for its last code meets the wrong CRC before the data
// ends; the checksum read after the decode must not take the inserted bytes
// for the CRC.  Several pictures, as only some make the decoder look ahead.
TEST_F(PngChunkTest, AWrongCrcBeforeTheChecksumStaysWrong) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        std::mt19937 rng(seed);
        Bytes rows(40 * 30 * 3);
        for (uint8_t& b : rows) b = uint8_t(rng() % 7 * 30);
        Chunks c = Merged(testing::WritePng(40, 30, 8, PNG_COLOR_TYPE_RGB, rows));
        Bytes& data = Get(c, "IDAT").data;
        const Bytes adler(data.end() - 4, data.end());
        data.resize(data.size() - 4);
        const size_t first = Find(c, "IDAT");
        c[first].badCrc = true;
        Insert(c, "IEND", {"IDAT", adler});
        Bytes file = testing::JoinChunks(c);
        size_t crcEnd = 8;
        for (size_t i = 0; i <= first; ++i) crcEnd += 12 + c[i].data.size();
        Bytes right(file.begin() + long(crcEnd) - 4, file.begin() + long(crcEnd));
        right[3] ^= 1;  // JoinChunks flips the low bit of a bad CRC
        file.insert(file.begin() + long(crcEnd), right.begin(), right.end());
        Image image{};
        EXPECT_EQ(Load(file, image), kErrorFile) << "seed " << seed;
        FreeImage(image);
    }
}

// Files the fuzzer found, minimised: each fails with its code and leaves
// every block as it was.
TEST_F(PngChunkTest, FuzzerFindsFailCleanly) {
    struct Case {
        const char* name;
        Bytes file;
        ErrorCode result;
    };
    const Case cases[] = {
        // The image data's literal code has only 15-bit codes.
        {"only long codes",
         {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
          0x44, 0x52, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x08, 0x02, 0x00, 0x00,
          0x01, 0x8B, 0x1F, 0xDD, 0x35, 0x00, 0x00, 0x00, 0xF2, 0x49, 0x44, 0x41, 0x54, 0x78,
          0x9C, 0xD5, 0x93, 0x41, 0xAA, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x00, 0x00, 0x00, 0x00,
          0x37, 0x74, 0x52, 0x4E, 0x53, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         kErrorFile},
        // An 8 x 8 grey image whose literal code is incomplete with 200
        // codes of 12 bits and 86 of 13: its first table is as large as a
        // table gets, and it was built one bit larger than its block.
        {"incomplete 12- and 13-bit code",
         testing::ReadFileBytes(std::string(ORBEX_SOURCE_DIR) + "/tests/data/table13-incomplete-code.png"),
         kErrorFile},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        const uint32_t before = machine::TotalFreeMemory();
        Image image{};
        EXPECT_EQ(Load(c.file, image), c.result) << c.name;
        FreeImage(image);
        EXPECT_EQ(machine::TotalFreeMemory(), before) << c.name;
    }
}

// A file larger than the input buffer, read from disk: the same pixels as
// from memory, and the file closed afterwards; cut short, the end of data.
TEST_F(PngChunkTest, FileStreamLoadsAcrossBufferRefills) {
    std::mt19937 rng(9);
    Bytes rows(700 * 300 * 3);
    for (uint8_t& b : rows) b = uint8_t(rng() % 64 + 100);
    const Bytes file = testing::WritePng(700, 300, 8, PNG_COLOR_TYPE_RGB, rows);
    ASSERT_GT(file.size(), 3u * 65528);
    // The file is big.png on a drive of its own.
    testing::TemporaryDirectory drive("orbex-png");
    machine::Config config = testing::LibraryConfig();
    config.drive = drive.path();
    testing::StartLibrary(config);
    const std::string path = drive.path() + "/big.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    FileStream stream;
    stream.Open("big.png", OpenModeRead);
    ASSERT_EQ(stream.status, StatusOk);
    Image image{};
    ASSERT_EQ(LoadPng(stream, image, 32, 0), kOk);
    EXPECT_FALSE(stream.file.isOpen);
    std::vector<uint32_t> fromFile;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) fromFile.push_back(testing::ImagePixel(image, x, y) & 0xFFFFFF);
    }
    FreeImage(image);
    EXPECT_EQ(fromFile, Pixels(file));
    // The same file cut in the middle of its image data: the end of the
    // file, not a file error.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size() / 2));
    FileStream cut;
    cut.Open("big.png", OpenModeRead);
    ASSERT_EQ(cut.status, StatusOk);
    EXPECT_EQ(LoadPng(cut, image, 32, 0), kErrorEndOfFile);
    EXPECT_FALSE(cut.file.isOpen);
    FreeImage(image);
}

}  // namespace
}  // namespace orbex

namespace orbex {
namespace {

// The two checksums (the CRC in both its forms) against their definitions,
// one byte and one bit at a time, over lengths around the vector and
// folding steps and the modulo's run, on
// random bytes and on bytes of 255 (the largest sums), fed whole and in
// uneven pieces.
uint32_t AdlerByDefinition(const uint8_t* p, size_t n) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < n; ++i) a = (a + p[i]) % 65521, b = (b + a) % 65521;
    return b << 16 | a;
}
uint32_t CrcByDefinition(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

TEST(PngChecksumTest, CrcAndAdlerMatchTheirDefinitions) {
    std::mt19937 rng(32);
    for (bool full : {false, true}) {
        std::vector<uint8_t> data(3 * 5552 + 37);
        for (uint8_t& b : data) b = full ? 255 : uint8_t(rng());
        for (size_t n : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(63), size_t(64),
                         size_t(79), size_t(127), size_t(128), size_t(255), size_t(256), size_t(383), size_t(400),
                         size_t(5551), size_t(5552), size_t(5553), data.size()}) {
            const uint32_t adler = AdlerByDefinition(data.data(), n);
            for (png::Adler32Routine form : {png::Adler32UpdateVector, png::Adler32UpdateWide}) {
                if (form == png::Adler32UpdateWide && !simd::wide::HostHasWideVectors()) continue;
                EXPECT_EQ(form(png::kAdlerStart, data.data(), n), adler)
                    << n << " bytes, " << (form == png::Adler32UpdateWide ? "wide" : "16 a step");
            }
            const struct {
                png::Crc32Routine form;
                bool runs;
                const char* name;
            } crcForms[] = {{png::Crc32UpdateTables, true, "tables"},
                            {png::Crc32UpdateCarryless, png::HostHasCarrylessMultiply(), "carry-less"},
                            {png::Crc32UpdateCarrylessWide, png::HostHasWideCarrylessMultiply(), "wide"}};
            for (const auto& c : crcForms) {
                if (!c.runs) continue;
                EXPECT_EQ(png::Crc32Final(c.form(png::kCrcStart, data.data(), n)), CrcByDefinition(data.data(), n))
                    << n << " bytes, " << c.name;
            }
            uint32_t pieces = png::kAdlerStart;
            for (size_t at = 0, step = 1; at < n; at += step, step = step * 3 % 1001 + 1) {
                pieces = png::Adler32Update(pieces, data.data() + at, std::min(step, n - at));
            }
            EXPECT_EQ(pieces, adler) << n << " bytes in pieces";
        }
    }
}

}  // namespace
}  // namespace orbex
