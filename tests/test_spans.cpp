// Span and row routines in both forms against a byte-level reference, over
// random data, every alignment and counts from 0 to well past one vector.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu_features.h"
#include "draw/raster_routines.h"
#include "draw/spans.h"
#include "memory/memory.h"
#include "pixel/simd_wide.h"
#include "support/machine_fixture.h"
#include "test_pixel_support.h"

namespace orbex {
namespace {

using testing::Block;
using testing::Faults;
using testing::MachineTest;
using testing::RandomBytes;

// Builds the pixel from its lowest byte up, so any address works and the host's byte order plays
// no part. Bytes 33 22 11 with bpp 3 give 0x112233; bytes above the pixel width stay zero.
uint32_t LoadPixel(const uint8_t* p, uint32_t bpp) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bpp; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
// Writes the low bpp bytes and drops the rest of v. Operations may therefore return a full 32-bit
// value for an 8-, 16- or 24-bit pixel.
void StorePixel(uint8_t* p, uint32_t bpp, uint32_t v) {
    for (uint32_t i = 0; i < bpp; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Saturating add or subtract over channels given as (shift, bits); every
// bit outside them is `kept` from the pixel or cleared.
struct Field {
    // Position of the channel's lowest bit, and its width in bits.
    int shift, bits;
};
// Each channel is taken out, computed and clamped by itself, so nothing carries into its
// neighbour. With k15, adding 0x0001 to 0x001F gives 31 + 1 = 32, clamped to 31, so the result is
// 0x001F and not 0x0020. N is deduced from the field table.
template <size_t N>
uint32_t Saturate(uint32_t p, uint32_t v, const Field (&fields)[N], bool add, uint32_t kept) {
    // The kept bits come from the pixel and never from the value. They must not overlap a field,
    // since the channels are ORed on top.
    uint32_t r = p & kept;
    for (const Field& f : fields) {
        const int64_t limit = (1 << f.bits) - 1;
        // Signed 64-bit operands let a - b go below zero, where the clamp catches it; in unsigned
        // arithmetic it would wrap to a huge number and clamp to the upper limit instead.
        const int64_t a = (p >> f.shift) & limit, b = (v >> f.shift) & limit;
        r |= uint32_t(std::clamp<int64_t>(add ? a + b : a - b, 0, limit)) << f.shift;
    }
    return r;
}
// Bit 15 belongs to no field here, so with `kept` 0 it comes out clear whatever the pixel held.
constexpr Field k15[] = {{0, 5}, {5, 5}, {10, 5}};
// The middle channel has six bits, so it saturates at 63 while the outer two stop at 31.
constexpr Field k16[] = {{0, 5}, {5, 6}, {11, 5}};
constexpr Field k24[] = {{0, 8}, {8, 8}, {16, 8}};
// The top byte counts as a fourth channel, unlike in k24.
constexpr Field k32Mmx[] = {{0, 8}, {8, 8}, {16, 8}, {24, 8}};

using PixelOp = uint32_t (*)(uint32_t pixel, uint32_t value);
// Ignores the old pixel. The value may have more bits than the pixel, because StorePixel cuts it
// to size.
const PixelOp Store = [](uint32_t, uint32_t v) { return v; };
const PixelOp Xor = [](uint32_t p, uint32_t v) { return p ^ v; };
const PixelOp Add15 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k15, true, 0); };
const PixelOp Add16 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k16, true, 0); };
const PixelOp Add24 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k24, true, 0); };
// The top byte of the pixel passes through unchanged, whereas the Mmx variant saturates it too.
// Pixel 0x80000000 plus value 0x90000000 stays 0x80000000 here and becomes 0xFF000000 there.
const PixelOp Add32 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k24, true, 0xFF000000u); };
const PixelOp Add32Mmx = [](uint32_t p, uint32_t v) { return Saturate(p, v, k32Mmx, true, 0); };
const PixelOp Sub15 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k15, false, 0); };
const PixelOp Sub16 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k16, false, 0); };
const PixelOp Sub24 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k24, false, 0); };
const PixelOp Sub32 = [](uint32_t p, uint32_t v) { return Saturate(p, v, k24, false, 0xFF000000u); };
const PixelOp Sub32Mmx = [](uint32_t p, uint32_t v) { return Saturate(p, v, k32Mmx, false, 0); };

// Offsets 0..15 and these counts cover every head and tail of a vector.
std::vector<uint32_t> Counts() {
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 40; ++n) counts.push_back(n);
    for (uint32_t n : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 1000u}) counts.push_back(n);
    return counts;
}
constexpr uint32_t kBlockSize = 1100;

// Wide: the MMX table as a host with the wide vectors binds it (the plain
// table's fills are the same wide ones); Plain and Mmx: the tables with the
// 128-bit forms in the entries that have wide ones (the fills and the block
// copy).
enum class Form { Plain, Mmx, Wide };

