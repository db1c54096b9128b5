// The row colour effects of EffectRoutines, plain and MMX forms, on raw
// blocks against small models of each rule: runs of every length from no
// whole pixel past the 16-byte vector steps, blocks sized to exactly what a
// row reads, destinations compared whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "support/raw_block.h"
#include "transfer/effects.h"

namespace orbex {
namespace {

using testing::MachineTest;
using testing::RandomBytes;
using testing::RawBlock;

class EffectRows : public MachineTest {
protected:
    std::mt19937 rng{1225};
};

// --- add and subtract a colour ------------------------------------------------------------

struct ColorForm {
    const char* name;
    ColorRowRoutine routine;
    uint32_t bytes;     // per pixel
    uint32_t channels;  // 4: the fourth colour byte meets the fourth byte
    bool add;
};
const ColorForm kColorForms[] = {
    {"AddColorRow24", AddColorRow24, 3, 3, true},      {"SubColorRow24", SubColorRow24, 3, 3, false},
    {"AddColorRow32", AddColorRow32, 4, 3, true},      {"SubColorRow32", SubColorRow32, 4, 3, false},
    {"AddColorRow32Mmx", AddColorRow32Mmx, 4, 4, true}, {"SubColorRow32Mmx", SubColorRow32Mmx, 4, 4, false},
};

TEST_F(EffectRows, ColorRowsSaturateEveryChannelOfTheRun) {
    for (const ColorForm& form : kColorForms) {
        for (uint32_t pixels = 0; pixels <= 21; ++pixels) {
            for (uint32_t rest = 0; rest < form.bytes; ++rest) {
                const uint32_t offset = rng() % 4, bytes = pixels * form.bytes + rest;
                RawBlock row(offset + bytes + 7);
                const uint32_t colour = uint32_t(rng());
                std::vector<uint8_t> expected = RandomBytes(row.size(), rng);
                row.Fill(expected);
                form.routine(row.At(offset), bytes, colour);
                for (uint32_t i = 0; i < pixels * form.bytes; ++i) {
                    const uint32_t c = i % form.bytes;
                    if (c >= form.channels) continue;
                    const int v = expected[offset + i], k = colour >> (8 * c) & 0xFF;
                    expected[offset + i] = uint8_t(form.add ? std::min(v + k, 255) : std::max(v - k, 0));
                }
                ASSERT_EQ(row.Copy(), expected) << form.name << " " << pixels << " pixels + " << rest;
            }
        }
    }
}

// --- scale -----------------------------------------------------------------------------------

enum class Fourth { None, Zero, Copied };
struct ScaleForm {
    const char* name;
    ScaleRowRoutine routine;
    uint32_t bytes;
    Fourth fourth;
};
const ScaleForm kScaleForms[] = {
    {"ScaleRow24", ScaleRow24, 3, Fourth::None},
    {"ScaleRow24Mmx", ScaleRow24Mmx, 3, Fourth::None},
    {"ScaleRow32", ScaleRow32, 4, Fourth::Zero},
    {"ScaleRow32Mmx", ScaleRow32Mmx, 4, Fourth::Copied},
};

// Into another block and in place, every factor class.
TEST_F(EffectRows, ScaleRowsTakeTheFlooredShareOfEveryColourByte) {
    for (const ScaleForm& form : kScaleForms) {
        for (const uint8_t factor : {0, 1, 128, 200, 255}) {
            for (uint32_t pixels = 0; pixels <= 21; ++pixels) {
                for (uint32_t rest = 0; rest < form.bytes; ++rest) {
                    for (const bool inPlace : {false, true}) {
                        const uint32_t bytes = pixels * form.bytes + rest;
                        RawBlock source(bytes), other(bytes + 7);
                        const RawBlock& destination = inPlace ? source : other;
                        const std::vector<uint8_t> s = RandomBytes(source.size(), rng);
                        source.Fill(s);
                        std::vector<uint8_t> expected = inPlace ? s : RandomBytes(other.size(), rng);
                        if (!inPlace) other.Fill(expected);
                        form.routine(source.At(), destination.At(), bytes, factor);
                        for (uint32_t i = 0; i < pixels * form.bytes; ++i) {
                            const bool fourth = form.bytes == 4 && i % 4 == 3;
                            expected[i] = uint8_t(!fourth ? s[i] * factor / 256
                                                  : form.fourth == Fourth::Zero ? 0 : s[i]);
                        }
                        ASSERT_EQ(destination.Copy(), expected)
                            << form.name << " factor " << int(factor) << ", " << pixels << " pixels + "
                            << rest << (inPlace ? " in place" : "");
                    }
                }
            }
        }
    }
}

// --- blur --------------------------------------------------------------------------------------

struct BlurForm {
    const char* name;
    BlurRowRoutine routine;
    uint32_t bytes;
    bool fourthBlurred;  // else 0 (32-bit plain)
};
const BlurForm kBlurForms[] = {
    {"BlurRow24", BlurRow24, 3, false},
    {"BlurRow32", BlurRow32, 4, false},
    {"BlurRow32Mmx", BlurRow32Mmx, 4, true},
};

// The rule as written: left to right, each pixel from its left neighbour's
// new value, its own and its right neighbour's old values and the pixel
// `bytes` further on; the ends count the pixel itself twice.
void ReferenceBlur(std::vector<uint8_t>& m, uint32_t bytes, const BlurForm& form) {
    const uint32_t B = form.bytes, n = bytes / B;
    if (n < 3) return;
    const std::vector<uint8_t> old = m;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < B; ++c) {
            const uint32_t at = i * B + c;
            if (c == 3 && !form.fourthBlurred) {
                m[at] = 0;
                continue;
            }
            const int left = i == 0 ? old[at] : m[at - B];
            const int right = i + 1 == n ? old[at] : old[at + B];
            m[at] = uint8_t((left + old[at] + right + old[bytes + at]) / 4);
        }
    }
}

