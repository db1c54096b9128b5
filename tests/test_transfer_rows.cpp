// The transfer unit's row routines on raw blocks: colour-key copies, add,
// subtract and opacity rows, plain and vector forms, against small reference
// models of each rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "memory/memory.h"
#include "pixel/simd_wide.h"
#include "support/machine_fixture.h"
#include "support/raw_block.h"
#include "transfer/rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::MachineTest;
using testing::RandomBytes;
using testing::RawBlock;

uint32_t Load(const std::vector<uint8_t>& bytes, size_t at, int size) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, size);
    return v;
}
void Store(std::vector<uint8_t>& bytes, size_t at, int size, uint32_t v) {
    std::memcpy(bytes.data() + at, &v, size);
}

class TransferRows : public MachineTest {
protected:
    std::mt19937 rng{20260917};
};

// --- colour key ---------------------------------------------------------------

struct KeyForm {
    const char* name;
    KeyCopyRoutine routine;
    int bytes;
    bool wholeLastPixel;  // the 32-bit vector form's odd last pixel
};
const KeyForm kKeyForms[] = {
    {"KeyCopy8", KeyCopy8, 1, false},        {"KeyCopy8Mmx", KeyCopy8Mmx, 1, false},
    {"KeyCopy16", KeyCopy16, 2, false},      {"KeyCopy16Mmx", KeyCopy16Mmx, 2, false},
    {"KeyCopy24", KeyCopy24, 3, false},      {"KeyCopy32", KeyCopy32, 4, false},
    {"KeyCopy32Mmx", KeyCopy32Mmx, 4, true},
};

// The key rule of one pixel: compared on the pixel's bits (at 32 bits its
// colour bytes against the whole key), written as compared.
void ReferenceKeyPixel(const KeyForm& form, const std::vector<uint8_t>& src,
                       std::vector<uint8_t>& dst, size_t s, size_t d, uint32_t key, bool last) {
    const uint32_t pixel = Load(src, s, form.bytes);
    if (form.bytes == 4 && form.wholeLastPixel && last) {
        if (pixel != key) Store(dst, d, 4, pixel);
        return;
    }
    const uint32_t compared = form.bytes == 4 ? pixel & 0xFFFFFF : pixel;
    const uint32_t keyBits = form.bytes == 4 ? key : key & ((1u << (8 * form.bytes)) - 1);
    if (compared != keyBits) Store(dst, d, form.bytes, compared);
}

// Rows of every width from 0 to 37 pixels with a gap between rows, runs of
// source pixels equal to the key (in their compared bits, the fourth byte
// random) between runs of others, against the reference; the row gaps must
// stay as they were.
TEST_F(TransferRows, KeyCopiesFollowTheKeyRuleAtEveryDepth) {
    constexpr uint32_t kPitch = 160, kRows = 3;
    RawBlock source(kPitch * kRows), destination(kPitch * kRows);
    for (const KeyForm& form : kKeyForms) {
        for (uint32_t pixels = 0; pixels <= 37; ++pixels) {
            const uint32_t key = uint32_t(rng()) & (form.bytes == 4 ? 0xFFFFFF : 0xFFFFFFFF);
            std::vector<uint8_t> src = RandomBytes(kPitch * kRows, rng);
            // Runs of 1 to 12 pixels, alternately keyed and not.
            bool keyed = rng() & 1;
            uint32_t run = 0;
            for (uint32_t r = 0; r < kRows; ++r) {
                for (uint32_t i = 0; i < pixels; ++i, --run) {
                    if (run == 0) keyed = !keyed, run = 1 + rng() % 12;
                    if (!keyed) continue;
                    const uint32_t high = form.bytes == 4 ? uint32_t(rng()) << 24 : 0;
                    Store(src, r * kPitch + i * form.bytes, form.bytes, key | high);
                }
            }
            std::vector<uint8_t> expected = RandomBytes(kPitch * kRows, rng);
            source.Fill(src);
            destination.Fill(expected);
            // A row byte count with a remainder smaller than one pixel.
            const uint32_t rowBytes = pixels * form.bytes + (form.bytes > 1 ? 1 : 0);
            form.routine(source.At(), destination.At(), rowBytes, key, kPitch, kPitch, kRows);
            for (uint32_t r = 0; r < kRows; ++r)
                for (uint32_t i = 0; i < pixels; ++i)
                    ReferenceKeyPixel(form, src, expected, r * kPitch + i * form.bytes,
                                      r * kPitch + i * form.bytes, key, i + 1 == pixels && pixels % 2);
            ASSERT_EQ(destination.Copy(), expected) << form.name << " " << pixels << " pixels";
        }
    }
}