class RasterForms : public MachineTest, public ::testing::WithParamInterface<Form> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        if (GetParam() == Form::Wide && !simd::wide::HostHasWideVectors())
            GTEST_SKIP() << "the host has no wide vectors";
        BindRasterRoutines(Mmx() ? kCpuMmx : 0);
        if (GetParam() == Form::Plain) {
            RasterRoutines.FillSpan8 = RasterRoutines.RunFillSpan8 = FillSpan8;
            RasterRoutines.FillSpan16 = RasterRoutines.RunFillSpan16 = FillSpan16;
            RasterRoutines.FillSpan32 = RasterRoutines.RunFillSpan32 = FillSpan32;
        }
        if (GetParam() == Form::Mmx) {
            RasterRoutines.CopyRect = CopyRectMmx;
            RasterRoutines.FillSpan16 = RasterRoutines.RunFillSpan16 = FillSpan16Mmx;
            RasterRoutines.FillSpan32 = RasterRoutines.RunFillSpan32 = FillSpan32Mmx;
        }
    }
    bool Mmx() const { return GetParam() != Form::Plain; }
    std::mt19937 random_{1234};
};

// --- Spans -----------------------------------------------------------------

struct SpanCase {
    const char* name;
    // A function rather than a stored pointer: this array is set up before any SetUp has bound the
    // table, so the entry must be looked up at the time of the call.
    SpanRoutine (*routine)();
    uint32_t bpp;
    PixelOp plain;
    PixelOp mmx;  // where the MMX form's result differs
};

// Entries read from RasterRoutines change with the form under test. Those naming a function
// directly run the same code in all three, so they have no MMX operation.
const SpanCase kSpanCases[] = {
    {"FillSpan8", [] { return RasterRoutines.FillSpan8; }, 1, Store, nullptr},
    {"FillSpan16", [] { return RasterRoutines.FillSpan16; }, 2, Store, nullptr},
    {"FillSpan24", [] { return RasterRoutines.FillSpan24; }, 3, Store, nullptr},
    {"FillSpan32", [] { return RasterRoutines.FillSpan32; }, 4, Store, nullptr},
    {"RunFillSpan8", [] { return RasterRoutines.RunFillSpan8; }, 1, Store, nullptr},
    {"RunFillSpan16", [] { return RasterRoutines.RunFillSpan16; }, 2, Store, nullptr},
    {"RunFillSpan24", [] { return RasterRoutines.RunFillSpan24; }, 3, Store, nullptr},
    {"RunFillSpan32", [] { return RasterRoutines.RunFillSpan32; }, 4, Store, nullptr},
    {"XorSpan16", [] { return RasterRoutines.XorSpan16; }, 2, Xor, nullptr},
    {"XorSpan32", [] { return RasterRoutines.XorSpan32; }, 4, Xor, nullptr},
    {"AddSpan32", [] { return RasterRoutines.AddSpan32; }, 4, Add32, Add32Mmx},
    {"SubSpan32", [] { return RasterRoutines.SubSpan32; }, 4, Sub32, Sub32Mmx},
    {"XorSpan24", [] { return SpanRoutine(XorSpan24); }, 3, Xor, nullptr},
    {"AddSpan15", [] { return SpanRoutine(AddSpan15); }, 2, Add15, nullptr},
    {"AddSpan16", [] { return SpanRoutine(AddSpan16); }, 2, Add16, nullptr},
    {"AddSpan24", [] { return SpanRoutine(AddSpan24); }, 3, Add24, nullptr},
    {"SubSpan15", [] { return SpanRoutine(SubSpan15); }, 2, Sub15, nullptr},
    {"SubSpan16", [] { return SpanRoutine(SubSpan16); }, 2, Sub16, nullptr},
    {"SubSpan24", [] { return SpanRoutine(SubSpan24); }, 3, Sub24, nullptr},
};

// The block and `expected` start with the same random bytes. The routine changes one, the
// reference loop the other, and then the two must agree in full.
TEST_P(RasterForms, SpansMatchReference) {
    Block block(kBlockSize);
    for (const SpanCase& c : kSpanCases) {
        // A null mmx means that both forms give the same bytes.
        const PixelOp op = Mmx() && c.mmx ? c.mmx : c.plain;
        for (uint32_t offset = 0; offset < 32; ++offset)
            for (uint32_t count : Counts()) {
                std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
                // All 32 bits are random even for narrow pixels, so a routine that lets the
                // surplus high bits into the result is caught.
                const uint32_t value = random_();
                block.Set(expected);
                c.routine()(block.At(offset), count, value);
                // The count is in bytes, and a remainder shorter than a pixel is left alone. With
                // bpp 3 and count 8 the loop handles i = 0 and 3, and bytes 6 and 7 keep their old
                // contents. Count 0 changes nothing.
                for (uint32_t i = 0; i + c.bpp <= count; i += c.bpp) {
                    uint8_t* p = &expected[offset + i];
                    StorePixel(p, c.bpp, op(LoadPixel(p, c.bpp), value));
                }
                // Compares the whole block and not just the run, so stray writes before or after
                // it fail too.
                ASSERT_EQ(block.Bytes(), expected)
                    << c.name << " offset " << offset << " count " << count << " value " << value;
            }
    }
}

