// The cross-fade rows (CrossFadeBytes in both forms, the table rows and
// their mixing table) and the double-size and half-size rows on raw blocks,
// against small models of each rule.  Runs of every length from no whole
// pixel past the 16-byte vector steps; blocks sized to exactly what a row
// may read, so a read past it faults, and destinations compared whole, so
// a stray write shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/machine_fixture.h"
#include "support/raw_block.h"
#include "transfer/cross_fade.h"
#include "transfer/resize_rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::FloorDiv;
using testing::MachineTest;
using testing::RandomBytes;
using testing::RawBlock;

class FadeRows : public MachineTest {
protected:
    std::mt19937 rng{20261225};
};

// --- cross-fade -------------------------------------------------------------------

TEST_F(FadeRows, MixingTableHoldsTheFlooredStepOfEveryDifference) {
    uint8_t table[kMixingTableBytes];
    for (int weight = 0; weight < 256; ++weight) {
        BuildMixingTable(table, uint8_t(weight));
        for (int i = 0; i < int(kMixingTableBytes); ++i)
            ASSERT_EQ(table[i], uint8_t(FloorDiv((i - 255) * (weight / 2), 128)))
                << "weight " << weight << " entry " << i;
    }
}

// How one form mixes the bytes of a run: which bytes of `bytes` it writes
// and what each becomes.
struct FadeForm {
    const char* name;
    uint32_t group;     // bytes per pixel or group; the rest is not touched
    uint32_t written;   // of each group, the first `written` bytes
    int (*mix)(int a, int b, int weight);
};
int TableMix(int a, int b, int w) { return (a + FloorDiv((b - a) * (w / 2), 128)) & 0xFF; }
int PlainBytesMix(int a, int b, int w) { return b + FloorDiv((a - b) * ((256 - w) % 256), 256); }
int MmxBytesMix(int a, int b, int w) { return b + FloorDiv((a - b) * (255 - w), 256); }

using FadeCall = void (*)(HugeAddress, HugeAddress, HugeAddress, HugeAddress table, uint32_t,
                          uint16_t);
struct FadeRoutine {
    FadeForm form;
    FadeCall call;
};
const FadeRoutine kFadeRoutines[] = {
    {{"FadeRow24", 3, 3, TableMix},
     [](HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress t, uint32_t n, uint16_t) {
         FadeRow24(a, b, d, t, n);
     }},
    {{"FadeRow32", 4, 3, TableMix},
     [](HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress t, uint32_t n, uint16_t) {
         FadeRow32(a, b, d, t, n);
     }},
    {{"CrossFadeBytes", 4, 4, PlainBytesMix},
     [](HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress, uint32_t n, uint16_t w) {
         CrossFadeBytes(a, b, d, n, w);
     }},
    {{"CrossFadeBytesMmx", 8, 8, MmxBytesMix},
     [](HugeAddress a, HugeAddress b, HugeAddress d, HugeAddress, uint32_t n, uint16_t w) {
         CrossFadeBytesMmx(a, b, d, n, w);
     }},
};

// Every run length from 0 to 70 bytes at every offset of a word, weights
// from the ends and between (the high byte of the weight ignored), random
// bytes and the extreme pairs; the sources exactly as long as the run.
TEST_F(FadeRows, EveryFormMixesItsWholeGroupsAndNothingElse) {
    RawBlock table(kMixingTableBytes);
    for (const FadeRoutine& routine : kFadeRoutines) {
        for (const uint16_t weight : {0, 1, 127, 128, 200, 254, 255, 0x1280}) {
            BuildMixingTable(table.Bytes(), uint8_t(weight));
            for (uint32_t bytes = 0; bytes <= 70; ++bytes) {
                for (uint32_t offset = 0; offset < 4; ++offset) {
                    RawBlock a(offset + bytes), b(offset + bytes), d(offset + bytes + 9);
                    std::vector<uint8_t> x = RandomBytes(a.size(), rng), y = RandomBytes(b.size(), rng);
                    if (bytes % 3 == 0) {
                        for (uint32_t i = offset; i < offset + bytes; ++i)
                            x[i] = i % 2 ? 255 : 0, y[i] = 255 - x[i];
                    }
                    a.Fill(x), b.Fill(y);
                    std::vector<uint8_t> expected = RandomBytes(d.size(), rng);
                    d.Fill(expected);
                    routine.call(a.At(offset), b.At(offset), d.At(offset), table.At(), bytes, weight);
                    const FadeForm& f = routine.form;
                    for (uint32_t i = 0; i < bytes / f.group * f.group; ++i) {
                        if (i % f.group >= f.written) continue;
                        expected[offset + i] = uint8_t(f.mix(x[offset + i], y[offset + i], weight & 0xFF));
                    }
                    ASSERT_EQ(d.Copy(), expected)
                        << f.name << " weight " << weight << ", " << bytes << " bytes at " << offset;
                }
            }
        }
    }
}