// One run of key pixels inside drawn ones, and one drawn run inside key
// pixels, of every length from 1 to 40 starting at every pixel of the first
// two words and at every byte offset of the first word, the row ending at
// the run, one pixel after it or well after it.
TEST_F(TransferRows, KeyCopiesTakeRunsOfEveryLengthAtEveryPlace) {
    constexpr uint32_t kBlock = 320;
    RawBlock source(kBlock), destination(kBlock);
    for (const KeyForm& form : kKeyForms) {
        const uint32_t key = form.bytes == 4 ? 0x00FF00FF : 0xF81FF81F;
        const uint32_t keyBits = form.bytes == 4 ? key : key & ((1u << (8 * form.bytes)) - 1);
        for (bool keyedRun : {true, false}) {
            for (uint32_t offset = 0; offset < 8; offset += form.bytes == 1 ? 1 : 3) {
                for (uint32_t start = 0; start <= 16; ++start) {
                    for (uint32_t length = 1; length <= 40; ++length) {
                        for (uint32_t after : {0u, 1u, 17u}) {
                            const uint32_t pixels = start + length + after;
                            std::vector<uint8_t> src = RandomBytes(kBlock, rng);
                            for (uint32_t i = 0; i < pixels; ++i) {
                                const size_t at = offset + i * form.bytes;
                                const bool inRun = i >= start && i < start + length;
                                const uint32_t high = form.bytes == 4 ? uint32_t(rng()) << 24 : 0;
                                if (inRun == keyedRun) Store(src, at, form.bytes, keyBits | high);
                                else if (Load(src, at, form.bytes) == keyBits) src[at] ^= 1;
                            }
                            std::vector<uint8_t> expected = RandomBytes(kBlock, rng);
                            source.Fill(src);
                            destination.Fill(expected);
                            form.routine(source.At(offset), destination.At(offset),
                                         pixels * form.bytes, key, 0, 0, 1);
                            for (uint32_t i = 0; i < pixels; ++i) {
                                const size_t at = offset + i * form.bytes;
                                ReferenceKeyPixel(form, src, expected, at, at, key,
                                                  i + 1 == pixels && pixels % 2);
                            }
                            ASSERT_EQ(destination.Copy(), expected)
                                << form.name << (keyedRun ? " keyed" : " drawn") << " run of "
                                << length << " at " << start << ", offset " << offset << ", "
                                << after << " after";
                        }
                    }
                }
            }
        }
    }
}

// Magenta at 32 bits: the fourth byte of a pixel does not matter, written
// pixels get fourth byte 0, and a key with a nonzero fourth byte keys nothing.
TEST_F(TransferRows, Key32IgnoresTheFourthByteOfThePixelButNotOfTheKey) {
    RawBlock source(16), destination(16);
    const uint32_t pixels[4] = {0x00FF00FF, 0x7FFF00FF, 0x12345678, 0xAB0000FF};
    std::memcpy(source.Bytes(), pixels, 16);
    for (KeyCopyRoutine routine : {KeyCopy32, KeyCopy32Mmx}) {
        std::memset(destination.Bytes(), 0xEE, 16);
        routine(source.At(), destination.At(), 16, 0x00FF00FF, 0, 0, 1);
        uint32_t out[4];
        std::memcpy(out, destination.Bytes(), 16);
        EXPECT_EQ(out[0], 0xEEEEEEEEu);
        EXPECT_EQ(out[1], 0xEEEEEEEEu);
        EXPECT_EQ(out[2], 0x00345678u);
        EXPECT_EQ(out[3], 0x000000FFu);

        routine(source.At(), destination.At(), 16, 0x01FF00FF, 0, 0, 1);
        std::memcpy(out, destination.Bytes(), 16);
        EXPECT_EQ(out[0], 0x00FF00FFu);
        EXPECT_EQ(out[1], 0x00FF00FFu);
    }
}