struct PatternCase {
    const char* name;
    PatternSpanRoutine (*routine)();
    uint32_t bpp;
    // The operation for the plain form, and for the MMX form too when mmxOp is null.
    PixelOp op;
    PixelOp mmxOp;
    bool pairwiseInMmx;  // the MMX form's pattern lies one column further right
};

// Only the first three come from the table and have an MMX form with the shifted column. For the
// others the flag is false, so they are held to the plain column order in every form.
const PatternCase kPatternCases[] = {
    {"PatternAddSpan32", [] { return RasterRoutines.PatternAddSpan32; }, 4, Add32, Add32Mmx, true},
    {"PatternSubSpan32", [] { return RasterRoutines.PatternSubSpan32; }, 4, Sub32, Sub32Mmx, true},
    {"PatternXorSpan32", [] { return RasterRoutines.PatternXorSpan32; }, 4, Xor, nullptr, true},
    {"PatternFillSpan16", [] { return PatternSpanRoutine(PatternFillSpan16); }, 2, Store, nullptr, false},
    {"PatternFillSpan24", [] { return PatternSpanRoutine(PatternFillSpan24); }, 3, Store, nullptr, false},
    {"PatternFillSpan32", [] { return PatternSpanRoutine(PatternFillSpan32); }, 4, Store, nullptr, false},
    {"PatternXorSpan16", [] { return PatternSpanRoutine(PatternXorSpan16); }, 2, Xor, nullptr, false},
    {"PatternXorSpan24", [] { return PatternSpanRoutine(PatternXorSpan24); }, 3, Xor, nullptr, false},
    {"PatternAddSpan15", [] { return PatternSpanRoutine(PatternAddSpan15); }, 2, Add15, nullptr, false},
    {"PatternAddSpan16", [] { return PatternSpanRoutine(PatternAddSpan16); }, 2, Add16, nullptr, false},
    {"PatternAddSpan24", [] { return PatternSpanRoutine(PatternAddSpan24); }, 3, Add24, nullptr, false},
    {"PatternSubSpan15", [] { return PatternSpanRoutine(PatternSubSpan15); }, 2, Sub15, nullptr, false},
    {"PatternSubSpan16", [] { return PatternSpanRoutine(PatternSubSpan16); }, 2, Sub16, nullptr, false},
    {"PatternSubSpan24", [] { return PatternSpanRoutine(PatternSubSpan24); }, 3, Sub24, nullptr, false},
};

TEST_P(RasterForms, PatternSpansMatchReference) {
    Block block(kBlockSize);
    for (const PatternCase& c : kPatternCases) {
        // Both the shifted column and the alternative operation depend on this: the form must be
        // an MMX one and the routine must have such a form.
        const bool mmx = Mmx() && c.pairwiseInMmx;
        const PixelOp op = mmx && c.mmxOp ? c.mmxOp : c.op;
        for (uint32_t offset = 0; offset < 32; ++offset)
            for (uint32_t count : Counts()) {
                std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
                const uint32_t value = random_();
                // Random over all 16 bits although only phase mod 8 and the low byte of row
                // matter, which checks that the routines disregard the rest.
                const uint16_t phase = uint16_t(random_()), row = uint16_t(random_());
                block.Set(expected);
                c.routine()(block.At(offset), count, value, phase, row);
                // The pixel at column k tests bit (8 - k mod 8) mod 8 of the
                // row's low byte, (9 - k mod 8) mod 8 with the pairwise order.
                for (uint32_t i = 0, k = phase; i + c.bpp <= count; i += c.bpp, ++k) {
                    // With row 0x01 only bit 0 is set. The plain order reaches it at k mod 8 = 0,
                    // where (8 - 0) mod 8 = 0; the pairwise order at k mod 8 = 1, where (9 - 1)
                    // mod 8 = 0. The 8 added first keeps the unsigned difference from going below
                    // 1. A skipped pixel still advances both i and k.
                    if (!(row >> ((8 + mmx - k % 8) % 8) & 1)) continue;
                    uint8_t* p = &expected[offset + i];
                    StorePixel(p, c.bpp, op(LoadPixel(p, c.bpp), value));
                }
                ASSERT_EQ(block.Bytes(), expected) << c.name << " offset " << offset << " count "
                                                   << count << " phase " << phase << " row " << row;
            }
    }
}

// --- Rows ------------------------------------------------------------------

