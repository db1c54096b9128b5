// The PNG writer: images of every depth with every filter, interlaced or
// not, must read back to the same colours through the reference decoder
// and through our LoadPng; the PNG suite decoded and written again must
// decode to the same pixels; device rectangles and the screen are saved as
// they show; and a file is replaced only by a complete one.
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "device/device.h"
#include "device/pages.h"
#include "formats/png_writer.h"
#include "formats/png_writer_internal.h"
#include "formats/stream_collect.h"
#include "pixel/color.h"
#include "support/library_fixture.h"
#include "test_png_support.h"

namespace orbex {
namespace {

using testing::Bytes;

// An image of `depth` with seeded random pixels (and palette).
struct TestImage {
    // Owned by this struct: the constructor allocates it and the destructor frees it, so a test
    // that leaves early through an ASSERT still gives the memory back.
    Image image{};
    // The same seed gives the same picture on each run, so a failure can be repeated. A
    // constructor cannot use ASSERT, hence the EXPECT on the allocation.
    TestImage(uint16_t width, uint16_t height, uint16_t depth, uint32_t seed, uint32_t flags = 0) {
        EXPECT_EQ(AllocImage(image, width, height, depth, 0, flags | (depth <= 8 ? ImagePaletted : 0)), kOk);
        std::mt19937 random(seed);
        uint8_t* pixels = HostPointer(ImagePixels(image), image.bytesPerLine * height);
        // Whole rows are filled, including bits and bytes past the last pixel, so a writer that
        // let them leak into a pixel would be noticed. At 32 bits the fourth byte is random too
        // and serves as opacity in the alpha cases.
        for (uint32_t i = 0; i < image.bytesPerLine * height; ++i) pixels[i] = uint8_t(random());
        if (depth <= 8) {
            // Four bytes for each of the 2^depth entries: 4 << 1 is 8 bytes for two colours, 4 <<
            // 8 is 1024 bytes for 256.
            uint8_t* palette = HostPointer({image.paletteOffset, image.memory}, 4u << depth);
            for (uint32_t i = 0; i < (4u << depth); ++i) palette[i] = uint8_t(random());
        }
    }
    ~TestImage() { FreeImage(image); }
};

// The colour the image holds at (x, y): red, green, blue, opacity.
testing::Colour ColourAt(const Image& image, uint32_t x, uint32_t y, bool alpha) {
    const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
    if (image.depth <= 8) {
        const uint32_t bit = x * image.depth;
        // The leftmost pixel sits in the highest bits. At depth 2, x = 5 gives bit 10: byte 1,
        // shifted right by 8 - 2 - 2 = 4 and masked with 3. At depth 8 the shift is 0 and the mask
        // 255.
        const uint32_t index = (row[bit / 8] >> (8 - image.depth - bit % 8)) & ((1u << image.depth) - 1);
        // Palette entries are stored blue, green, red and a fourth byte that is not looked at, so
        // the indices run backwards.
        const uint8_t* p = HostPointer({image.paletteOffset + 4 * index, image.memory}, 4);
        return {p[2], p[1], p[0], 255};
    }
    // Cleared first because only two or three bytes are copied at the smaller depths; the rest
    // must be 0 for the unpacking below.
    uint32_t v = 0;
    std::memcpy(&v, row + x * image.bytesPerPixel, image.bytesPerPixel);
    RgbTriple t{};
    if (image.depth == 15) UnpackColor15(v, t);
    else if (image.depth == 16) UnpackColor16(v, t);
    else UnpackColor24(v, t);
    // Opacity is the top byte of a 32-bit pixel. At the other depths that byte is 0 here, so
    // callers pass `alpha` only for 32-bit images; without it the pixel counts as opaque.
    return {t.red, t.green, t.blue, uint8_t(alpha ? v >> 24 : 255)};
}

Bytes Save(const Image& image, const PngSaveOptions& options) {
    CollectStream out;
    // EXPECT and not ASSERT, since this function returns a value. After a failed save the caller
    // gets whatever bytes had been collected.
    EXPECT_EQ(SavePng(out, image, options), kOk);
    EXPECT_EQ(out.status, StatusOk);
    return out.bytes;
}

// The reference decoder sees every pixel of `image`.
void ExpectReferenceReads(const Bytes& file, const Image& image, bool alpha, const std::string& what) {
    // A file the decoder rejects comes back with width and height 0, so the two size checks stop
    // here before ExpectedColour would index an empty sample buffer.
    const testing::Reference ref = testing::DecodeWithReference(file);
    ASSERT_EQ(ref.width, image.width) << what;
    ASSERT_EQ(ref.height, image.height) << what;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            // Opacity is compared as well. With `alpha` false the wanted value is 255 everywhere,
            // so a file that carried the unused fourth byte as opacity would fail.
            const testing::Colour want = ColourAt(image, x, y, alpha), got = testing::ExpectedColour(ref, x, y);
            ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b && want.a == got.a)
                << what << " at " << x << ", " << y;
        }
    }
}