// The rows cover all rows with both line lengths in one call; the 8-bit
// vector form keys a width that is a multiple of 8 exactly as the plain one.
TEST_F(TransferRows, Key8VectorFormAgreesWithThePlainForm) {
    constexpr uint32_t kWidth = 64, kPitch = 72, kRows = 20;
    RawBlock source(kPitch * kRows), plain(kPitch * kRows), vector(kPitch * kRows);
    std::vector<uint8_t> src = RandomBytes(kPitch * kRows, rng);
    for (uint8_t& b : src) b &= 3;  // a quarter of them equal to the key
    source.Fill(src);
    const std::vector<uint8_t> background = RandomBytes(kPitch * kRows, rng);
    plain.Fill(background);
    vector.Fill(background);
    KeyCopy8(source.At(), plain.At(), kWidth, 0x102, kPitch, kPitch, kRows);
    KeyCopy8Mmx(source.At(), vector.At(), kWidth, 0x102, kPitch, kPitch, kRows);
    EXPECT_EQ(vector.Copy(), plain.Copy());
    EXPECT_NE(plain.Copy(), background);
}

// --- saturating add and subtract ---------------------------------------------------

struct Channels {
    int shift[3], bits[3];  // blue, green, red
    uint32_t keep;          // bits a written pixel keeps from the destination
};
constexpr Channels k15{{0, 5, 10}, {5, 5, 5}, 0};
constexpr Channels k16{{0, 5, 11}, {5, 6, 5}, 0};
constexpr Channels k24{{0, 8, 16}, {8, 8, 8}, 0};
constexpr Channels k32{{0, 8, 16}, {8, 8, 8}, 0xFF000000};

uint32_t ReferenceCombine(const Channels& c, uint32_t s, uint32_t d, bool add, bool deviceFromImage) {
    uint32_t out = d & c.keep, colour = 0;
    for (int i = 0; i < 3; ++i) {
        const int limit = (1 << c.bits[i]) - 1;
        const int sc = (s >> c.shift[i]) & limit, dc = (d >> c.shift[i]) & limit;
        colour |= uint32_t(sc) << c.shift[i];
        int r = add ? std::min(sc + dc, limit) : deviceFromImage ? std::max(sc - dc, 0)
                                                                  : std::max(dc - sc, 0);
        out |= uint32_t(r) << c.shift[i];
    }
    return colour == 0 ? d : out;
}

struct CombineForm {
    const char* name;
    CombineRowRoutine routine;
    const Channels* channels;
    int bytes;
    bool add;
};
const CombineForm kCombineForms[] = {
    {"AddRow15", AddRow15, &k15, 2, true},  {"SubRow15", SubRow15, &k15, 2, false},
    {"AddRow16", AddRow16, &k16, 2, true},  {"SubRow16", SubRow16, &k16, 2, false},
    {"AddRow24", AddRow24, &k24, 3, true},  {"SubRow24", SubRow24, &k24, 3, false},
    {"AddRow32", AddRow32, &k32, 4, true},  {"SubRow32", SubRow32, &k32, 4, false},
};

// Random rows with every fifth source pixel black, against the per-pixel
// rule; the byte after the last whole pixel stays untouched.
TEST_F(TransferRows, AddAndSubtractRowsFollowThePerPixelRule) {
    for (const CombineForm& form : kCombineForms) {
        for (uint32_t pixels : {1u, 2u, 3u, 7u, 64u}) {
            const uint32_t n = pixels * form.bytes;
            RawBlock source(n + 4), destination(n + 4);
            std::vector<uint8_t> src = RandomBytes(n + 4, rng), dst = RandomBytes(n + 4, rng);
            // Every fifth source pixel without colour (at 32 bits with a fourth byte).
            for (uint32_t i = 0; i < pixels; i += 5)
                Store(src, i * form.bytes, form.bytes, form.bytes == 4 ? 0x01000000u : 0);
            source.Fill(src);
            destination.Fill(dst);
            form.routine(source.At(), destination.At(), n + form.bytes - 1);
            for (uint32_t i = 0; i < pixels; ++i) {
                const size_t at = i * form.bytes;
                Store(dst, at, form.bytes,
                      ReferenceCombine(*form.channels, Load(src, at, form.bytes),
                                       Load(dst, at, form.bytes), form.add, form.bytes >= 3));
            }
            ASSERT_EQ(destination.Copy(), dst) << form.name << " " << pixels;
        }
    }
}