// The byte pairs (0, 255) and (255, 0) at weight 128: the table gives 127
// both ways, the MMX bytes 128 and 126 (255 - 128 = 127 of 256 parts of a),
// the plain bytes 127 both ways (f = 128); and each form at its weight 0.
TEST_F(FadeRows, WeightsGiveTheDocumentedBytes) {
    RawBlock a(8), b(8), d(8), table(kMixingTableBytes);
    const uint8_t x[8] = {0, 255, 0, 255, 0, 255, 0, 255}, y[8] = {255, 0, 255, 0, 255, 0, 255, 0};
    std::memcpy(a.Bytes(), x, 8), std::memcpy(b.Bytes(), y, 8);
    auto run = [&](auto&& call) {
        std::memset(d.Bytes(), 0x55, 8);
        call();
        return std::vector<uint8_t>(d.Bytes(), d.Bytes() + 3);
    };
    BuildMixingTable(table.Bytes(), 128);
    using V = std::vector<uint8_t>;
    EXPECT_EQ(run([&] { FadeRow32(a.At(), b.At(), d.At(), table.At(), 8); }), (V{127, 127, 127}));
    EXPECT_EQ(run([&] { CrossFadeBytesMmx(a.At(), b.At(), d.At(), 8, 128); }), (V{128, 126, 128}));
    EXPECT_EQ(run([&] { CrossFadeBytes(a.At(), b.At(), d.At(), 8, 128); }), (V{127, 127, 127}));
    // Weight 0: the MMX form gives a within one unit, the plain form b.
    EXPECT_EQ(run([&] { CrossFadeBytesMmx(a.At(), b.At(), d.At(), 8, 0); }), (V{0, 254, 0}));
    EXPECT_EQ(run([&] { CrossFadeBytes(a.At(), b.At(), d.At(), 8, 0); }), (V{255, 0, 255}));
}

// --- double and half size ---------------------------------------------------------------

struct ResizeForm {
    const char* name;
    ResizeRowRoutine routine;
    uint32_t bytes;     // per pixel
    uint32_t channels;  // bytes averaged; HalveRow32 keeps the fourth of the top-left pixel
};
const ResizeForm kDoubleForms[] = {
    {"DoubleRow24", DoubleRow24, 3, 3},
    {"DoubleRow32", DoubleRow32, 4, 4},
    {"DoubleRow32Mmx", DoubleRow32Mmx, 4, 4},
};
const ResizeForm kHalveForms[] = {
    {"HalveRow24", HalveRow24, 3, 3},
    {"HalveRow32", HalveRow32, 4, 3},
    {"HalveRow32Mmx", HalveRow32Mmx, 4, 4},
};

// Runs of 0 to 21 source pixels with a remainder of 0 .. 3 bytes, line
// lengths from the run plus its right neighbour to a few bytes more.  The
// source block ends at the right neighbour in the row below.
TEST_F(FadeRows, DoubleRowsWriteTheFourAveragesOfEverySourcePixel) {
    for (const ResizeForm& form : kDoubleForms) {
        const uint32_t B = form.bytes;
        for (uint32_t pixels = 0; pixels <= 21; ++pixels) {
            for (uint32_t rest = 0; rest < B; ++rest) {
                const uint32_t pitch = (pixels + 1) * B + rng() % 6;
                RawBlock source(pitch + (pixels + 1) * B), destination(2 * pitch + 2 * pixels * B + 5);
                const std::vector<uint8_t> s = RandomBytes(source.size(), rng);
                source.Fill(s);
                std::vector<uint8_t> expected = RandomBytes(destination.size(), rng);
                destination.Fill(expected);
                form.routine(source.At(), destination.At(), pixels * B + rest, pitch);
                for (uint32_t i = 0; i < pixels; ++i) {
                    for (uint32_t c = 0; c < form.channels; ++c) {
                        const int p = s[i * B + c], r = s[(i + 1) * B + c];
                        const int d = s[pitch + i * B + c], e = s[pitch + (i + 1) * B + c];
                        expected[2 * i * B + c] = uint8_t(p);
                        expected[(2 * i + 1) * B + c] = uint8_t((p + r) / 2);
                        expected[2 * pitch + 2 * i * B + c] = uint8_t((p + d) / 2);
                        expected[2 * pitch + (2 * i + 1) * B + c] = uint8_t((p + r + d + e) / 4);
                    }
                }
                ASSERT_EQ(destination.Copy(), expected)
                    << form.name << " " << pixels << " pixels + " << rest << ", line " << pitch;
            }
        }
    }
}