// Our loader, at 32 bits, sees the same colours.
void ExpectLoaderReads(const Bytes& file, const Image& image, bool alpha, const std::string& what) {
    Image loaded{};
    // kPngAlphaTo32 asks for the file's opacity in the fourth byte, where ColourAt looks for it;
    // it is requested only when that byte will be compared.
    ASSERT_EQ(testing::LoadFromBytes(file, loaded, 32, alpha ? kPngAlphaTo32 : 0), kOk) << what;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const testing::Colour want = ColourAt(image, x, y, alpha), got = ColourAt(loaded, x, y, alpha);
            ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b && want.a == got.a)
                << what << " at " << x << ", " << y;
        }
    }
    FreeImage(loaded);
}

class PngWriterTest : public testing::LibraryTest {};

TEST_F(PngWriterTest, EveryDepthFilterAndInterlaceReadsBack) {
    struct Depth {
        uint16_t depth;
        bool alpha;
    };
    // Depth 32 is listed twice: once with its fourth byte ignored, once with it written as
    // opacity.
    const Depth depths[] = {{1, false}, {2, false}, {4, false}, {8, false}, {15, false},
                            {16, false}, {24, false}, {32, false}, {32, true}};
    uint32_t seed = 1;
    for (const Depth& d : depths) {
        // Odd sizes: partial bytes at the row's end, passes with one column.
        for (auto [w, h] : {std::pair<uint16_t, uint16_t>{13, 11}, {1, 1}, {3, 3}}) {
            // One picture per depth and size, shared by all filter and interlace settings, so only
            // the encoding differs between the files made from it.
            TestImage t(w, h, d.depth, seed++);
            for (uint8_t filter = 0; filter <= kPngFilterAdaptive; ++filter) {
                for (bool interlace : {false, true}) {
                    PngSaveOptions o;
                    o.filter = filter, o.interlace = interlace, o.alpha = d.alpha;
                    // Odd filters use level 9 and even ones level 1, which covers both ends of the
                    // compression range without another loop.
                    o.level = filter % 2 ? 9 : 1;
                    const std::string what = std::to_string(d.depth) + (d.alpha ? "a " : " ") + std::to_string(w) +
                                             "x" + std::to_string(h) + " filter " + std::to_string(filter) +
                                             (interlace ? " interlaced" : "");
                    const Bytes file = Save(t.image, o);
                    ExpectReferenceReads(file, t.image, d.alpha, what);
                    if (d.depth != 2) ExpectLoaderReads(file, t.image, d.alpha, what);  // 2 bits: no converter
                }
            }
        }
    }
}