// Single pixels with known results.
TEST_F(TransferRows, AddAndSubtractKnownPixels) {
    struct Case {
        const char* what;
        CombineRowRoutine routine;
        int bytes;
        uint32_t source, destination, expected;
    };
    const Case cases[] = {
        {"white saturates 16-bit", AddRow16, 2, 0xFFFF, 0x1234, 0xFFFF},
        {"black leaves 16-bit", AddRow16, 2, 0x0000, 0x1234, 0x1234},
        {"16-bit darkens: (10,20,5) from (4,30,31)", SubRow16, 2, 10 << 11 | 20 << 5 | 5,
         4 << 11 | 30 << 5 | 31, 0 << 11 | 10 << 5 | 26},
        {"32-bit takes the device from the image", SubRow32, 4, 0x00102030, 0x5A201030,
         0x5A001000},
        {"32-bit zero source leaves the pixel", SubRow32, 4, 0xFF000000, 0x5A201030, 0x5A201030},
        {"24-bit zero source leaves the pixel", SubRow24, 3, 0, 0x201030, 0x201030},
        {"15-bit black keeps bit 15", AddRow15, 2, 0x8000, 0x8421, 0x8421},
        {"15-bit written clears bit 15", AddRow15, 2, 0x0001, 0x8421, 0x0422},
        {"32-bit add keeps the fourth byte", AddRow32, 4, 0xFF0F0F0F, 0x7AF0F0F0, 0x7AFFFFFF},
    };
    RawBlock source(4), destination(4);
    for (const Case& c : cases) {
        std::memcpy(source.Bytes(), &c.source, 4);
        std::memcpy(destination.Bytes(), &c.destination, 4);
        c.routine(source.At(), destination.At(), c.bytes);
        uint32_t out = 0;
        std::memcpy(&out, destination.Bytes(), c.bytes);
        EXPECT_EQ(out, c.expected & ((c.bytes == 4) ? ~0u : (1u << 8 * c.bytes) - 1)) << c.what;
    }
}

// The 32-bit vector rows decide per pair of pixels and combine all four
// bytes; a last odd pixel is added without the zero test.
uint8_t Sat(int v) { return uint8_t(std::clamp(v, 0, 255)); }
void ReferencePairs(const std::vector<uint8_t>& s, std::vector<uint8_t>& d, uint32_t pixels,
                    bool add) {
    auto noColour = [&](uint32_t i) { return (Load(s, 4 * i, 4) & 0xFFFFFF) == 0; };
    auto combine = [&](uint32_t i) {
        for (int b = 0; b < 4; ++b) {
            const int sv = s[4 * i + b], dv = d[4 * i + b];
            d[4 * i + b] = add ? Sat(sv + dv) : Sat(sv - dv);
        }
    };
    for (uint32_t i = 0; i + 1 < pixels; i += 2)
        if (!noColour(i) || !noColour(i + 1)) combine(i), combine(i + 1);
    if (pixels % 2 && (add || !noColour(pixels - 1))) combine(pixels - 1);
}

// Both vector forms (the wide one where the host has it) against the pair
// rule, over rows that reach the wide form's blocks of 32 pixels.
TEST_F(TransferRows, VectorAddAndSubtract32WorkOnPairs) {
    struct PairForm {
        const char* name;
        CombineRowRoutine add, sub;
    };
    std::vector<PairForm> forms = {{"mmx", AddRow32Mmx, SubRow32Mmx}};
    if (simd::wide::HostHasWideVectors()) forms.push_back({"wide", AddRow32MmxWide, SubRow32MmxWide});
    for (const PairForm& form : forms)
    for (bool add : {true, false}) {
        for (uint32_t pixels : {1u, 2u, 5u, 8u, 13u, 40u, 67u, 320u, 1201u}) {
            // Every destination phase against a 32-byte vector: the row may
            // start with pairs of its own to put the rest on aligned stores.
            for (uint32_t offset = 0; offset < 32; offset += 4) {
                RawBlock source(4 * pixels), destination(offset + 4 * pixels);
                std::vector<uint8_t> s = RandomBytes(4 * pixels, rng);
                std::vector<uint8_t> d = RandomBytes(offset + 4 * pixels, rng);
                // Zero colour beside colour, a pair with none, and a colourless
                // last pixel; longer rows have runs of pixels that all have
                // colour, and one without colour in the middle of such a run, at
                // every place of a block of 32 in the longest.
                std::vector<uint32_t> colourless = {0u, 2u, 3u, 37u, pixels - 1};
                for (uint32_t j = 0; j < 32; ++j) colourless.push_back(48 + 33 * j);
                for (uint32_t i : colourless)
                    if (i < pixels) Store(s, 4 * i, 4, uint32_t(rng()) << 24);
                source.Fill(s);
                destination.Fill(d);
                (add ? form.add : form.sub)(source.At(), destination.At(offset), 4 * pixels);
                std::vector<uint8_t> row(d.begin() + offset, d.end());
                ReferencePairs(s, row, pixels, add);
                std::copy(row.begin(), row.end(), d.begin() + offset);
                ASSERT_EQ(destination.Copy(), d)
                    << form.name << (add ? " add " : " sub ") << pixels << " at " << offset;
            }
        }
    }
}