using ByteOp = uint8_t (*)(uint8_t destination, uint8_t source);
// The operation works on single bytes and takes the destination first, while the routine itself
// takes source, destination and count in that order.
struct RowCase {
    const char* name;
    RowRoutine (*routine)();
    ByteOp op;
};
// The four copying entries share one operation, so this table cannot tell them apart; it only
// checks that each one copies.
const RowCase kRowCases[] = {
    {"CopyRow", [] { return RasterRoutines.CopyRow; }, [](uint8_t, uint8_t s) { return s; }},
    {"CopyRowSourceAligned", [] { return RasterRoutines.CopyRowSourceAligned; },
     [](uint8_t, uint8_t s) { return s; }},
    {"MoveBytes", [] { return RasterRoutines.MoveBytes; }, [](uint8_t, uint8_t s) { return s; }},
    {"MoveBytes2", [] { return RasterRoutines.MoveBytes2; }, [](uint8_t, uint8_t s) { return s; }},
    {"XorRow", [] { return RasterRoutines.XorRow; }, [](uint8_t d, uint8_t s) { return uint8_t(d ^ s); }},
    {"AndRow", [] { return RasterRoutines.AndRow; }, [](uint8_t d, uint8_t s) { return uint8_t(d & s); }},
    {"OrRow", [] { return RasterRoutines.OrRow; }, [](uint8_t d, uint8_t s) { return uint8_t(d | s); }},
};

// Source and destination offsets vary independently, giving 256 pairs, so the two sides are also
// tried with different alignments relative to each other.
TEST_P(RasterForms, RowsMatchReference) {
    Block source(kBlockSize), destination(kBlockSize);
    for (const RowCase& c : kRowCases)
        for (uint32_t from = 0; from < 16; ++from)
            for (uint32_t to = 0; to < 16; ++to)
                for (uint32_t count : Counts()) {
                    const std::vector<uint8_t> s = RandomBytes(random_, kBlockSize);
                    std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
                    source.Set(s);
                    destination.Set(expected);
                    c.routine()(source.At(from), destination.At(to), count);
                    for (uint32_t i = 0; i < count; ++i)
                        expected[to + i] = c.op(expected[to + i], s[from + i]);
                    ASSERT_EQ(destination.Bytes(), expected)
                        << c.name << " from " << from << " to " << to << " count " << count;
                    // The source has to come through unchanged, including the bytes around the
                    // run.
                    ASSERT_EQ(source.Bytes(), s) << c.name;
                }
}

// Rows that overlap within one block come out as if the whole source had
// been read before the first write, in both directions and both forms.
TEST_P(RasterForms, OverlappingRowsReadTheSourceFirst) {
    Block block(kBlockSize);
    for (const RowCase& c : kRowCases)
        for (int shift : {-33, -17, -5, -1, 1, 5, 17, 33})
            for (uint32_t count : {3u, 40u, 200u}) {
                // The destination starts between 67 and 133, so the sum never goes negative and
                // the longest run ends at 333, well inside the block. With the short count the
                // larger shifts do not overlap at all, which covers the separate case as well.
                const uint32_t from = 100, to = uint32_t(100 + shift);
                std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
                block.Set(expected);
                c.routine()(block.At(from), block.At(to), count);
                // This copy is what gives the reference its read-first meaning. Without it, a
                // shift of 1 would feed each byte just written into the next step and smear the
                // first source byte over the whole run.
                const std::vector<uint8_t> s(expected.begin() + from, expected.begin() + from + count);
                for (uint32_t i = 0; i < count; ++i) expected[to + i] = c.op(expected[to + i], s[i]);
                ASSERT_EQ(block.Bytes(), expected) << c.name << " shift " << shift << " count " << count;
            }
}

TEST_P(RasterForms, XorRowTwiceRestoresTheDestination) {
    Block source(256), destination(256);
    source.Set(RandomBytes(random_, 256));
    const std::vector<uint8_t> original = RandomBytes(random_, 256);
    destination.Set(original);
    RasterRoutines.XorRow(source.At(3), destination.At(7), 201);
    // Without this check a routine that does nothing would pass, since the last comparison would
    // hold anyway.
    EXPECT_NE(destination.Bytes(), original);
    RasterRoutines.XorRow(source.At(3), destination.At(7), 201);
    EXPECT_EQ(destination.Bytes(), original);
}

TEST_P(RasterForms, CopyRectStepsBothPitches) {
    struct Case {
        uint32_t rowBytes, sourcePitch, destinationPitch, rows, from, to;
    };
    // The last case climbs upwards: a pitch of -48 wraps in 32 bits.
    const Case cases[] = {
        {13, 20, 24, 5, 1, 3}, {40, 40, 57, 4, 0, 9}, {0, 20, 24, 6, 0, 0},
        {7, 9, 9, 0, 0, 0},    {33, uint32_t(-48), 50, 4, 500, 2},
        {48, 48, 48, 7, 5, 2}, {300, 300, 300, 2, 1, 400},  // rows without gaps: one run
        // Rows of the wide form's sizes: up to 64, 128 and 256 bytes, and past.
        {64, 70, 66, 3, 1, 2}, {100, 110, 120, 3, 2, 5}, {128, 131, 140, 2, 3, 0},
        {200, 210, 205, 3, 1, 7}, {256, 260, 270, 2, 0, 3}, {257, 260, 270, 2, 0, 3},
    };
    Block source(kBlockSize), destination(kBlockSize);
    for (const Case& c : cases) {
        const std::vector<uint8_t> s = RandomBytes(random_, kBlockSize);
        std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
        source.Set(s);
        destination.Set(expected);
        RasterRoutines.CopyRect(source.At(c.from), destination.At(c.to), c.rowBytes,
                                c.sourcePitch, c.destinationPitch, c.rows);
        for (uint32_t y = 0; y < c.rows; ++y)
            std::memcpy(&expected[c.to + y * c.destinationPitch], &s[c.from + y * c.sourcePitch],
                        c.rowBytes);
        EXPECT_EQ(destination.Bytes(), expected) << "row bytes " << c.rowBytes << " rows " << c.rows;
    }
}

