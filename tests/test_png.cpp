// LoadPng against the PNG suite: every file at every depth, compared pixel
// for pixel with the reference decoder's reading converted by our rules, or
// refused as our rules say; every file cut short; memory running out at
// every step; and files that declare more than they hold.
#include <gtest/gtest.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "core/error.h"
#include "machine/machine.h"
#include "support/library_fixture.h"
#include "test_png_support.h"

namespace orbex {
namespace {

// The processor time this thread has used so far: what a load costs, not
// how long a busy host kept it from running.
std::chrono::nanoseconds ThreadTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

using testing::Bytes;

std::vector<std::string> SuiteFiles() {
    std::vector<std::string> names;
    DIR* dir = opendir(testing::SuiteDir().c_str());
    if (dir == nullptr) {
        ADD_FAILURE() << "test data missing: cannot read the folder " << testing::SuiteDir();
        return names;
    }
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.substr(n.size() - 4) == ".png") names.push_back(n);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

struct Header {
    uint8_t bitDepth, colourType;
};
Header HeaderOf(const Bytes& file) { return {file[24], file[25]}; }

// What our rules make of a file at a depth, first rule that applies:
//   file name x...            any refusal (the suite's broken files)
//   2 bits per pixel          0x1007 (no converter for 2-bit rows)
//   1 or 4 bits, depth 8/24   0x1007 (no such converter)
//   truecolour at depth 8     0x1007
//   otherwise                 decoded; pixels as ExpectedColour and PackExpected
enum class Expect { Broken, Decodes, Refused };
struct Expectation {
    Expect kind;
    ErrorCode code;
};
Expectation ExpectationFor(const std::string& name, const Bytes& file, unsigned depth) {
    if (name[0] == 'x') return {Expect::Broken, 0};
    const Header h = HeaderOf(file);
    if (h.bitDepth == 2) return {Expect::Refused, kErrorColorResolution};
    if (h.bitDepth < 8 && (depth == 8 || depth == 24)) return {Expect::Refused, kErrorColorResolution};
    if ((h.colourType == 2 || h.colourType == 6) && depth == 8) {
        return {Expect::Refused, kErrorColorResolution};
    }
    return {Expect::Decodes, 0};
}

class PngSuiteTest : public testing::LibraryTest {};

uint32_t ExpectedPixel(const testing::Reference& ref, const testing::Colour& c, uint32_t x, uint32_t y,
                       unsigned depth) {
    if (depth != 8) return testing::PackExpected(c, depth);
    return ref.samples[(size_t(y) * ref.width + x) * ref.channels];  // index or grey level
}

uint32_t ExpectedKey(const testing::Reference& ref, unsigned depth, bool highByte) {
    // A key's samples become bytes as the pixels do: 16-bit ones narrowed,
    // those of fewer bits keep their value.
    auto sample = [&](unsigned v) {
        return ref.bitDepth == 16 ? testing::NarrowSample(v, highByte) : uint8_t(v);
    };
    if (ref.colourType == PNG_COLOR_TYPE_PALETTE) {
        const uint32_t index = uint32_t(std::find_if(ref.trnsAlpha.begin(), ref.trnsAlpha.end(),
                                                     [](uint8_t a) { return a != 255; }) -
                                        ref.trnsAlpha.begin());
        if (depth <= 8) return index;
        const png_color c = index < ref.palette.size() ? ref.palette[index] : png_color{0, 0, 0};
        return testing::PackExpected({c.red, c.green, c.blue, 0}, depth);
    }
    if (ref.colourType == PNG_COLOR_TYPE_GRAY) {
        const unsigned v = ref.bitDepth == 16 ? sample(ref.trnsColour.gray)
                                              : ref.trnsColour.gray & ((1u << ref.bitDepth) - 1);
        if (depth <= 8) return v;
        const uint8_t g = testing::GreyLevel(v, ref.bitDepth);
        return testing::PackExpected({g, g, g, 0}, depth);
    }
    return testing::PackExpected(
        {sample(ref.trnsColour.red), sample(ref.trnsColour.green), sample(ref.trnsColour.blue), 0}, depth);
}

void CompareImage(const std::string& name, const Bytes& file, const Image& image, unsigned depth,
                  uint32_t flags) {
    const bool highByte = (flags & kPngHighByte) != 0;
    const testing::Reference ref = testing::DecodeWithReference(file, highByte);
    ASSERT_EQ(image.width, ref.width) << name;
    ASSERT_EQ(image.height, ref.height) << name;
    ASSERT_EQ(image.depth, depth) << name;
    const bool alpha = ref.colourType == PNG_COLOR_TYPE_RGBA || ref.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    EXPECT_EQ((image.flags & ImageAlpha) != 0, alpha && depth == 32) << name;
    unsigned wrong = 0;
    for (uint32_t y = 0; y < ref.height; ++y) {
        for (uint32_t x = 0; x < ref.width; ++x) {
            const testing::Colour c = testing::ExpectedColour(ref, x, y);
            uint32_t expect = ExpectedPixel(ref, c, x, y, depth);
            uint32_t got = testing::ImagePixel(image, x, y);
            if (depth == 32) {
                if (alpha) {
                    expect |= uint32_t(c.a) << 24;
                } else {
                    got &= 0xFFFFFF;  // the fourth byte has no meaning
                }
            }
            if (got != expect && wrong++ < 3) {
                ADD_FAILURE() << name << " at " << depth << " bits: pixel (" << x << ", " << y << ") is "
                              << std::hex << got << ", expected " << expect;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << name << " at " << depth;
    const bool keyed = ref.hasTrns && ref.colourType != PNG_COLOR_TYPE_GRAY_ALPHA &&
                       ref.colourType != PNG_COLOR_TYPE_RGBA;
    EXPECT_EQ((image.flags & ImageKeyed) != 0, keyed) << name;
    if (keyed) {
        EXPECT_EQ(uint32_t{image.keyColour}, ExpectedKey(ref, depth, highByte)) << name << " at " << depth;
    }
}

// Loads every file of the suite at the given depths (and at 8 bits for
// grey and palette files) with `flags` and checks each result; returns how
// many of the broken files were refused at the first depth.  With
// `only16` the files of 16 bits per sample alone.
unsigned CheckSuite(const std::vector<unsigned>& deepDepths, uint32_t flags = 0, bool only16 = false) {
    const std::vector<std::string> files = SuiteFiles();
    EXPECT_GT(files.size(), 170u);
    unsigned broken = 0;
    for (const std::string& name : files) {
        const Bytes file = testing::ReadFileBytes(testing::SuitePath(name));
        if (file.empty()) continue;  // ReadFileBytes has reported it
        const Header h = HeaderOf(file);
        if (only16 && (name[0] == 'x' || h.bitDepth != 16)) continue;
        std::vector<unsigned> depths = deepDepths;
        if (h.colourType == 0 || h.colourType == 3 || h.colourType == 4) depths.push_back(8);
        for (unsigned depth : depths) {
            Image image{};
            const ErrorCode result = testing::LoadFromBytes(file, image, depth, flags);
            const Expectation e = ExpectationFor(name, file, depth);
            switch (e.kind) {
                case Expect::Broken: EXPECT_NE(result, kOk) << name; break;
                case Expect::Refused: EXPECT_EQ(result, e.code) << name << " at " << depth; break;
                case Expect::Decodes:
                    EXPECT_EQ(result, kOk) << name << " at " << depth;
                    if (result == kOk) CompareImage(name, file, image, depth, flags);
                    break;
            }
            broken += name[0] == 'x' && depth == depths[0] && result != kOk;
            FreeImage(image);
        }
    }
    return broken;
}

TEST_F(PngSuiteTest, EveryFileAtEveryDepthMatchesTheReferenceOrIsRefusedWithItsCode) {
    EXPECT_EQ(CheckSuite({32, 24, 16, 15}), 14u);
}

// The 16-bit files with the high byte of each sample, against the
// reference decoder's stripping.
TEST_F(PngSuiteTest, SixteenBitFilesWithTheHighByteFlagMatchStripping) {
    EXPECT_EQ(CheckSuite({32, 24, 16, 15}, kPngHighByte, true), 0u);
}

// Generated 16-bit pictures wider than the suite's, every colour type, each
// filter forced, plain and interlaced, both narrowings: the rows the MMX
// filters and narrowing take in whole vector steps.
TEST_F(PngSuiteTest, GeneratedSixteenBitPicturesMatchTheReference) {
    std::mt19937 rng(16);
    const uint32_t width = 77, height = 21;
    struct Type {
        int colourType;
        unsigned channels;
    };
    for (Type t : {Type{PNG_COLOR_TYPE_GRAY, 1}, Type{PNG_COLOR_TYPE_RGB, 3}, Type{PNG_COLOR_TYPE_GRAY_ALPHA, 2},
                   Type{PNG_COLOR_TYPE_RGBA, 4}}) {
        // Smooth rows with noise, so that every filter has something to predict.
        Bytes rows(size_t(width) * height * t.channels * 2);
        for (size_t i = 0; i < rows.size(); i += 2) {
            const uint32_t v = uint32_t(i * 97 + (rng() & 0x3FF)) & 0xFFFF;
            rows[i] = uint8_t(v >> 8), rows[i + 1] = uint8_t(v);
        }
        for (int filter : {PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH}) {
            for (bool interlaced : {false, true}) {
                const Bytes file = testing::WritePng(width, height, 16, t.colourType, rows, interlaced, {}, filter);
                for (uint32_t flags : {0u, kPngHighByte}) {
                    for (unsigned depth : {32u, 16u}) {
                        Image image{};
                        ASSERT_EQ(testing::LoadFromBytes(file, image, depth, flags), kOk);
                        CompareImage("generated type " + std::to_string(t.colourType) + " filter " +
                                         std::to_string(filter) + (interlaced ? " interlaced" : "") +
                                         (flags ? " high byte" : ""),
                                     file, image, depth, flags);
                        FreeImage(image);
                    }
                }
            }
        }
    }
}

// The same with the plain forms of every routine (a processor without MMX).
class PngSuitePlainTest : public testing::LibraryTest {
    machine::Config Configure() override { return testing::LibraryConfig("vbe2", "386"); }
};
TEST_F(PngSuitePlainTest, EveryFileMatchesWithThePlainRoutines) {
    ASSERT_EQ(CpuFeatures & kCpuMmx, 0u);
    EXPECT_EQ(CheckSuite({32, 16}), 14u);
    EXPECT_EQ(CheckSuite({24}, kPngHighByte, true), 0u);
}

// With kPngSourceDepth the image takes the file's own bits per pixel: packed
// 1- and 4-bit rows, interlaced ones included, land bit for bit.
TEST_F(PngSuiteTest, SourceDepthKeepsPackedRows) {
    for (const std::string& name : SuiteFiles()) {
        const Bytes file = testing::ReadFileBytes(testing::SuitePath(name));
        if (file.empty()) continue;
        const Header h = HeaderOf(file);
        if (name[0] == 'x' || (h.colourType != 0 && h.colourType != 3) || (h.bitDepth != 1 && h.bitDepth != 4)) {
            continue;
        }
        Image image{};
        ASSERT_EQ(testing::LoadFromBytes(file, image, 32, kPngSourceDepth), kOk) << name;
        EXPECT_EQ(image.depth, h.bitDepth);
        const testing::Reference ref = testing::DecodeWithReference(file);
        unsigned wrong = 0;
        for (uint32_t y = 0; y < ref.height; ++y) {
            for (uint32_t x = 0; x < ref.width; ++x) {
                wrong += testing::ImagePixel(image, x, y) != ref.samples[size_t(y) * ref.width + x];
            }
        }
        EXPECT_EQ(wrong, 0u) << name;
        FreeImage(image);
    }
}

TEST_F(PngSuiteTest, EveryFileCutShortIsRefused) {
    for (const std::string& name : SuiteFiles()) {
        const Bytes file = testing::ReadFileBytes(testing::SuitePath(name));
        for (size_t cut = 0; cut < file.size(); ++cut) {
            Image image{};
            const Bytes part(file.begin(), file.begin() + long(cut));
            const ErrorCode result = testing::LoadFromBytes(part, image, 32);
            if (result == kOk) ADD_FAILURE() << name << " cut at " << cut << " loaded";
            FreeImage(image);
            if (result == kOk) break;
        }
    }
}

// Leaves exactly one free region of `budget` bytes: everything else is
// taken by filler blocks, which the caller frees.
std::vector<Selector> LeaveFree(uint32_t budget) {
    Selector reserve = 0;
    if (budget > 0) AllocBlock(reserve, budget);
    std::vector<Selector> fillers;
    // Blocks above 1 MiB are reserved in whole pages, so the largest free
    // block may be had only rounded down; the tail is filled by smaller ones.
    for (uint32_t size = machine::LargestFreeBlock(); size > 0;) {
        Selector s = 0;
        AllocBlock(s, size > (1u << 20) ? size & ~0xFFFu : size);
        if (s != 0) {
            fillers.push_back(s);
            size = machine::LargestFreeBlock();
        } else {
            size /= 2;
        }
    }
    FreeBlock(reserve);
    return fillers;
}

// Memory that runs out at any step of a load fails it with an out-of-memory
// code and leaves every block as it was.
TEST_F(PngSuiteTest, MemoryRunningOutAnywhereFailsCleanly) {
    for (const char* name : {"basi0g01.png", "basn3p08.png", "basi4a08.png", "basi6a08.png", "tbrn2c08.png",
                             "basi6a16.png", "basi4a16.png"}) {
        const Bytes file = testing::ReadFileBytes(testing::SuitePath(name));
        if (file.empty()) continue;
        unsigned failures = 0;
        bool loaded = false;
        for (uint32_t budget = 0; !loaded && budget < 400000; budget += 256) {
            const uint32_t before = machine::TotalFreeMemory();
            MemoryStream stream;
            testing::FillStream(stream, file);
            std::vector<Selector> fillers = LeaveFree(budget);
            Image image{};
            const ErrorCode result = LoadPng(stream, image, 32, 0);
            loaded = result == kOk;
            failures += !loaded;
            EXPECT_TRUE(result == kOk || result == kErrorOutOfMemory || result == kErrorAllocation)
                << name << " with " << budget << " bytes: " << std::hex << result;
            FreeImage(image);
            for (Selector& s : fillers) FreeBlock(s);
            ASSERT_EQ(machine::TotalFreeMemory(), before) << name << " leaked with " << budget;
        }
        EXPECT_TRUE(loaded) << name;
        EXPECT_GT(failures, 100u) << name << ": the budgets should reach every allocation";
    }
}

// A 100-byte file that declares a huge image is refused at once, before the
// image is allocated: its rows cannot fit the data, even inflated at the
// format's best ratio.
TEST_F(PngSuiteTest, HugeDeclaredImagesAreRefusedQuickly) {
    struct Case {
        uint32_t width, height;
        uint8_t depth, type;
        ErrorCode result;
    };
    const Case cases[] = {
        {65536, 1, 8, 0, kErrorTooLarge},        // wider than an image can be
        {1, 100000, 8, 0, kErrorTooLarge},       // taller
        {30000, 30000, 8, 2, kErrorTooLarge},    // rows longer than the row buffers
        {16000, 16000, 8, 6, kErrorEndOfFile},  // 1 GiB: more than the heap
        {3000, 3000, 8, 6, kErrorEndOfFile},    // 36 MB: would fit the heap
        {1000, 1000, 8, 0, kErrorEndOfFile},    // 1 MB: more than 1032 times the file
        {0x80000000u, 1, 8, 0, kErrorFormat},    // beyond the PNG limit
    };
    const Bytes base = testing::ReadFileBytes(testing::SuitePath("basn0g08.png"));
    ASSERT_FALSE(base.empty());
    for (const Case& c : cases) {
        std::vector<testing::Chunk> chunks = testing::SplitChunks(base);
        Bytes& ihdr = chunks[0].data;
        ihdr.clear();
        testing::PutBe32(ihdr, c.width);
        testing::PutBe32(ihdr, c.height);
        ihdr.insert(ihdr.end(), {c.depth, c.type, 0, 0, 0});
        chunks.resize(2);
        chunks[1].data.resize(std::min<size_t>(chunks[1].data.size(), 40));
        const Bytes file = testing::JoinChunks(chunks);
        ASSERT_LE(file.size(), 100u);
        const uint32_t before = machine::TotalFreeMemory();
        const auto start = ThreadTime();
        Image image{};
        EXPECT_EQ(testing::LoadFromBytes(file, image, 32), c.result) << c.width << " x " << c.height;
        EXPECT_LT(ThreadTime() - start, std::chrono::milliseconds(200));
        EXPECT_FALSE(IsImage(image));
        EXPECT_EQ(machine::TotalFreeMemory(), before);
    }
}

// The most work a small file can ask for: a 64 KiB file whose image data
// inflates to a 4000 x 4000 picture, plain and interlaced.
TEST_F(PngSuiteTest, SmallFilesFinishWithinASecond) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr auto kLimit = std::chrono::seconds(10);  // instrumented build
#else
    constexpr auto kLimit = std::chrono::seconds(1);
#endif
    const uint32_t side = 4000;
    const Bytes rows(size_t(side) * side, 0);
    for (bool interlaced : {false, true}) {
        const Bytes file = testing::WritePng(side, side, 8, PNG_COLOR_TYPE_GRAY, rows, interlaced);
        ASSERT_LE(file.size(), 65536u);
        for (uint32_t depth : {8u, 32u}) {
            const auto start = ThreadTime();
            Image image{};
            EXPECT_EQ(testing::LoadFromBytes(file, image, depth), kOk);
            EXPECT_LT(ThreadTime() - start, kLimit) << interlaced << " " << depth;
            FreeImage(image);
        }
    }
}

}  // namespace
}  // namespace orbex