TEST(PngWriterFilters, AllFiltersAtOnceMatchEachFilterAlone) {
    // Row lengths around the vector width and a screen row, for pixels of
    // 1 to 8 bytes; random rows, and rows of 0 and 255 only, whose Paeth
    // distances tie.
    std::mt19937 random(11);
    // Some counts are smaller than the pixel: with 8 bytes per pixel and a row of 5, no byte has a
    // left neighbour, so the filters must treat all of those neighbours as 0.
    for (uint32_t bpp : {1u, 2u, 3u, 4u, 6u, 8u}) {
        for (uint32_t count : {1u, 2u, 3u, 5u, 15u, 16u, 17u, 19u, 35u, 64u, 1920u}) {
            for (bool extremes : {false, true}) {
                Bytes row(count), previous(count);
                for (uint32_t i = 0; i < count; ++i) {
                    row[i] = uint8_t(extremes ? (random() & 1) * 255 : random());
                    previous[i] = uint8_t(extremes ? (random() & 1) * 255 : random());
                }
                // A gap of 7 bytes between the output rows shows that FilterAll places filter f at
                // f * stride and does not assume packed rows.
                const uint32_t stride = count + 7;
                Bytes all(pngwrite::kFilterCount * stride);
                uint32_t costs[pngwrite::kFilterCount];
                pngwrite::FilterAll(row.data(), previous.data(), count, bpp, all.data(), stride, costs);
                for (uint8_t f = 0; f < pngwrite::kFilterCount; ++f) {
                    SCOPED_TRACE("bpp " + std::to_string(bpp) + " count " + std::to_string(count) + " filter " +
                                 std::to_string(f) + (extremes ? " extremes" : ""));
                    Bytes alone(count);
                    pngwrite::FilterRow(f, row.data(), previous.data(), count, bpp, alone.data());
                    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), all.begin() + f * stride));
                    uint32_t cost = 0;
                    // The cost sums each filtered byte's distance from 0 as a signed value: 3 and
                    // 253 both count 3, and 128 counts 128. Even 1920 bytes of 128 give 245760,
                    // far inside 32 bits.
                    for (uint8_t v : alone) cost += v < 128 ? v : 256u - v;
                    EXPECT_EQ(costs[f], cost);
                }
            }
        }
    }
}

TEST_F(PngWriterTest, KeyedPaletteAndCommentChunks) {
    TestImage t(20, 4, 8, 3);
    // The key is a palette index here, so it should come out as a transparent palette entry. The
    // tRNS chunk need only reach that entry: eight values, seven of 255 and then a 0 at index 7,
    // with later entries opaque by default.
    t.image.flags |= ImageKeyed;
    t.image.keyColour = 7;
    PngSaveOptions o;
    o.comment = "drawn by a test";
    const Bytes file = Save(t.image, o);
    const testing::Reference ref = testing::DecodeWithReference(file);
    ASSERT_TRUE(ref.hasTrns);
    ASSERT_EQ(ref.trnsAlpha.size(), 8u);
    EXPECT_EQ(ref.trnsAlpha[7], 0);
    EXPECT_EQ(std::count(ref.trnsAlpha.begin(), ref.trnsAlpha.end(), 255), 7);
    EXPECT_EQ(ref.palette.size(), 256u);
    const std::string bytes(file.begin(), file.end());
    // The length is given because the text holds a zero byte, at which a plain C string would end:
    // 4 for the chunk type, 7 for the keyword, 1 for the zero and 15 for the comment make 27.
    EXPECT_NE(bytes.find(std::string("tEXtComment\0drawn by a test", 27)), std::string::npos);
    // Our loader takes the key back.
    Image loaded{};
    // Loaded at 8 bits so that pixels stay palette indices and the key can be compared as index 7.
    ASSERT_EQ(testing::LoadFromBytes(file, loaded, 8, kPngSourceDepth), kOk);
    EXPECT_TRUE(loaded.flags & ImageKeyed);
    EXPECT_EQ(uint32_t{loaded.keyColour}, 7u);
    FreeImage(loaded);
}

TEST_F(PngWriterTest, SuiteFilesWrittenAgainDecodeTheSame) {
    unsigned written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(testing::SuiteDir())) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".png") continue;
        Image first{};
        if (testing::LoadFromBytes(testing::ReadFileBytes(entry.path()), first, 32, kPngAlphaTo32) != kOk) {
            FreeImage(first);
            continue;  // files the loader refuses have their own tests
        }
        // The loader's flag tells whether this picture has opacity. Both comparisons follow it, so
        // opacity must survive the rewrite where it exists and read as 255 where it does not.
        const bool alpha = (first.flags & ImageAlpha) != 0;
        PngSaveOptions o;
        // In the suite's naming the fourth character is 'i' for interlaced files, as in basi0g01,
        // so such a file is written interlaced again.
        o.interlace = name[3] == 'i';
        const Bytes again = Save(first, o);
        ExpectLoaderReads(again, first, alpha, name);
        ExpectReferenceReads(again, first, alpha, name);
        FreeImage(first);
        ++written;
    }
    // Refused files are skipped silently above, so without this floor the test would pass even if
    // the loader turned nearly everything away.
    EXPECT_GT(written, 100u);
}