// Runs of 0 to 21 destination pixels; the source block ends at the last
// pixel of the block row below.
TEST_F(FadeRows, HalveRowsAverageEveryBlock) {
    for (const ResizeForm& form : kHalveForms) {
        const uint32_t B = form.bytes;
        for (uint32_t pixels = 0; pixels <= 21; ++pixels) {
            const uint32_t pitch = 2 * pixels * B + rng() % 6;
            RawBlock source(pitch + 2 * pixels * B + (pixels == 0)), destination(pixels * B + 5);
            const std::vector<uint8_t> s = RandomBytes(source.size(), rng);
            source.Fill(s);
            std::vector<uint8_t> expected = RandomBytes(destination.size(), rng);
            destination.Fill(expected);
            form.routine(source.At(), destination.At(), pixels, pitch);
            for (uint32_t i = 0; i < pixels; ++i) {
                const uint32_t at = 2 * i * B;
                for (uint32_t c = 0; c < B; ++c) {
                    const int sum = s[at + c] + s[at + B + c] + s[pitch + at + c] + s[pitch + at + B + c];
                    expected[i * B + c] = uint8_t(c < form.channels ? sum / 4 : s[at + c]);
                }
            }
            ASSERT_EQ(destination.Copy(), expected) << form.name << " " << pixels << " pixels";
        }
    }
}

// The two 32-bit forms agree on the colour bytes; only HalveRow32Mmx
// averages the fourth.
TEST_F(FadeRows, HalveRow32FormsDifferOnlyInTheFourthByte) {
    RawBlock source(16), plain(4), mmx(4);
    const uint8_t s[16] = {10, 20, 30, 0, 11, 21, 31, 255, 12, 22, 32, 255, 13, 23, 33, 255};
    std::memcpy(source.Bytes(), s, 16);
    HalveRow32(source.At(), plain.At(), 1, 8);
    HalveRow32Mmx(source.At(), mmx.At(), 1, 8);
    EXPECT_EQ(plain.Copy(), (std::vector<uint8_t>{11, 21, 31, 0}));
    EXPECT_EQ(mmx.Copy(), (std::vector<uint8_t>{11, 21, 31, 191}));
}

// --- faults -------------------------------------------------------------------------------

// A run one byte longer than its block is a machine fault before anything
// is written.
TEST_F(FadeRows, RunsPastTheirBlockFaultAndWriteNothing) {
    RawBlock a(64), b(64), d(64), table(kMixingTableBytes);
    const std::vector<uint8_t> before = RandomBytes(64, rng);
    struct Case {
        std::string name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"FadeRow24 source", [&] { FadeRow24(a.At(2), b.At(), d.At(), table.At(), 63); }},
        {"FadeRow32 destination", [&] { FadeRow32(a.At(), b.At(), d.At(4), table.At(), 64); }},
        {"FadeRow24 table", [&] { FadeRow24(a.At(), b.At(), d.At(), table.At(1), 6); }},
        {"CrossFadeBytes", [&] { CrossFadeBytes(a.At(), b.At(4), d.At(), 64, 9); }},
        {"CrossFadeBytesMmx", [&] { CrossFadeBytesMmx(a.At(), b.At(), d.At(8), 64, 9); }},
        {"DoubleRow24 right neighbour", [&] { DoubleRow24(a.At(), d.At(), 12, 51); }},
        {"DoubleRow32 destination", [&] { DoubleRow32(a.At(), d.At(), 8, 28); }},
        {"DoubleRow32Mmx below", [&] { DoubleRow32Mmx(a.At(), d.At(), 16, 45); }},
        {"HalveRow24", [&] { HalveRow24(a.At(), d.At(), 6, 29); }},
        {"HalveRow32", [&] { HalveRow32(a.At(), d.At(), 4, 33); }},
        {"HalveRow32Mmx", [&] { HalveRow32Mmx(a.At(), d.At(), 4, 33); }},
    };
    for (const Case& c : cases) {
        d.Fill(before);
        EXPECT_MACHINE_FAULT(c.call()) << c.name;
        EXPECT_EQ(d.Copy(), before) << c.name;
    }
}

}  // namespace
}  // namespace orbex