// Rows without gaps inside one block that overlap: the copy goes row by row,
// as it always did, not as one move of the whole run.
TEST_P(RasterForms, CopyRectOverlappingRowsWithoutGapsGoesRowByRow) {
    // At shift 40 each row lands on the source of the next, so row by row all five end up as
    // copies of the first; a single move would shift them intact. At -40 both ways agree. At 3
    // only the first three bytes of each following row are overwritten before they are read.
    for (int32_t shift : {40, -40, 3}) {
        SCOPED_TRACE(shift);
        Block block(kBlockSize);
        std::vector<uint8_t> expected = RandomBytes(random_, kBlockSize);
        block.Set(expected);
        const uint32_t from = 200, to = uint32_t(200 + shift);
        RasterRoutines.CopyRect(block.At(from), block.At(to), 40, 40, 40, 5);
        // memmove, because at shift 3 a row also overlaps itself; the loop order supplies the
        // row-by-row effect.
        for (uint32_t y = 0; y < 5; ++y)
            std::memmove(&expected[to + y * 40], &expected[from + y * 40], 40);
        EXPECT_EQ(block.Bytes(), expected);
    }
}

// --- Exact runs ------------------------------------------------------------

// Each routine touches exactly its whole pixels: a run that ends at the
// block's last byte is fine, a remainder past it is ignored, one more pixel
// is a machine fault, and count 0 touches nothing even past the end.  Runs
// of each length class of the fills (one pixel, under 8, 16 and 32 bytes,
// a few vectors, the whole block).
TEST_P(RasterForms, RunsResolveExactlyTheirBytes) {
    Block block(64);
    for (const SpanCase& c : kSpanCases)
        for (uint32_t run : {1u, 7u, 15u, 31u, 40u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + " run " + std::to_string(run));
            const uint32_t whole = std::max(run / c.bpp, 1u) * c.bpp;
            EXPECT_FALSE(Faults([&] { c.routine()(block.At(64 - whole), whole + c.bpp - 1, 0); }));
            EXPECT_TRUE(Faults([&] { c.routine()(block.At(64 - whole), whole + c.bpp, 0); }));
            EXPECT_FALSE(Faults([&] { c.routine()(block.At(64), 0, 0); }));
            EXPECT_FALSE(Faults([&] { c.routine()(block.At(80), c.bpp - 1, 0); }));
        }
    // Every pixel marked, so each one of the run is written.
    for (const PatternCase& c : kPatternCases) {
        SCOPED_TRACE(c.name);
        const uint32_t whole = 64 / c.bpp * c.bpp;
        EXPECT_FALSE(Faults([&] { c.routine()(block.At(64 - whole), whole + c.bpp - 1, 0, 0, 0xFF); }));
        EXPECT_TRUE(Faults([&] { c.routine()(block.At(64 - whole), whole + c.bpp, 0, 0, 0xFF); }));
        EXPECT_FALSE(Faults([&] { c.routine()(block.At(64), 0, 0, 0, 0xFF); }));
    }
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Faults([&] { c.routine()(block.At(0), block.At(40), 24); }));
        EXPECT_TRUE(Faults([&] { c.routine()(block.At(0), block.At(40), 25); }));
        EXPECT_TRUE(Faults([&] { c.routine()(block.At(41), block.At(0), 24); }));
        EXPECT_FALSE(Faults([&] { c.routine()(block.At(64), block.At(64), 0); }));
    }
    // The last of three rows ends at the block's end, or one byte past it
    // on either side.
    EXPECT_FALSE(Faults([&] { RasterRoutines.CopyRect(block.At(4), block.At(0), 20, 20, 22, 3); }));
    EXPECT_TRUE(Faults([&] { RasterRoutines.CopyRect(block.At(5), block.At(0), 20, 20, 22, 3); }));
    EXPECT_TRUE(Faults([&] { RasterRoutines.CopyRect(block.At(0), block.At(1), 20, 20, 22, 3); }));
    // Random spans count elements: 32 words fill the block, 33 leave it.
    EXPECT_FALSE(Faults([&] { RandomSpan16(block.At(0), 32, 100); }));
    EXPECT_TRUE(Faults([&] { RandomSpan16(block.At(0), 33, 100); }));
    EXPECT_TRUE(Faults([&] { RandomSpan8(block.At(1), 64, 100); }));
}