TEST_F(PngWriterTest, BadRequestsWriteNothing) {
    // One stream takes all the refused requests, so the single check for emptiness further down
    // covers each of them.
    CollectStream out;
    Image none{};
    EXPECT_EQ(SavePng(out, none), kErrorNotOpened);
    TestImage unpaletted(4, 4, 8, 1);
    // The pixels are still 8-bit indices, but without this flag the image has no palette to write
    // them with.
    unpaletted.image.flags &= ~ImagePaletted;
    EXPECT_EQ(SavePng(out, unpaletted.image), kErrorColorResolution);
    TestImage t(4, 4, 24, 2);
    PngSaveOptions badFilter;
    badFilter.filter = 6;
    EXPECT_EQ(SavePng(out, t.image, badFilter), kErrorOutOfRange);
    // Taken after the test images are allocated, so any later difference comes from SavePng alone.
    const uint32_t before = machine::TotalFreeMemory();
    // First no allocation succeeds, then just one. The second round matters for the memory check:
    // SavePng has to give back what it already got before it reports the failure.
    for (uint32_t allowed : {0u, 1u}) {
        machine::LimitAllocations(allowed);
        EXPECT_EQ(SavePng(out, t.image), kErrorOutOfMemory) << allowed;
        machine::LimitAllocations(machine::kNoAllocationLimit);
    }
    EXPECT_EQ(machine::TotalFreeMemory(), before);
    EXPECT_TRUE(out.bytes.empty());
    // A stream that fails part way: reported, memory back.
    out.capacity = 100;
    // 100 bytes cannot hold this file: signature, header chunk and end chunk take 8 + 25 + 12 =
    // 45, the data chunk's framing 12 more, and the 43 left are too few for 48 random pixel bytes
    // plus filter and zlib bytes.
    EXPECT_EQ(SavePng(out, t.image), kErrorFile);
    EXPECT_EQ(machine::TotalFreeMemory(), before);
}

TEST_F(PngWriterTest, DeviceRectanglesAreSavedAsTheyShow) {
    for (uint16_t depth : {8, 15, 16, 24, 32}) {
        TestImage t(40, 30, depth, depth);
        Device device;
        ASSERT_TRUE(CreateImageDevice(device, t.image));
        SetViewport(device, 5, 5, 10, 10);  // the save ignores the caller's viewport
        // An 8-bit device is saved through its image's palette.
        CollectStream out;
        // The arguments are left, top, width and height: columns 7 to 26 and rows 3 to 27, inside
        // the 40 x 30 image but mostly outside the viewport set above.
        ASSERT_EQ(SavePng(out, device, 7, 3, 20, 25), kOk) << depth;
        const testing::Reference ref = testing::DecodeWithReference(out.bytes);
        ASSERT_EQ(ref.width, 20u);
        ASSERT_EQ(ref.height, 25u);
        for (uint32_t y = 0; y < 25; ++y)
            for (uint32_t x = 0; x < 20; ++x) {
                // Same pixel in image coordinates: the file's (0, 0) is the image's (7, 3).
                // Opacity is left out of the comparison.
                const testing::Colour want = ColourAt(t.image, x + 7, y + 3, false);
                const testing::Colour got = testing::ExpectedColour(ref, x, y);
                ASSERT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b) << depth << " " << x << "," << y;
            }
        // Columns 30 to 49 run past the width of 40. Such a rectangle is refused, not clipped, and
        // so is an empty one.
        EXPECT_EQ(SavePng(out, device, 30, 0, 20, 10), kErrorOutOfRange);
        EXPECT_EQ(SavePng(out, device, 0, 0, 0, 10), kErrorOutOfRange);
        // The device draws into the image's memory, so it goes before `t` frees that memory at the
        // end of the round.
        DestroyImageDevice(device);
    }
}