// The block ends with the last pixel of the row below, so a read past what
// the rule needs faults; the bytes after the run and the row below stay.
TEST_F(EffectRows, BlurRowsSoftenTheRunAgainstTheRowBelow) {
    for (const BlurForm& form : kBlurForms) {
        for (uint32_t pixels = 0; pixels <= 23; ++pixels) {
            for (uint32_t rest = 0; rest < form.bytes; ++rest) {
                const uint32_t bytes = pixels * form.bytes + rest;
                RawBlock row(bytes + pixels * form.bytes);
                std::vector<uint8_t> expected = RandomBytes(row.size(), rng);
                if (pixels % 5 == 0)  // the extremes
                    for (size_t i = 0; i < expected.size(); ++i) expected[i] = i % 3 ? 255 : 0;
                row.Fill(expected);
                form.routine(row.At(), bytes);
                ReferenceBlur(expected, bytes, form);
                ASSERT_EQ(row.Copy(), expected) << form.name << " " << pixels << " pixels + " << rest;
            }
        }
    }
}

// --- plain and MMX forms side by side -----------------------------------------------------

// Where the forms must agree they do, on the same random runs: the scale
// and blur rows on every colour byte, the colour rows on every byte when
// the colour's fourth byte is 0.
TEST_F(EffectRows, MmxFormsGiveThePlainColourBytes) {
    for (uint32_t pixels = 1; pixels <= 40; ++pixels) {
        const uint32_t bytes = 4 * pixels;
        const std::vector<uint8_t> input = RandomBytes(2 * bytes, rng);
        RawBlock plain(2 * bytes), mmx(2 * bytes);
        auto both = [&](auto&& call, bool fourthToo) {
            plain.Fill(input), mmx.Fill(input);
            call(plain, false), call(mmx, true);
            const std::vector<uint8_t> x = plain.Copy(), y = mmx.Copy();
            for (uint32_t i = 0; i < x.size(); ++i) {
                if (fourthToo || i % 4 != 3 || i >= bytes) {
                    ASSERT_EQ(x[i], y[i]) << pixels << " pixels, byte " << i;
                }
            }
        };
        const uint32_t colour = uint32_t(rng()) & 0xFFFFFF;
        const uint8_t factor = uint8_t(rng());
        both([&](RawBlock& b, bool m) { (m ? ScaleRow32Mmx : ScaleRow32)(b.At(), b.At(), bytes, factor); }, false);
        both([&](RawBlock& b, bool m) { (m ? BlurRow32Mmx : BlurRow32)(b.At(), bytes); }, false);
        both([&](RawBlock& b, bool m) { (m ? AddColorRow32Mmx : AddColorRow32)(b.At(), bytes, colour); }, true);
        both([&](RawBlock& b, bool m) { (m ? SubColorRow32Mmx : SubColorRow32)(b.At(), bytes, colour); }, true);
    }
}

// --- the documented cases ------------------------------------------------------------------------