// The fills take a different path for each length class (under 8 and under
// 16 bytes, stores from both ends up to 64, 128 or 256 bytes, longer rows);
// each checks the limit for exactly the row's whole pixels, at the end of
// blocks whose sizes fall in every class.
TEST_P(RasterForms, FillsOfEveryLengthResolveExactlyTheirBytes) {
    for (uint32_t size : {6u, 12u, 24u, 48u, 100u, 200u, 400u, 1200u})
        for (const SpanCase& c : kSpanCases) {
            if (c.plain != Store) continue;
            SCOPED_TRACE(std::string(c.name) + " block of " + std::to_string(size));
            Block block(size);
            const uint32_t whole = size / c.bpp * c.bpp;
            EXPECT_FALSE(Faults([&] { c.routine()(block.At(size - whole), whole + c.bpp - 1, 0); }));
            EXPECT_TRUE(Faults([&] { c.routine()(block.At(size - whole), whole + c.bpp, 0); }));
            EXPECT_TRUE(Faults([&] { c.routine()(block.At(size - whole + c.bpp), whole, 0); }));
        }
}

INSTANTIATE_TEST_SUITE_P(, RasterForms, ::testing::Values(Form::Plain, Form::Mmx, Form::Wide),
                         [](const auto& info) {
                             // googletest appends this to each test's name, so it has to be unique
                             // per form and free of punctuation.
                             return info.param == Form::Plain ? "Plain" : info.param == Form::Mmx ? "Mmx" : "Wide";
                         });

// --- Fixed examples --------------------------------------------------------

class Spans : public MachineTest {};

TEST_F(Spans, FixedExamples) {
    Block block(64);
    // Fills the block with a marker byte that none of the values written below contain, so an
    // untouched byte can be recognised.
    auto fresh = [&] { block.Set(std::vector<uint8_t>(64, 0xEE)); };

    fresh();
    // Twelve bytes are four pixels, stored lowest byte first; byte 12 must keep its marker.
    FillSpan24(block.At(0), 12, 0x112233);
    const uint8_t triple[] = {0x33, 0x22, 0x11};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(block.Host()[i], triple[i % 3]);
    EXPECT_EQ(block.Host()[12], 0xEE);

    for (SpanRoutine fill : {SpanRoutine(FillSpan16), SpanRoutine(FillSpan16Mmx)}) {
        fresh();
        // Seven bytes from offset 1 hold three 16-bit pixels, in bytes 1 to 6.
        fill(block.At(1), 7, 0xABCD);
        EXPECT_EQ(block.Host()[0], 0xEE);
        for (int i = 1; i < 7; i += 2) EXPECT_EQ(block.Host()[i] | block.Host()[i + 1] << 8, 0xABCD);
        EXPECT_EQ(block.Host()[7], 0xEE);  // the seventh byte stays
    }

    for (uint32_t i = 0; i < 64; ++i) block.Host()[i] = uint8_t(i * 37);
    // Every channel of the value is at its maximum, so any pixel saturates to 0xFFFF. The 62 bytes
    // cover 1 to 62 and leave both end bytes as they were.
    AddSpan16(block.At(1), 62, 0xFFFF);
    for (int i = 1; i < 63; ++i) EXPECT_EQ(block.Host()[i], 0xFF);
    // Subtracting the maximum takes every channel to zero, and the 15-bit form clears bit 15 too,
    // so even 0xFFFF becomes 0.
    SubSpan15(block.At(0), 64, 0x7FFF);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block.Host()[i], 0);
}

// Runs of a megabyte and more take the string store: every form over such a
// run at each start phase and with each length left over past its last
// 8-byte word, against the pattern byte for byte, the bytes around it kept.
TEST_F(Spans, MegabyteFillsKeepThePatternToTheLastByte) {
    constexpr uint32_t kRun = 1u << 20, kSize = kRun + 64;
    Selector selector = 0;
    AllocBlock(selector, kSize);
    ASSERT_NE(selector, 0);
    uint8_t* host = machine::Resolve(selector, 0, kSize);
    const std::vector<uint8_t> before(kSize, 0xEE);
    struct Form {
        const char* name;
        SpanRoutine fill;
        uint32_t bpp;
    };
    std::vector<Form> forms = {{"FillSpan8", FillSpan8, 1},         {"FillSpan16", FillSpan16, 2},
                               {"FillSpan16Mmx", FillSpan16Mmx, 2}, {"FillSpan32", FillSpan32, 4},
                               {"FillSpan32Mmx", FillSpan32Mmx, 4}};
    if (simd::wide::HostHasWideVectors()) {
        forms.push_back({"FillSpan8Wide", FillSpan8Wide, 1});
        forms.push_back({"FillSpan16Wide", FillSpan16Wide, 2});
        forms.push_back({"FillSpan32Wide", FillSpan32Wide, 4});
    }
    const uint32_t value = 0x9ABCDEF1;
    for (const Form& f : forms)
        for (uint32_t offset : {0u, 1u, 2u, 3u, 8u})
            for (uint32_t extra : {0u, 1u, 2u, 4u, 6u, 7u, 12u}) {
                std::memcpy(host, before.data(), kSize);
                const uint32_t count = kRun + extra;
                f.fill({offset, selector}, count, value);
                std::vector<uint8_t> expected = before;
                const uint32_t bytes = count / f.bpp * f.bpp;
                for (uint32_t i = 0; i < bytes; ++i) expected[offset + i] = uint8_t(value >> (8 * (i % f.bpp)));
                ASSERT_TRUE(std::memcmp(host, expected.data(), kSize) == 0)
                    << f.name << " offset " << offset << " extra " << extra;
            }
    FreeBlock(selector);
}