// Files in a drive of their own.
class PngFileTest : public PngWriterTest {
protected:
    testing::TemporaryDirectory drive{"orbex-pngwriter"};
    // Makes the temporary directory the library's drive, so a name such as "PIC.PNG" passed to the
    // library and Path("pic.png") on the host refer to the same place.
    machine::Config Configure() override {
        machine::Config c = testing::LibraryConfig();
        c.drive = drive.path();
        return c;
    }
    std::string Path(const std::string& name) const { return drive.path() + "/" + name; }
    // A file that cannot be opened reads as an empty string, so a comparison with earlier contents
    // fails if the file has vanished.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted because a directory is listed in no set order. Comparing the full list also exposes a
    // temporary file left behind by a save.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(drive.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(PngFileTest, AFileIsReplacedOnlyByACompleteOne) {
    TestImage t(64, 64, 24, 5);
    { std::ofstream(Path("pic.png")) << "earlier"; }
    ASSERT_EQ(SavePngFile("PIC.PNG", t.image), kOk);  // found ignoring case, as DOS would
    // The file keeps its earlier lower-case name; a second "PIC.PNG" beside it would show here.
    EXPECT_EQ(Files(), std::vector<std::string>{"pic.png"});
    Bytes written;
    {
        const std::string c = Contents(Path("pic.png"));
        written.assign(c.begin(), c.end());
    }
    ExpectReferenceReads(written, t.image, false, "saved file");

    // Every way to fail leaves that file and nothing else.
    const std::string complete = Contents(Path("pic.png"));
    Image none{};
    EXPECT_EQ(SavePngFile("pic.png", none), kErrorNotOpened);
    machine::LimitAllocations(0);
    EXPECT_EQ(SavePngFile("pic.png", t.image), kErrorOutOfMemory);
    machine::LimitAllocations(machine::kNoAllocationLimit);
    // A full disk: the host's file-size limit stops the write part way.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again without privileges. The 64 x 64
    // picture has 12288 random bytes of pixels, far more than 200.
    small.rlim_cur = 200;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_EQ(SavePngFile("pic.png", t.image), kErrorFile);
    // Put back at once, because the limit holds for the whole process and would hit later writes
    // too.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(SavePngFile("nodir\\pic.png", t.image), kErrorFile);
    // A directory in the way of the new name.
    std::filesystem::create_directory(Path("dir.png"));
    EXPECT_EQ(SavePngFile("dir.png", t.image), kErrorFile);
    EXPECT_EQ(Contents(Path("pic.png")), complete);
    EXPECT_EQ(Files(), (std::vector<std::string>{"dir.png", "pic.png"}));
}

TEST_F(PngFileTest, SaveScreenWritesTheVisibleScreen) {
    // With no screen device there is nothing to save; the same call is repeated after the screen
    // is destroyed, when the library must have forgotten it.
    EXPECT_EQ(SaveScreen("SHOT.PNG"), kErrorNotOpened);
    Device screen;
    ASSERT_TRUE(CreateScreenDevice(screen, 640, 480, 16, 0));
    ClearDevice(screen);
    // Every seventh row gets a line and the rest stay black. So rows 7 and 476 (68 * 7) must show
    // red in the picture and row 8 must not.
    for (int y = 0; y < 480; y += 7) screen.HLine(0, y, 640, screen.PackColor(255, 128, uint16_t(y / 2)), screen);
    // Both red samples checked below, (5, 7) and (639, 476), lie outside this viewport, so they
    // prove that the whole screen is saved.
    SetViewport(screen, 100, 100, 200, 200);
    ASSERT_EQ(SaveScreen("SHOT.PNG"), kOk);
    DestroyScreenDevice(screen);
    EXPECT_EQ(SaveScreen("SHOT.PNG"), kErrorNotOpened);
    const auto picture = testing::ReadRgbPng(Path("SHOT.PNG"));
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->width, 640);
    ASSERT_EQ(picture->height, 480);
    EXPECT_GE(picture->At(5, 7)[0], 248);  // 5 bits of red, widened
    EXPECT_EQ(picture->At(5, 8)[0], 0);
    EXPECT_GE(picture->At(639, 476)[0], 248);
}