// --- opacity --------------------------------------------------------------------------

struct AlphaForm {
    const char* name;
    CombineRowRoutine routine;
    const Channels* channels;
    int bytes;
};
const AlphaForm kAlphaForms[] = {
    {"AlphaRow15", AlphaRow15, &k15, 2},
    {"AlphaRow16", AlphaRow16, &k16, 2},
    {"AlphaRow24", AlphaRow24, &k24, 3},
    {"AlphaRow32", AlphaRow32, &k32, 4},
    {"AlphaRow32Mmx", AlphaRow32Mmx, &k32, 4},
};

// s + floor((d - s) * (256 - a) / 256) on the widened destination channel.
uint32_t ReferenceAlpha(const Channels& c, uint32_t s, uint32_t d) {
    const int a = int(s >> 24);
    if (a == 0) return d;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int limit = (1 << c.bits[i]) - 1;
        const int sc = int(s >> (8 * i)) & 0xFF;
        const int dc = ((int(d) >> c.shift[i]) & limit) << (8 - c.bits[i]);
        const int mixed = sc + int(std::floor((dc - sc) * (256 - a) / 256.0));
        out |= uint32_t(mixed >> (8 - c.bits[i])) << c.shift[i];
    }
    return out;
}

TEST_F(TransferRows, OpacityRowsMixByTheSourceOpacity) {
    constexpr uint32_t kPixels = 37;
    for (const AlphaForm& form : kAlphaForms) {
        RawBlock source(4 * kPixels), destination(4 * kPixels);
        std::vector<uint8_t> s = RandomBytes(4 * kPixels, rng);
        s[3] = 0, s[7] = 255, s[11] = 1;  // opacity 0, full and minimal
        const std::vector<uint8_t> before = RandomBytes(4 * kPixels, rng);
        source.Fill(s);
        destination.Fill(before);
        form.routine(source.At(), destination.At(), 4 * kPixels + 3);
        const std::vector<uint8_t> after = destination.Copy();
        for (uint32_t i = 0; i < kPixels; ++i) {
            const uint32_t sp = Load(s, 4 * i, 4), dp = Load(before, i * form.bytes, form.bytes);
            const uint32_t got = Load(after, i * form.bytes, form.bytes);
            const uint32_t colour = form.bytes == 4 ? 0xFFFFFF : ~0u;
            ASSERT_EQ(got & colour, ReferenceAlpha(*form.channels, sp, dp) & colour)
                << form.name << " pixel " << i;
        }
        EXPECT_EQ(Load(after, 0, form.bytes), Load(before, 0, form.bytes)) << "opacity 0";
        if (form.bytes == 4) {
            for (int b = 0; b < 3; ++b) EXPECT_NEAR(after[4 + b], s[4 + b], 1) << "opacity 255";
        }
        EXPECT_EQ(std::memcmp(after.data() + kPixels * form.bytes,
                              before.data() + kPixels * form.bytes, 4 * kPixels - kPixels * form.bytes),
                  0)
            << form.name << " wrote past its pixels";
    }
}

// The plain 32-bit row mixes the fourth byte like the vector forms, so the
// three agree in every byte, over every pair of source and destination
// byte (the wide form's one multiply a lane must give the same floor).
TEST_F(TransferRows, OpacityRow32FormsAgreeInEveryByte) {
    constexpr uint32_t kPixels = 256 * 256 + 7;  // a last step short of eight
    std::vector<uint8_t> s(4 * kPixels), d(4 * kPixels);
    for (uint32_t i = 0; i < kPixels; ++i) {
        // Each pixel: every (source, destination) pair of values somewhere,
        // opacities all over the range.
        const uint8_t value = uint8_t(i), background = uint8_t(i >> 8), opacity = uint8_t(rng());
        for (int c = 0; c < 3; ++c) s[4 * i + c] = uint8_t(value + 85 * c), d[4 * i + c] = uint8_t(background + 51 * c);
        s[4 * i + 3] = opacity;
        d[4 * i + 3] = uint8_t(rng());
    }
    RawBlock source(4 * kPixels), plain(4 * kPixels), vector(4 * kPixels), wide(4 * kPixels);
    source.Fill(s);
    for (const RawBlock* b : {&plain, &vector, &wide}) b->Fill(d);
    AlphaRow32(source.At(), plain.At(), 4 * kPixels);
    AlphaRow32Mmx(source.At(), vector.At(), 4 * kPixels);
    AlphaRow32MmxWide(source.At(), wide.At(), 4 * kPixels);
    EXPECT_EQ(vector.Copy(), plain.Copy());
    EXPECT_EQ(wide.Copy(), plain.Copy());
}