// Every 15- and 16-bit pixel against values that sit at each channel's
// edges: a carry or borrow leaking into the next channel shows at once.
TEST_F(Spans, HighColourAddAndSubtractOverEveryPixel) {
    Selector selector = 0;
    // One 2-byte pixel for each of the 65536 possible values.
    AllocBlock(selector, 65536 * 2);
    ASSERT_NE(selector, 0);
    uint8_t* host = machine::Resolve(selector, 0, 65536 * 2);
    struct Case {
        const char* name;
        SpanRoutine span;
        PixelOp op;
    };
    const Case cases[] = {{"AddSpan15", AddSpan15, Add15}, {"SubSpan15", SubSpan15, Sub15},
                          {"AddSpan16", AddSpan16, Add16}, {"SubSpan16", SubSpan16, Sub16}};
    for (const Case& c : cases)
        for (uint32_t value : {0x0000u, 0x0001u, 0x001Fu, 0x0020u, 0x03E0u, 0x07E0u, 0x0400u, 0x0800u,
                               0x7C00u, 0xF800u, 0x7FFFu, 0xFFFFu, 0x1234u, 0x8421u}) {
            // The span works in place, so the block is refilled for each value. Pixel p holds the
            // number p, which lets the check below use the index as the original pixel.
            for (uint32_t p = 0; p < 65536; ++p) StorePixel(host + 2 * p, 2, p);
            c.span({0, selector}, 65536 * 2, value);
            // For example, Add15 of 0x0020 to 0x03E0 must stay 0x03E0, since the middle channel is
            // already at 31; a plain addition would carry into the next channel and give 0x0400.
            for (uint32_t p = 0; p < 65536; ++p)
                ASSERT_EQ(LoadPixel(host + 2 * p, 2), c.op(p, value))
                    << c.name << " pixel " << std::hex << p << " value " << value;
        }
    FreeBlock(selector);
}

// Which of 16 pixels a pattern span with row 0x01 marks.
std::vector<int> Marked(PatternSpanRoutine span, uint16_t phase) {
    Block block(64);
    // Starting from zero, a pixel counts as marked once it is nonzero. That works for fill, xor
    // and add, but a saturating subtract would leave zero everywhere.
    block.Set(std::vector<uint8_t>(64, 0));
    // The count is in bytes: 64 of them are the 16 pixels examined below.
    span(block.At(0), 64, 0x01020304, phase, 0x01);
    std::vector<int> marked;
    for (int i = 0; i < 16; ++i)
        if (LoadPixel(block.Host() + 4 * i, 4) != 0) marked.push_back(i);
    return marked;
}

TEST_F(Spans, PatternColumns) {
    EXPECT_EQ(Marked(PatternFillSpan32, 0), (std::vector<int>{0, 8}));
    // Phase 1 moves the pattern one pixel to the left: column k = phase + i reaches a multiple of
    // 8 at i = 7 and 15.
    EXPECT_EQ(Marked(PatternFillSpan32, 1), (std::vector<int>{7, 15}));
    EXPECT_EQ(Marked(PatternXorSpan32, 0), (std::vector<int>{0, 8}));
    EXPECT_EQ(Marked(PatternXorSpan32Mmx, 0), (std::vector<int>{1, 9}));
    EXPECT_EQ(Marked(PatternAddSpan32Mmx, 0), (std::vector<int>{1, 9}));
    // The pairwise order marks k mod 8 = 1, and phase 1 starts there, so the marks move back to 0
    // and 8.
    EXPECT_EQ(Marked(PatternAddSpan32Mmx, 1), (std::vector<int>{0, 8}));
}