TEST_F(PngFileTest, SaveScreenReadsEveryCardKindAndDepth) {
    struct Screen {
        const char* card;
        uint32_t depth, flags;
    };
    // Linear, banked with 64 KiB and 4 KiB granularity, split windows.
    const Screen screens[] = {{"vbe2", 16, 0}, {"vbe2", 32, 0}, {"vbe2", 32, kScreenBanked},
                              {"vbe2", 16, kScreenBanked}, {"vbe12", 15, 0}, {"split", 16, 0}};
    for (const Screen& c : screens) {
        SCOPED_TRACE(std::string(c.card) + " " + std::to_string(c.depth) + (c.flags ? " banked" : ""));
        // A card is chosen when the library starts, so each round restarts it. The new
        // configuration does not come from Configure, hence the drive is set again.
        machine::Config config = testing::LibraryConfig(c.card);
        config.drive = drive.path();
        testing::StartLibrary(config);
        Device screen;
        if (!CreateScreenDevice(screen, 640, 480, c.depth, c.flags)) {
            ADD_FAILURE() << "no such screen";
            continue;
        }
        // The step of 1, 2 or 3 pixels varies from row to row. Skipped pixels need no known value,
        // since the picture is compared with what the screen itself holds.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; x += 1 + y % 3)
                screen.PutPixel(x, y, screen.PackColor(uint16_t(x * 255 / 639), uint16_t(y * 255 / 479), uint16_t((x ^ y) & 255)), screen);
        ASSERT_EQ(SaveScreen("CARD.PNG"), kOk);
        const auto picture = testing::ReadRgbPng(Path("CARD.PNG"));
        ASSERT_TRUE(picture);
        for (int y = 0; y < 480; y += 5)
            for (int x = 0; x < 640; x += 3) {
                RgbTriple t{};
                // The wanted colour is read back from the screen, so the bits lost at 15 and 16
                // bits per pixel are lost on both sides and an exact match can be asked for.
                screen.UnpackColor(screen.GetPixel(x, y, screen), t);
                const uint8_t* got = picture->At(x, y);
                ASSERT_TRUE(got[0] == t.red && got[1] == t.green && got[2] == t.blue) << x << ", " << y;
            }
        DestroyScreenDevice(screen);
    }
}

TEST_F(PngFileTest, SaveScreenOfFlippedPagesTakesTheShownOne) {
    Device screen;
    ASSERT_TRUE(CreateScreenDevice(screen, 640, 480, 16, 0));
    ASSERT_EQ(SetScreenPages(screen, 2, 0), kOk);
    // The test means something only if the pages are really flipped; in another mode the page
    // shown and the page drawn into might not differ as assumed below.
    ASSERT_EQ(screen.pageMode, kPagesFlipped);
    // Page 0 gets a red line and is shown by the first flip, then page 1 gets a green one and is
    // shown by the second, which leaves page 0 for drawing.
    for (int page = 0; page < 2; ++page) {
        ClearDevice(screen);
        screen.HLine(0, 0, 640, screen.PackColor(page ? 0 : 255, page ? 255 : 0, 0), screen);
        FlipPage(screen, false);
    }
    // Drawn into page 0 now, and page 1 (green) is shown.
    screen.HLine(0, 0, 640, screen.PackColor(0, 0, 255), screen);
    // Kept to check that saving, which has to read the other page, leaves drawing directed at the
    // same page as before.
    const uint8_t drawing = screen.drawPage;
    // Row 0 is now blue on the page being drawn and green on the shown one, so the colour at (10,
    // 0) in the file tells which page was read.
    ASSERT_EQ(SaveScreen("FLIP.PNG", screen), kOk);
    EXPECT_EQ(screen.drawPage, drawing);
    DestroyScreenDevice(screen);
    const auto picture = testing::ReadRgbPng(Path("FLIP.PNG"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->At(10, 0)[0], 0);
    EXPECT_GE(picture->At(10, 0)[1], 248);
    EXPECT_EQ(picture->At(10, 0)[2], 0);
}

}  // namespace
}  // namespace orbex