// --- whole blocks ------------------------------------------------------------------

struct BlockForm {
    const char* name;
    CombineBlockRoutine block;
    CombineRowRoutine row;
    uint32_t sourceBytes, destinationBytes;  // of a pixel
};
const BlockForm kBlockForms[] = {
    {"AddBlock15", AddBlock15, AddRow15, 2, 2},
    {"AddBlock16", AddBlock16, AddRow16, 2, 2},
    {"AddBlock24", AddBlock24, AddRow24, 3, 3},
    {"AddBlock32", AddBlock32, AddRow32, 4, 4},
    {"SubBlock15", SubBlock15, SubRow15, 2, 2},
    {"SubBlock16", SubBlock16, SubRow16, 2, 2},
    {"SubBlock24", SubBlock24, SubRow24, 3, 3},
    {"SubBlock32", SubBlock32, SubRow32, 4, 4},
    {"AlphaBlock15", AlphaBlock15, AlphaRow15, 4, 2},
    {"AlphaBlock16", AlphaBlock16, AlphaRow16, 4, 2},
    {"AlphaBlock24", AlphaBlock24, AlphaRow24, 4, 3},
    {"AlphaBlock32", AlphaBlock32, AlphaRow32, 4, 4},
    {"AddBlock32Mmx", AddBlock32Mmx, AddRow32Mmx, 4, 4},
    {"SubBlock32Mmx", SubBlock32Mmx, SubRow32Mmx, 4, 4},
    {"AlphaBlock32Mmx", AlphaBlock32Mmx, AlphaRow32Mmx, 4, 4},
    {"AddBlock32MmxWide", AddBlock32MmxWide, AddRow32MmxWide, 4, 4},
    {"SubBlock32MmxWide", SubBlock32MmxWide, SubRow32MmxWide, 4, 4},
    {"AlphaBlock32MmxWide", AlphaBlock32MmxWide, AlphaRow32MmxWide, 4, 4},
};

// Source pixels with colour and without (a zero colour leaves its pixel or
// pair alone), so that every rule of the rows shows.
std::vector<uint8_t> PixelsWithGaps(size_t n, uint32_t pixelBytes, std::mt19937& rng) {
    std::vector<uint8_t> bytes = RandomBytes(n, rng);
    for (size_t at = 0; at + pixelBytes <= n; at += pixelBytes)
        if (rng() % 4 == 0) std::fill_n(bytes.begin() + at, std::min<uint32_t>(pixelBytes, 3), 0);
    return bytes;
}

// A block writes what its row routine writes row by row: rows of every
// width from 0 to 75 pixels (whole vectors, their ends, a last odd pixel,
// a part of a pixel), pitches wider than the rows, the gaps left alone.
TEST_F(TransferRows, BlocksWriteWhatTheirRowsWrite) {
    constexpr uint32_t kRows = 5;
    for (const BlockForm& form : kBlockForms) {
        for (uint32_t pixels = 0; pixels <= 75; ++pixels) {
            const uint32_t sourceRow = pixels * form.sourceBytes + pixels % 3;  // a part pixel too
            const uint32_t sourcePitch = sourceRow + 7, destinationPitch = pixels * form.destinationBytes + 13;
            RawBlock source(sourcePitch * kRows), byBlock(destinationPitch * kRows), byRows(destinationPitch * kRows);
            source.Fill(PixelsWithGaps(source.size(), form.sourceBytes, rng));
            const std::vector<uint8_t> background = RandomBytes(byBlock.size(), rng);
            byBlock.Fill(background);
            byRows.Fill(background);
            form.block(source.At(), byBlock.At(), sourceRow, sourcePitch, destinationPitch, kRows);
            for (uint32_t r = 0; r < kRows; ++r)
                form.row(source.At(r * sourcePitch), byRows.At(r * destinationPitch), sourceRow);
            ASSERT_EQ(byBlock.Copy(), byRows.Copy()) << form.name << ", " << pixels << " pixels";
        }
    }
}

