// Row converters against a reference written from the encodings, in both
// forms of the narrowing the pixel unit's listener binds.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/cpu_features.h"
#include "draw/raster_routines.h"
#include "draw/spans.h"
#include "pixel/block_converter.h"
#include "pixel/row_converter.h"
#include "pixel/simd_wide.h"
#include "core/graphics_core.h"
#include "support/library_fixture.h"
#include "support/machine_fixture.h"
#include "test_pixel_support.h"

namespace orbex {
namespace {

using testing::Block;
using testing::Faults;
using testing::MachineTest;
using testing::RandomBytes;

int BytesPerPixel(int depth) { return depth == 15 ? 2 : depth / 8; }

uint32_t Load(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// --- Reference --------------------------------------------------------------

struct Rgb {
    uint32_t red, green, blue;  // 8 bits each
};

Rgb Decode(int depth, uint32_t p) {
    switch (depth) {
        case 15: return {(p >> 10 & 31) << 3, (p >> 5 & 31) << 3, (p & 31) << 3};
        case 16: return {(p >> 11 & 31) << 3, (p >> 5 & 63) << 2, (p & 31) << 3};
        default: return {p >> 16 & 255, p >> 8 & 255, p & 255};
    }
}

constexpr int kThreshold[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};

// Narrows one 8-bit channel to `bits`, rounding up by the dither rule when
// a threshold is given.
uint32_t NarrowChannel(uint32_t v, int bits, int threshold) {
    uint32_t r = v >> (8 - bits);
    if (threshold >= 0) {
        const bool up = bits == 5 ? int(v % 8) > threshold : int(2 * (v % 4)) > threshold;
        if (up) r = std::min(r + 1, (1u << bits) - 1);
    }
    return r;
}

// Writes one destination pixel; `dest` holds its previous bytes.
void Encode(int depth, Rgb c, int threshold, bool clearFourth, uint8_t* dest) {
    uint32_t v;
    switch (depth) {
        case 15:
            v = NarrowChannel(c.red, 5, threshold) << 10 | NarrowChannel(c.green, 5, threshold) << 5 |
                NarrowChannel(c.blue, 5, threshold);
            break;
        case 16:
            v = NarrowChannel(c.red, 5, threshold) << 11 | NarrowChannel(c.green, 6, threshold) << 5 |
                NarrowChannel(c.blue, 5, threshold);
            break;
        default:
            v = c.red << 16 | c.green << 8 | c.blue;
    }
    const int bytes = depth == 32 && !clearFourth ? 3 : BytesPerPixel(depth);
    for (int i = 0; i < bytes; ++i) dest[i] = uint8_t(v >> (8 * i));
}

// The reference row conversion between two of 15, 16, 24, 32 bits.
void ReferenceRow(int from, int to, uint32_t flags, const uint8_t* s, uint8_t* d, uint32_t count,
                  int32_t dx, int32_t dy) {
    const bool swap = flags & ConvertSwapRedBlue;
    if (from == to && !(swap && from >= 24)) return void(std::memcpy(d, s, count));  // CopyRow
    if (from == to) {  // bytes 0 and 2 exchanged, a fourth byte copied
        const int b = BytesPerPixel(from);
        for (uint32_t i = 0; i + b <= count; i += b) {
            std::memcpy(d + i, s + i, b);
            std::swap(d[i], d[i + 2]);
        }
        return;
    }
    const bool dither = (flags & ConvertDither) && (from >= 24 && to <= 16);
    // The exchanging 15/16 -> 32 writes the whole pixel, fourth byte 0.
    const bool clearFourth = swap && to == 32 && from <= 16;
    const int sb = BytesPerPixel(from), db = BytesPerPixel(to);
    for (uint32_t i = 0; i < count / sb; ++i) {
        Rgb c = Decode(from, Load(s + i * sb, sb));
        if (swap) std::swap(c.red, c.blue);
        const int threshold = dither ? kThreshold[dy & 3][(dx + int(i)) & 3] : -1;
        Encode(to, c, threshold, clearFourth, d + i * db);
    }
}

class Convert : public MachineTest {};

constexpr uint32_t kFlagSets[] = {0, ConvertSwapRedBlue, ConvertDither,
                                  ConvertSwapRedBlue | ConvertDither};

// --- Every 15- and 16-bit value --------------------------------------------

TEST_F(Convert, EveryHighColourValueThroughEveryConverter) {
    constexpr uint32_t kChunk = 16384;  // pixels per call; 32-bit results fill one 64 KiB block
    Block source(kChunk * 2), destination(kChunk * 4);
    std::mt19937 random(3);
    for (int from : {15, 16})
        for (int to : {15, 16, 24, 32})
            for (uint32_t flags : kFlagSets) {
                if (from == to) continue;
                const RowConverter convert = SelectRowConverter(from, to, flags);
                ASSERT_NE(convert, nullptr);
                for (uint32_t first = 0; first < 65536; first += kChunk) {
                    for (uint32_t i = 0; i < kChunk; ++i) {
                        source.Host()[2 * i] = uint8_t(first + i);
                        source.Host()[2 * i + 1] = uint8_t((first + i) >> 8);
                    }
                    std::vector<uint8_t> expected = RandomBytes(random, kChunk * 4);
                    destination.Set(expected);
                    convert(source.At(0), destination.At(0), kChunk * 2);
                    ReferenceRow(from, to, flags, source.Host(), expected.data(), kChunk * 2, 0, 0);
                    ASSERT_EQ(destination.Bytes(), expected)
                        << from << " -> " << to << " flags " << flags << " from value " << first;
                }
            }
}

TEST_F(Convert, FixedExamples) {
    struct Case {
        int from, to;
        uint32_t flags;
        std::vector<uint8_t> source, expected;
        int32_t dx = 0, dy = 0;
    };
    const Case cases[] = {
        {15, 16, 0, {0xFF, 0x7F}, {0xDF, 0xFF}},
        {16, 15, 0, {0xFF, 0xFF}, {0xFF, 0x7F}},
        {16, 24, 0, {0xFF, 0xFF}, {0xF8, 0xFC, 0xF8}},
        {16, 24, ConvertSwapRedBlue, {0x00, 0xF8}, {0xF8, 0x00, 0x00}},
        {32, 16, 0, {7, 3, 7, 0}, {0, 0}},
        {32, 16, ConvertDither, {7, 3, 7, 0}, {0x21, 0x08}, 0, 0},
        {32, 16, ConvertDither, {7, 3, 7, 0}, {0, 0}, 2, 1},
        {32, 15, ConvertDither, {255, 255, 255, 9}, {0xFF, 0x7F}, 1, 0},
        {24, 24, ConvertSwapRedBlue, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {32, 32, ConvertSwapRedBlue, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {24, 32, ConvertSwapRedBlue, {1, 2, 3}, {3, 2, 1, 0xEE}},
        {32, 24, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
        // 10 bytes of 24-bit pixels are three whole pixels.
        {24, 32, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE}},
    };
    Block source(64), destination(64);
    for (const Case& c : cases) {
        std::memcpy(source.Host(), c.source.data(), c.source.size());
        std::memset(destination.Host(), 0xEE, 64);
        ditherX = c.dx;
        ditherY = c.dy;
        SelectRowConverter(c.from, c.to, c.flags)(source.At(0), destination.At(0),
                                                  uint32_t(c.source.size()));
        const std::vector<uint8_t> got(destination.Host(), destination.Host() + c.expected.size());
        EXPECT_EQ(got, c.expected) << c.from << " -> " << c.to << " flags " << c.flags;
        EXPECT_EQ(destination.Host()[c.expected.size()], 0xEE);
    }
}

// --- 24- and 32-bit sources, both narrowing forms ---------------------------

enum class Form { Plain, Mmx };

class ConvertForms : public MachineTest, public ::testing::WithParamInterface<Form> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        BindRowConverters(GetParam() == Form::Mmx ? kCpuMmx : 0);
    }
};

TEST_P(ConvertForms, TrueColourSourcesMatchReference) {
    constexpr uint32_t kSize = 1010, kDestinationSize = 1400;  // 1000 bytes of 24 bits widen to 1332
    Block source(kSize), destination(kDestinationSize);
    std::mt19937 random(11);
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 72; ++n) counts.push_back(n);
    counts.insert(counts.end(), {127, 128, 129, 1000});
    for (int from : {24, 32})
        for (int to : {15, 16, 24, 32})
            for (uint32_t flags : kFlagSets) {
                const RowConverter convert = SelectRowConverter(from, to, flags);
                ASSERT_NE(convert, nullptr);
                for (uint32_t offset = 0; offset < 8; ++offset)
                    for (uint32_t count : counts) {
                        const std::vector<uint8_t> s = RandomBytes(random, kSize);
                        std::vector<uint8_t> expected = RandomBytes(random, kDestinationSize);
                        source.Set(s);
                        destination.Set(expected);
                        ditherX = int32_t(random()) >> 8;
                        ditherY = int32_t(random()) >> 8;
                        const uint32_t to0 = (offset * 5) % 16;
                        convert(source.At(offset), destination.At(to0), count);
                        ReferenceRow(from, to, flags, s.data() + offset, expected.data() + to0, count,
                                     ditherX, ditherY);
                        ASSERT_EQ(destination.Bytes(), expected)
                            << from << " -> " << to << " flags " << flags << " offset " << offset
                            << " count " << count << " dither " << ditherX << "," << ditherY;
                        ASSERT_EQ(source.Bytes(), s);
                    }
            }
}

// The listener binds the same forms whatever the feature word: the plain
// ones, or the wide ones where the host has them.
TEST_P(ConvertForms, ListenerBindsOnlyTheUnditheredNarrowing) {
    const bool wide = simd::wide::HostHasWideVectors();
    auto bound = [&](RowConverter plain, RowConverter widened) { return wide ? widened : plain; };
    EXPECT_EQ(SelectRowConverter(32, 16, 0), bound(Narrow32To16, Narrow32To16Wide));
    EXPECT_EQ(SelectRowConverter(32, 16, ConvertSwapRedBlue),
              bound(Narrow32To16Swapped, Narrow32To16SwappedWide));
    EXPECT_EQ(SelectRowConverter(32, 15, 0), bound(Narrow32To15, Narrow32To15Wide));
    EXPECT_EQ(SelectRowConverter(32, 15, 0x0F0 | ConvertSwapRedBlue),
              bound(Narrow32To15Swapped, Narrow32To15SwappedWide));
    EXPECT_EQ(SelectRowConverter(24, 24, ConvertSwapRedBlue | ConvertDither), bound(Exchange24, Exchange24Wide));
    EXPECT_EQ(SelectRowConverter(32, 32, ConvertSwapRedBlue), bound(Exchange32, Exchange32Wide));
    EXPECT_EQ(SelectRowConverter(24, 32, ConvertDither), bound(Widen24To32, Widen24To32Wide));
    EXPECT_EQ(SelectRowConverter(24, 32, ConvertSwapRedBlue), bound(Widen24To32Swapped, Widen24To32SwappedWide));
    EXPECT_EQ(SelectRowConverter(32, 24, 0), bound(Pack32To24, Pack32To24Wide));
    EXPECT_EQ(SelectRowConverter(32, 24, ConvertSwapRedBlue), bound(Pack32To24Swapped, Pack32To24SwappedWide));
    EXPECT_EQ(SelectRowConverter(8, 24, ConvertSwapRedBlue), bound(Palette8To24, Palette8To24Wide));
    EXPECT_EQ(SelectRowConverter(8, 32, ConvertDither), Palette8To32);  // the gathers are slower
    for (RowConverter dithered : {SelectRowConverter(32, 16, ConvertDither),
                                  SelectRowConverter(32, 15, ConvertDither | 1)})
        for (RowConverter form : {Narrow32To15, Narrow32To16, Narrow32To15Swapped,
                                  Narrow32To16Swapped, Narrow32To15Wide, Narrow32To16SwappedWide})
            EXPECT_NE(dithered, form);
}

INSTANTIATE_TEST_SUITE_P(, ConvertForms, ::testing::Values(Form::Plain, Form::Mmx),
                         [](const auto& info) { return info.param == Form::Mmx ? "Mmx" : "Plain"; });

// Every form (the plain one runs the 128-bit vector body; the wide one
// runs where the host has it) over one long row of random pixels at every
// alignment gives the pixels of the scalar rule: each channel's top bits,
// red and blue exchanged when asked.
TEST_F(Convert, NarrowingFormsGiveTheScalarPixels) {
    constexpr uint32_t kPixels = 16000;
    Block source(kPixels * 4 + 4), out(kPixels * 2 + 2);
    std::mt19937 random(5);
    const std::vector<uint8_t> s = RandomBytes(random, kPixels * 4 + 4);
    source.Set(s);
    struct Case {
        RowConverter plain, wide;
        int depth;
        bool swap;
    };
    const Case cases[] = {{Narrow32To15, Narrow32To15Wide, 15, false},
                          {Narrow32To16, Narrow32To16Wide, 16, false},
                          {Narrow32To15Swapped, Narrow32To15SwappedWide, 15, true},
                          {Narrow32To16Swapped, Narrow32To16SwappedWide, 16, true}};
    const bool wide = simd::wide::HostHasWideVectors();
    for (const Case& c : cases)
        for (uint32_t shift : {0u, 1u, 2u, 3u}) {
            std::vector<uint8_t> expected(kPixels * 2 + 2, 0);
            for (uint32_t i = 0; i < kPixels; ++i) {
                const uint8_t* p = &s[shift + 4 * i];
                uint32_t r = p[2], g = p[1], b = p[0];
                if (c.swap) std::swap(r, b);
                const uint16_t v = c.depth == 16
                                       ? uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
                                       : uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                expected[shift % 2 + 2 * i] = uint8_t(v);
                expected[shift % 2 + 2 * i + 1] = uint8_t(v >> 8);
            }
            for (RowConverter form : {c.plain, wide ? c.wide : c.plain}) {
                out.Set(std::vector<uint8_t>(kPixels * 2 + 2, 0));
                form(source.At(shift), out.At(shift % 2), kPixels * 4);
                ASSERT_EQ(out.Bytes(), expected) << "depth " << c.depth << " shift " << shift;
            }
        }
}

// The exchanges run in place too (a row converted where it lies), in every
// form: the wide one's steps store bytes a later step reads, so it leaves
// such rows to the plain run.
TEST_F(Convert, ExchangesInPlaceGiveTheExchangedRow) {
    constexpr uint32_t kBytes = 4000;
    Block row(kBytes + 8);
    std::mt19937 random(23);
    const bool wide = simd::wide::HostHasWideVectors();
    struct Case {
        RowConverter plain, wide;
        uint32_t bytesPerPixel;
    };
    for (const Case& c : {Case{Exchange24, Exchange24Wide, 3}, Case{Exchange32, Exchange32Wide, 4}})
        for (RowConverter form : {c.plain, wide ? c.wide : c.plain})
            for (uint32_t count : {0u, 7u, 27u, 28u, 33u, 95u, 96u, 100u, kBytes}) {
                const std::vector<uint8_t> s = RandomBytes(random, kBytes + 8);
                std::vector<uint8_t> expected = s;
                for (uint32_t i = 0; i + c.bytesPerPixel <= count; i += c.bytesPerPixel)
                    std::swap(expected[3 + i], expected[3 + i + 2]);
                row.Set(s);
                form(row.At(3), row.At(3), count);
                ASSERT_EQ(row.Bytes(), expected) << c.bytesPerPixel << " bytes, count " << count;
            }
}

// --- Palette expansion ------------------------------------------------------

TEST_F(Convert, PaletteExpansionLooksUpEverySlot) {
    std::mt19937 random(17);
    Block palette(1024), source(128), destination(300);
    const std::vector<uint8_t> slots = RandomBytes(random, 1024);
    palette.Set(slots);
    ConversionPalette = palette.At(0);
    for (int bits : {1, 4, 8})
        for (int to : {15, 16, 24, 32})
            for (uint32_t flags : kFlagSets) {
                const RowConverter convert = SelectRowConverter(bits, to, flags);
                if (bits < 8 && to == 24) {
                    EXPECT_EQ(convert, nullptr);
                    continue;
                }
                ASSERT_NE(convert, nullptr);
                const int db = BytesPerPixel(to);
                std::vector<RowConverter> forms = {convert};
                if (bits == 8 && to >= 24 && simd::wide::HostHasWideVectors())
                    forms.push_back(to == 24 ? Palette8To24Wide : Palette8To32Wide);
                for (RowConverter form : forms)
                    for (uint32_t count = 0; count <= 70; ++count) {
                        const std::vector<uint8_t> s = RandomBytes(random, 128);
                        std::vector<uint8_t> expected = RandomBytes(random, 300);
                        source.Set(s);
                        destination.Set(expected);
                        form(source.At(1), destination.At(3), count);
                        for (uint32_t i = 0; i < count; ++i) {
                            const uint32_t bit = i * bits;
                            const uint32_t index = s[1 + bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1);
                            std::memcpy(&expected[3 + i * db], &slots[4 * index], db);
                        }
                        ASSERT_EQ(destination.Bytes(), expected) << bits << " -> " << to << " count " << count;
                        ASSERT_EQ(source.Bytes(), s);
                    }
            }
}

TEST_F(Convert, PaletteExample1BitAndUsedSlotsOnly) {
    // Three slots at the very end of their block: a row that uses only
    // indices 0..2 reads no further.
    Block palette(12), source(4), destination(16);
    const uint16_t values[3] = {0x1111, 0x2222, 0x3333};
    for (int i = 0; i < 3; ++i) std::memcpy(palette.Host() + 4 * i, &values[i], 2);
    ConversionPalette = palette.At(0);
    source.Host()[0] = 0xA0;
    SelectRowConverter(1, 16, 0)(source.At(0), destination.At(0), 3);
    uint16_t got[3];
    std::memcpy(got, destination.Host(), 6);
    EXPECT_EQ(got[0], 0x2222);
    EXPECT_EQ(got[1], 0x1111);
    EXPECT_EQ(got[2], 0x2222);

    source.Host()[0] = 2;
    source.Host()[1] = 1;
    EXPECT_FALSE(Faults([&] { SelectRowConverter(8, 32, 0)(source.At(0), destination.At(0), 2); }));
    source.Host()[1] = 3;
    EXPECT_TRUE(Faults([&] { SelectRowConverter(8, 32, 0)(source.At(0), destination.At(0), 2); }));

    // 256 slots that start one slot into their block have room for
    // indices up to 254; whether all of them fit is decided by the block's
    // limit, to the byte.
    Block full(1024);
    ConversionPalette = full.At(4);
    source.Host()[0] = 254;
    EXPECT_FALSE(Faults([&] { SelectRowConverter(8, 32, 0)(source.At(0), destination.At(0), 1); }));
    source.Host()[0] = 255;
    EXPECT_TRUE(Faults([&] { SelectRowConverter(8, 32, 0)(source.At(0), destination.At(0), 1); }));
    ConversionPalette = full.At(0);
    EXPECT_FALSE(Faults([&] { SelectRowConverter(8, 32, 0)(source.At(0), destination.At(0), 1); }));
}

// --- Selection ----------------------------------------------------------------

// (source, destination) pairs with a converter.
const std::pair<int, int> kPairs[] = {
    {1, 1},   {1, 15},  {1, 16},  {1, 32},  {4, 4},   {4, 15},  {4, 16},  {4, 32},
    {8, 8},   {8, 15},  {8, 16},  {8, 24},  {8, 32},  {15, 15}, {15, 16}, {15, 24},
    {15, 32}, {16, 16}, {16, 15}, {16, 24}, {16, 32}, {24, 15}, {24, 16}, {24, 24},
    {24, 32}, {32, 15}, {32, 16}, {32, 24}, {32, 32},
};

TEST_F(Convert, SelectionTable) {
    const int depths[] = {0, 1, 2, 4, 8, 12, 15, 16, 24, 32, 64};
    for (uint32_t features : {0u, kCpuMmx}) {
        BindRasterRoutines(features);
        for (int from : depths)
            for (int to : depths)
                for (uint32_t flags : kFlagSets) {
                    const RowConverter convert = SelectRowConverter(from, to, flags);
                    const bool listed = std::count(std::begin(kPairs), std::end(kPairs), std::pair{from, to});
                    EXPECT_EQ(convert != nullptr, listed) << from << " -> " << to;
                    const bool exchanges = from >= 24 && (flags & ConvertSwapRedBlue);
                    if (listed && from == to) {
                        EXPECT_EQ(convert == RasterRoutines.CopyRow, !exchanges) << from;
                    }
                }
    }
    // Only the low 16 bits of each depth are read.
    EXPECT_EQ(SelectRowConverter(0x10018, 0x7FFF0010, 0), SelectRowConverter(24, 16, 0));
    EXPECT_EQ(SelectRowConverter(-65536 + 8, 24, 0), SelectRowConverter(8, 24, 0));
}

TEST_F(Convert, DitherTablesFollowTheMatrix) {
    // Cell (row 1, column 2) has threshold 7: no channel rounds up.
    for (int f = 0; f < 8; ++f) EXPECT_EQ(DitherThresholds.channel5[1 * 4 + 2][f], 0);
    // Cell (0, 0) has threshold 0: every nonzero remainder rounds up.
    for (int f = 0; f < 8; ++f) EXPECT_EQ(DitherThresholds.channel5[0][f], f > 0);
    // Cell (0, 3) has threshold 5: green (twice v mod 4) rounds up at v mod 4 = 3 only.
    for (int f = 0; f < 8; ++f) EXPECT_EQ(DitherThresholds.green6[3][f], f % 4 == 3) << f;
    // Every cell: the increment when the dropped bits (v mod 8; for green
    // twice v mod 4) exceed the cell's threshold.
    for (int t = 0; t < 16; ++t)
        for (int f = 0; f < 8; ++f) {
            const int threshold = kThreshold[t / 4][t % 4];
            EXPECT_EQ(DitherThresholds.channel5[t][f], f > threshold) << "cell " << t << " entry " << f;
            EXPECT_EQ(DitherThresholds.green6[t][f], 2 * (f % 4) > threshold) << "cell " << t << " entry " << f;
        }
}

// Every converter, in both narrowing forms, touches exactly its row: a
// source and a destination that end at their blocks' last bytes are fine,
// either one a byte further is a machine fault.
TEST_F(Convert, EveryConverterTouchesExactlyItsRow) {
    constexpr uint32_t kPixels = 21;  // past two vector steps of eight pixels
    auto sourceBytes = [](int depth, uint32_t pixels) {
        return depth < 8 ? (pixels * depth + 7) / 8 : pixels * BytesPerPixel(depth);
    };
    Block palette(1024);
    ConversionPalette = palette.At(0);
    std::mt19937 random(23);
    for (uint32_t features : {0u, kCpuMmx}) {
        BindRowConverters(features);
        for (auto [from, to] : kPairs) {
            if (to < 8) continue;  // the 1- and 4-bit CopyRow counts bytes, not pixels
            const uint32_t count = from <= 8 ? kPixels : kPixels * BytesPerPixel(from);
            Block source(sourceBytes(from, kPixels)), destination(kPixels * BytesPerPixel(to));
            source.Set(RandomBytes(random, sourceBytes(from, kPixels)));
            for (uint32_t flags : kFlagSets) {
                SCOPED_TRACE(::testing::Message() << from << " -> " << to << " flags " << flags
                                                  << " features " << features);
                const RowConverter convert = SelectRowConverter(from, to, flags);
                // Converters ignore a part pixel; CopyRow copies every byte it is given.
                const uint32_t remainder =
                    from <= 8 || convert == RasterRoutines.CopyRow ? 0 : BytesPerPixel(from) - 1;
                EXPECT_FALSE(Faults([&] { convert(source.At(0), destination.At(0), count + remainder); }));
                EXPECT_TRUE(Faults([&] { convert(source.At(1), destination.At(0), count); }));
                EXPECT_TRUE(Faults([&] { convert(source.At(0), destination.At(1), count); }));
            }
        }
    }
    BindRowConverters(0);
}

// --- Whole blocks ------------------------------------------------------------

// Short rows of the narrowings at every width and alignment, where the
// vector steps overlap or the scalar body takes the row: the scalar pixels,
// and nothing written past the row.
TEST_F(Convert, NarrowingFormsGiveTheScalarPixelsAtEveryWidth) {
    std::mt19937 random(31);
    Block source(4 * 40 + 4), out(2 * 40 + 8);
    const bool wide = simd::wide::HostHasWideVectors();
    for (uint32_t pixels = 0; pixels <= 40; ++pixels)
        for (uint32_t shift : {0u, 1u, 2u, 3u})
            for (int depth : {15, 16})
                for (uint32_t flags : {0u, uint32_t(ConvertSwapRedBlue)}) {
                    const std::vector<uint8_t> s = RandomBytes(random, 4 * 40 + 4);
                    source.Set(s);
                    const std::vector<uint8_t> background = RandomBytes(random, 2 * 40 + 8);
                    std::vector<uint8_t> expected = background;
                    ReferenceRow(32, depth, flags, &s[shift], &expected[shift % 2], 4 * pixels, 0, 0);
                    const bool swap = flags != 0;
                    const RowConverter plain = depth == 15 ? (swap ? Narrow32To15Swapped : Narrow32To15)
                                                           : (swap ? Narrow32To16Swapped : Narrow32To16);
                    const RowConverter wideForm = depth == 15 ? (swap ? Narrow32To15SwappedWide : Narrow32To15Wide)
                                                              : (swap ? Narrow32To16SwappedWide : Narrow32To16Wide);
                    for (RowConverter form : {plain, wide ? wideForm : plain}) {
                        out.Set(background);
                        form(source.At(shift), out.At(shift % 2), 4 * pixels);
                        ASSERT_EQ(out.Bytes(), expected) << pixels << " pixels, depth " << depth << " shift " << shift;
                    }
                }
}

// Every converter's block form writes what its row form writes row by row:
// rows of several widths (vector steps, their ends, rows under one step),
// pitches wider than the rows, the gaps left alone; dithered rows take
// ditherY + r and leave ditherY as it was.  Palette sources run on a whole
// palette and on a short one at the end of its block (row by row then).
TEST_F(Convert, BlockFormsWriteWhatTheirRowsWrite) {
    constexpr uint32_t kRows = 5;
    std::mt19937 random(37);
    Block whole(1024), shortPalette(64);
    whole.Set(RandomBytes(random, 1024));
    shortPalette.Set(RandomBytes(random, 64));
    const bool wide = simd::wide::HostHasWideVectors();
    for (uint32_t features : {0u, kCpuMmx}) {
        BindRowConverters(features);
        for (auto [from, to] : kPairs)
            for (uint32_t flags : kFlagSets)
                for (HugeAddress palette : {whole.At(0), shortPalette.At(0)})
                    for (uint32_t pixels : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 33u, 64u}) {
                        if (to < 8) continue;  // the 1- and 4-bit CopyRow counts bytes, not pixels
                        if (from > 8 && palette.selector != whole.At(0).selector) continue;
                        const ConverterForms forms = ChooseConverterForms(from, to, flags);
                        ASSERT_TRUE(forms.row && forms.block);
                        const uint32_t count = from <= 8 ? pixels : pixels * BytesPerPixel(from);
                        const uint32_t sourceRow = from < 8 ? (pixels * from + 7) / 8 : count;
                        const uint32_t sourcePitch = sourceRow + 5;
                        const uint32_t destinationPitch = (to < 8 ? count : pixels * BytesPerPixel(to)) + 3;
                        Block source(sourcePitch * kRows), byBlock(destinationPitch * kRows),
                            byRows(destinationPitch * kRows);
                        std::vector<uint8_t> indices = RandomBytes(random, sourcePitch * kRows);
                        if (palette.selector == shortPalette.At(0).selector)  // its 16 slots only
                            for (uint8_t& b : indices) b = from == 8 ? b & 15 : b;
                        source.Set(indices);
                        const std::vector<uint8_t> background = RandomBytes(random, destinationPitch * kRows);
                        byBlock.Set(background);
                        byRows.Set(background);
                        ConversionPalette = palette;
                        ditherX = 1;
                        ditherY = 2;
                        forms.block(source.At(0), byBlock.At(0), count, sourcePitch, destinationPitch, kRows);
                        EXPECT_EQ(ditherY, 2);
                        for (uint32_t r = 0; r < kRows; ++r) {
                            ditherY = 2 + int32_t(r);
                            forms.row(source.At(r * sourcePitch), byRows.At(r * destinationPitch), count);
                        }
                        ASSERT_EQ(byBlock.Bytes(), byRows.Bytes())
                            << from << " -> " << to << " flags " << flags << ", " << pixels << " pixels"
                            << (wide ? " (wide host)" : "");
                    }
    }
    ConversionPalette = GraphicDataBuffer;
    BindRowConverters(0);
}

// The narrowings' block forms, plain and wide, against their row forms, and
// a block whose rows overlap its source (row by row, as the rows go).
TEST_F(Convert, NarrowingBlocksInEveryForm) {
    constexpr uint32_t kPixels = 37, kRows = 4, kSourcePitch = 4 * kPixels + 12, kPitch = 2 * kPixels + 6;
    std::mt19937 random(41);
    const struct {
        BlockConverter block;
        RowConverter row;
    } cases[] = {
        {Narrow32To15Block, Narrow32To15},         {Narrow32To15SwappedBlock, Narrow32To15Swapped},
        {Narrow32To16Block, Narrow32To16},         {Narrow32To16SwappedBlock, Narrow32To16Swapped},
        {Narrow32To15BlockWide, Narrow32To15Wide}, {Narrow32To15SwappedBlockWide, Narrow32To15SwappedWide},
        {Narrow32To16BlockWide, Narrow32To16Wide}, {Narrow32To16SwappedBlockWide, Narrow32To16SwappedWide},
    };
    for (const auto& c : cases) {
        Block source(kSourcePitch * kRows), byBlock(kPitch * kRows), byRows(kPitch * kRows);
        source.Set(RandomBytes(random, kSourcePitch * kRows));
        const std::vector<uint8_t> background = RandomBytes(random, kPitch * kRows);
        byBlock.Set(background);
        byRows.Set(background);
        c.block(source.At(0), byBlock.At(0), 4 * kPixels, kSourcePitch, kPitch, kRows);
        for (uint32_t r = 0; r < kRows; ++r) c.row(source.At(r * kSourcePitch), byRows.At(r * kPitch), 4 * kPixels);
        EXPECT_EQ(byBlock.Bytes(), byRows.Bytes());
        // In place: each row's pixels narrowed over its own start.
        const std::vector<uint8_t> start = RandomBytes(random, kSourcePitch * kRows);
        Block inPlace(kSourcePitch * kRows), rowByRow(kSourcePitch * kRows);
        inPlace.Set(start);
        rowByRow.Set(start);
        c.block(inPlace.At(0), inPlace.At(0), 4 * kPixels, kSourcePitch, kSourcePitch, kRows);
        for (uint32_t r = 0; r < kRows; ++r) c.row(rowByRow.At(r * kSourcePitch), rowByRow.At(r * kSourcePitch), 4 * kPixels);
        EXPECT_EQ(inPlace.Bytes(), rowByRow.Bytes());
    }
}

// A block is checked against both limits before its first row: one ending
// at its block's last byte is converted, one a byte longer faults with
// nothing written.
TEST_F(Convert, BlocksPastTheirLimitFaultBeforeWriting) {
    constexpr uint32_t kPixels = 12, kRows = 3, kPitch = 2 * kPixels + 4;
    Block palette(1024);
    ConversionPalette = palette.At(0);
    std::mt19937 random(43);
    for (auto [from, to] : kPairs) {
        if (to < 8) continue;  // the 1- and 4-bit CopyRow counts bytes, not pixels
        const ConverterForms forms = ChooseConverterForms(from, to, 0);
        const uint32_t count = from <= 8 ? kPixels : kPixels * BytesPerPixel(from);
        const uint32_t sourceRow = from < 8 ? (kPixels * from + 7) / 8 : count;
        const uint32_t destinationRow = kPixels * BytesPerPixel(to), destinationPitch = destinationRow + kPitch;
        Block source(sourceRow * kRows), destination((kRows - 1) * destinationPitch + destinationRow);
        source.Set(RandomBytes(random, sourceRow * kRows));
        SCOPED_TRACE(::testing::Message() << from << " -> " << to);
        EXPECT_FALSE(Faults([&] { forms.block(source.At(0), destination.At(0), count, sourceRow, destinationPitch, kRows); }));
        const std::vector<uint8_t> before = destination.Bytes();
        EXPECT_TRUE(Faults([&] { forms.block(source.At(0), destination.At(1), count, sourceRow, destinationPitch, kRows); }));
        EXPECT_EQ(destination.Bytes(), before);
    }
    ConversionPalette = GraphicDataBuffer;
}

}  // namespace
}  // namespace orbex

namespace orbex {
namespace {

// The pixel unit starts before the processor is detected: on an MMX
// machine the raster routines get their MMX forms, the converters keep the
// plain ones, and the palette pointer starts at the graphic data buffer.
class ConvertStartup : public testing::LibraryTest {
    machine::Config Configure() override { return testing::LibraryConfig("vbe2", "mmx"); }
};

TEST_F(ConvertStartup, ConvertersKeepThePlainFormsOnAnMmxMachine) {
    ASSERT_EQ(CpuFeatures & kCpuMmx, kCpuMmx);
    EXPECT_EQ(RasterRoutines.CopyRow, CopyRowMmx);
    EXPECT_EQ(SelectRowConverter(32, 16, 0),
              simd::wide::HostHasWideVectors() ? Narrow32To16Wide : Narrow32To16);
    EXPECT_EQ(SelectRowConverter(8, 8, 0), CopyRowMmx);
    EXPECT_EQ(ConversionPalette.selector, GraphicDataBuffer.selector);
    EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
}

}  // namespace
}  // namespace orbex