// The table's 23 entries by position, as the rest of the library indexes
// them: which routine each holds with and without the MMX bit.  Forms that
// give the same bytes (the two copies, the two fill entries) would pass the
// reference tests in each other's slot; only this catches them swapped.
TEST_F(Spans, BindingFillsEveryEntryInTableOrder) {
    using Entry = std::pair<const void*, const void*>;  // plain, MMX
    auto both = [](auto plain, auto mmx) {
        return Entry{reinterpret_cast<const void*>(plain), reinterpret_cast<const void*>(mmx)};
    };
    // A host with the wide vectors gets the wide fills in both tables and
    // the wide block copy in the MMX one.
    const bool wide = simd::wide::HostHasWideVectors();
    const SpanRoutine fill8 = wide ? FillSpan8Wide : FillSpan8;
    const SpanRoutine fill16 = wide ? FillSpan16Wide : FillSpan16Mmx;
    const SpanRoutine fill32 = wide ? FillSpan32Wide : FillSpan32Mmx;
    const SpanRoutine plainFill16 = wide ? FillSpan16Wide : FillSpan16;
    const SpanRoutine plainFill32 = wide ? FillSpan32Wide : FillSpan32;
    const RectRoutine copyRect = wide ? CopyRectMmxWide : CopyRectMmx;
    const Entry expected[23] = {
        both(CopyRow, CopyRowMmx),
        both(CopyRowSourceAligned, CopyRowSourceAlignedMmx),
        both(CopyRect, copyRect),
        both(XorRow, XorRowMmx),
        both(AndRow, AndRowMmx),
        both(OrRow, OrRowMmx),
        both(MoveBytes, MoveBytes),
        both(MoveBytes, MoveBytes),
        both(AddSpan32, AddSpan32Mmx),
        both(SubSpan32, SubSpan32Mmx),
        both(XorSpan16, XorSpan16Mmx),
        both(XorSpan32, XorSpan32Mmx),
        both(PatternAddSpan32, PatternAddSpan32Mmx),
        both(PatternSubSpan32, PatternSubSpan32Mmx),
        both(PatternXorSpan32, PatternXorSpan32Mmx),
        both(fill8, fill8),
        both(plainFill16, fill16),
        both(FillSpan24, FillSpan24),
        both(plainFill32, fill32),
        both(fill8, fill8),
        both(plainFill16, fill16),
        both(FillSpan24, FillSpan24),
        both(plainFill32, fill32),
    };
    auto entries = [] {
        std::array<const void*, 23> table;
        static_assert(sizeof table == sizeof RasterRoutines);
        std::memcpy(table.data(), &RasterRoutines, sizeof table);
        return table;
    };
    // 3DNow! without the MMX bit binds the plain forms.
    for (uint32_t features : {kCpuMmx, kCpuMmx | kCpu3DNow, 0u, kCpu3DNow}) {
        BindRasterRoutines(features);
        const bool mmx = features & kCpuMmx;
        const auto table = entries();
        for (int i = 0; i < 23; ++i)
            EXPECT_EQ(table[i], mmx ? expected[i].second : expected[i].first)
                << "entry " << i + 1 << " features " << features;
    }
}

// --- Random spans ----------------------------------------------------------

TEST_F(Spans, RandomSpansFollowTheRuntimeSeed) {
    Block block(256);
    for (uint32_t limit : {1u, 7u, 256u, 1000u, 65536u, 100000u}) {
        SCOPED_TRACE(limit);
        // RandomSeed gives access to the shared seed itself, so assigning here sets the start of
        // the sequence the spans will draw from. The local copy then follows it step by step.
        machine::RandomSeed() = 0x12345678u ^ limit;
        uint32_t seed = machine::RandomSeed();
        RandomSpan16(block.At(2), 100, limit);
        for (int i = 0; i < 100; ++i) {
            // One step of the generator per element, wrapping modulo 2^32.
            seed = seed * 134775813u + 1u;
            // Scales the upper half of the seed to the limit. An upper half of 32768 with limit 7
            // gives 229376 >> 16 = 3, and the highest, 65535, gives 6. The product needs 64 bits
            // because 65535 * 100000 exceeds 32.
            const uint16_t expected = uint16_t((uint64_t(seed >> 16) * limit) >> 16);
            EXPECT_EQ(LoadPixel(block.Host() + 2 + 2 * i, 2), expected);
            // Above 65536 the scaled number can outgrow 16 bits and is cut off, so being below the
            // limit says nothing about the scaling any more.
            if (limit <= 65536) {
                EXPECT_LT(expected, limit);
            }
        }
        // The seed must have advanced by exactly one step per element, with nothing drawn ahead or
        // left over.
        EXPECT_EQ(machine::RandomSeed(), seed);
        // The 8-bit form continues the same sequence.
        RandomSpan8(block.At(0), 3, limit);
        for (int i = 0; i < 3; ++i) {
            seed = seed * 134775813u + 1u;
            // Only the low byte of the scaled number is stored, so limits above 256 wrap.
            EXPECT_EQ(block.Host()[i], uint8_t((uint64_t(seed >> 16) * limit) >> 16));
        }
        EXPECT_EQ(machine::RandomSeed(), seed);
    }
    const uint32_t before = machine::RandomSeed();
    // A count of zero at the block's end touches no memory and draws no number, so the seed stays
    // where it was.
    EXPECT_FALSE(Faults([&] { RandomSpan16(block.At(256), 0, 5); }));
    EXPECT_EQ(machine::RandomSeed(), before);
}

}  // namespace
}  // namespace orbex