// A block whose source is its destination (an image added onto itself)
// goes row by row, each row reading what the rows before left.
TEST_F(TransferRows, BlocksOnTheirOwnPixelsGoRowByRow) {
    constexpr uint32_t kPixels = 40, kRows = 6, kPitch = 4 * kPixels + 8;
    for (const BlockForm& form : kBlockForms) {
        if (form.sourceBytes != form.destinationBytes) continue;
        const std::vector<uint8_t> start = PixelsWithGaps(kPitch * kRows, form.sourceBytes, rng);
        RawBlock byBlock(kPitch * kRows), byRows(kPitch * kRows);
        byBlock.Fill(start);
        byRows.Fill(start);
        // The destination one row below the source: each row meets the last.
        const uint32_t bytes = kPixels * form.sourceBytes;
        form.block(byBlock.At(), byBlock.At(kPitch), bytes, kPitch, kPitch, kRows - 1);
        for (uint32_t r = 0; r + 1 < kRows; ++r) form.row(byRows.At(r * kPitch), byRows.At((r + 1) * kPitch), bytes);
        EXPECT_EQ(byBlock.Copy(), byRows.Copy()) << form.name;
    }
}

// The block is checked against both limits before its rows run: one that
// ends exactly at its block's end is drawn, one a byte longer faults with
// nothing written.
TEST_F(TransferRows, BlocksPastTheirLimitFaultBeforeWriting) {
    constexpr uint32_t kRows = 4, kPitch = 40, kRow = 32;
    for (const BlockForm& form : kBlockForms) {
        const uint32_t pixels = kRow / form.destinationBytes, sourceRow = pixels * form.sourceBytes;
        RawBlock source((kRows - 1) * kPitch * 2 + sourceRow), exact((kRows - 1) * kPitch + pixels * form.destinationBytes);
        source.Fill(PixelsWithGaps(source.size(), form.sourceBytes, rng));
        EXPECT_NO_MACHINE_FAULT(form.block(source.At(), exact.At(), sourceRow, kPitch * 2, kPitch, kRows)) << form.name;
        const std::vector<uint8_t> before = exact.Copy();
        EXPECT_MACHINE_FAULT(form.block(source.At(), exact.At(1), sourceRow, kPitch * 2, kPitch, kRows)) << form.name;
        EXPECT_EQ(exact.Copy(), before) << form.name;
    }
}

// A key copy's block is checked against both limits before its first row:
// one a byte past its destination's block faults with nothing written.
TEST_F(TransferRows, KeyBlocksPastTheirLimitFaultBeforeWriting) {
    constexpr uint32_t kRows = 4, kPitch = 40, kRow = 24;
    for (const KeyForm& form : kKeyForms) {
        RawBlock source(kRows * kPitch), destination((kRows - 1) * kPitch + kRow);
        source.Fill(RandomBytes(source.size(), rng));
        const std::vector<uint8_t> before = destination.Copy();
        EXPECT_NO_MACHINE_FAULT(form.routine(source.At(), destination.At(), kRow, 1, kPitch, kPitch, kRows))
            << form.name;
        destination.Fill(before);
        EXPECT_MACHINE_FAULT(form.routine(source.At(), destination.At(1), kRow, 1, kPitch, kPitch, kRows))
            << form.name;
        EXPECT_EQ(destination.Copy(), before) << form.name;
    }
}

// --- memory -------------------------------------------------------------------------

TEST_F(TransferRows, RunsOutsideTheirBlockFault) {
    RawBlock source(64), destination(64);
    EXPECT_MACHINE_FAULT(KeyCopy32Mmx(source.At(), destination.At(), 68, 0, 0, 0, 1));
    EXPECT_MACHINE_FAULT(KeyCopy16(source.At(), destination.At(), 32, 0, 32, 32, 3));
    EXPECT_MACHINE_FAULT(AlphaRow16(source.At(), destination.At(0x21), 64));
    EXPECT_NO_MACHINE_FAULT(AddRow24(source.At(), destination.At(), 64));
}

}  // namespace
}  // namespace orbex