TEST_F(EffectRows, DocumentedPixelsComeOutInEveryForm) {
    RawBlock block(32);
    auto bytesAfter = [&](std::vector<uint8_t> in, auto&& call) {
        std::memset(block.Bytes(), 0xEE, 32);
        block.Fill(in);
        call();
        return std::vector<uint8_t>(block.Bytes(), block.Bytes() + in.size());
    };
    using V = std::vector<uint8_t>;
    // Blue 10, green 0, red 255 onto (250, 7, 1).
    for (ColorRowRoutine add : {AddColorRow24, AddColorRow32, AddColorRow32Mmx})
        EXPECT_EQ(bytesAfter({250, 7, 1}, [&] { add(block.At(), 4, 0x00FF000A); })[0], 255);
    EXPECT_EQ(bytesAfter({250, 7, 1}, [&] { AddColorRow24(block.At(), 3, 0x00FF000A); }), (V{255, 7, 255}));
    // Factor 128 halves rounding down; 255 takes 255 to 254 and 1 to 0.
    for (ScaleRowRoutine scale : {ScaleRow32, ScaleRow32Mmx}) {
        EXPECT_EQ(bytesAfter({201, 255, 1, 7}, [&] { scale(block.At(), block.At(), 4, 128); })[0], 100);
        const V full = bytesAfter({201, 255, 1, 7}, [&] { scale(block.At(), block.At(), 4, 255); });
        EXPECT_EQ(full[1], 254);
        EXPECT_EQ(full[2], 0);
    }
    // A run of two pixels is not blurred.
    const V two = {1, 2, 3, 200, 100, 50, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(bytesAfter(two, [&] { BlurRow24(block.At(), 6); }), two);
    // One 32-bit pixel: the MMX forms give the plain colour bytes.
    const V one = {250, 7, 1, 77};
    EXPECT_EQ(bytesAfter(one, [&] { AddColorRow32Mmx(block.At(), 4, 0x01FF000A); }), (V{255, 7, 255, 78}));
    EXPECT_EQ(bytesAfter(one, [&] { AddColorRow32(block.At(), 4, 0x01FF000A); }), (V{255, 7, 255, 77}));
    EXPECT_EQ(bytesAfter(one, [&] { SubColorRow32Mmx(block.At(), 4, 0x01FF000A); }), (V{240, 7, 0, 76}));
    EXPECT_EQ(bytesAfter(one, [&] { SubColorRow32(block.At(), 4, 0x01FF000A); }), (V{240, 7, 0, 77}));
    EXPECT_EQ(bytesAfter(one, [&] { ScaleRow32Mmx(block.At(), block.At(), 4, 128); }), (V{125, 3, 0, 77}));
    EXPECT_EQ(bytesAfter(one, [&] { ScaleRow32(block.At(), block.At(), 4, 128); }), (V{125, 3, 0, 0}));
    EXPECT_EQ(bytesAfter(one, [&] { BlurRow32Mmx(block.At(), 4); }), one);
}

// A run one byte longer than its block faults before anything is written.
TEST_F(EffectRows, RunsPastTheirBlockFaultAndWriteNothing) {
    RawBlock source(48), row(48);
    const std::vector<uint8_t> before = RandomBytes(48, rng);
    struct Case {
        std::string name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"AddColorRow24", [&] { AddColorRow24(row.At(1), 48, 5); }},
        {"SubColorRow32", [&] { SubColorRow32(row.At(4), 48, 5); }},
        {"AddColorRow32Mmx", [&] { AddColorRow32Mmx(row.At(), 52, 5); }},
        {"ScaleRow24 source", [&] { ScaleRow24(source.At(4), row.At(), 45, 9); }},
        {"ScaleRow24Mmx destination", [&] { ScaleRow24Mmx(source.At(), row.At(4), 45, 9); }},
        {"ScaleRow32Mmx", [&] { ScaleRow32Mmx(source.At(), row.At(8), 44, 9); }},
        {"BlurRow24 below", [&] { BlurRow24(row.At(), 25); }},
        {"BlurRow32", [&] { BlurRow32(row.At(), 28); }},
        {"BlurRow32Mmx", [&] { BlurRow32Mmx(row.At(4), 24); }},
    };
    for (const Case& c : cases) {
        row.Fill(before);
        EXPECT_MACHINE_FAULT(c.call()) << c.name;
        EXPECT_EQ(row.Copy(), before) << c.name;
    }
}

}  // namespace
}  // namespace orbex
