// Runs, lines and the clipped and smoothed lines: clipping, the split of
// banked runs at a window end, raster modes and patterns, line styles, and
// the bank entries a banked line calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "device/device.h"
#include "support/drawing_fixture.h"
#include "text/clipped_lines.h"

namespace orbex {
namespace {

using testing::BankCounter;
using testing::RawPixel;
using testing::SetRawPixel;
using testing::Target;
using testing::TargetTest;

using Points = std::set<std::pair<int, int>>;

class LineTest : public TargetTest {
protected:
    // Nonzero pixels of the top-left corner, absolute.
    Points Drawn(int size = 80) {
        Points points;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (RawPixel(device, x, y) != 0) points.insert({x, y});
            }
        }
        return points;
    }
    void ClearCorner(int size = 80) { testing::ClearCorner(device, size); }
    uint32_t colour() const { return device.depth == 8 ? 0x5A : 0x1234; }
};

Points Row(int y, int from, int to) {
    Points points;
    for (int x = from; x <= to; ++x) points.insert({x, y});
    return points;
}

TEST_P(LineTest, HorizontalRunsClip) {
    if (device.depth == 8) GTEST_SKIP() << "no runs at 8 bits";
    SetViewport(device, 10, 5, 49, 44);
    struct Case {
        int32_t x, y, length;
        Points drawn;
    };
    const Case cases[] = {
        {0, 0, 5, Row(5, 10, 14)},
        {5, 0, -5, Row(5, 10, 14)},
        {0, 0, 0, {}},
        {-10, 3, 5, {}},             // wholly left of the viewport
        {-10, 3, 10, {}},            // ends exactly at viewLeft
        {-2, 3, 5, Row(8, 10, 12)},  // cut at viewLeft
        {38, 39, 10, Row(44, 48, 49)},
        {40, 0, 3, {}},
        {0, -1, 5, {}},
        {0, 40, 5, {}},
        {-2147483647, 1, 2147483647, {}},
        {0, 2, -2147483647 - 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " len " << c.length);
        ClearCorner();
        device.HLine(c.x, c.y, c.length, colour(), device);
        EXPECT_EQ(Drawn(), c.drawn);
    }
}

TEST_P(LineTest, VerticalRunsClip) {
    if (device.depth == 8) GTEST_SKIP() << "no runs at 8 bits";
    SetViewport(device, 10, 5, 49, 44);
    const int16_t r = 39;  // the last relative row
    device.VLine(0, r - 1, 3, colour(), device);
    EXPECT_EQ(Drawn(), (Points{{10, 43}, {10, 44}}));
    ClearCorner();
    device.VLine(2, 3, -5, colour(), device);  // rows -2 .. 2: cut at the top
    EXPECT_EQ(Drawn(), (Points{{12, 5}, {12, 6}, {12, 7}}));
    ClearCorner();
    device.VLine(-1, 0, 10, colour(), device);
    device.VLine(40, 0, 10, colour(), device);
    device.VLine(0, 0, 0, colour(), device);
    EXPECT_EQ(Drawn(), Points{});
    ClearCorner();
    DrawVLine(device, 0x10000 + 1, 0, 2, colour());  // the low 16 bits of x
    EXPECT_EQ(Drawn(), (Points{{11, 5}, {11, 6}}));
}

TEST_P(LineTest, StyledRunsUseTheRasterModeAndPattern) {
    if (device.depth == 8) GTEST_SKIP() << "no runs at 8 bits";
    const uint32_t white = device.depth == 15 ? 0x7FFF : device.depth == 16 ? 0xFFFF : 0xFFFFFF;
    const uint32_t one = device.depth == 15 ? 0x0421 : device.depth == 16 ? 0x0821 : 0x010101;
    struct Case {
        uint32_t mode, before, after;
    };
    const Case cases[] = {
        {0u, white, one},
        {1u << 24, white, white - one},       // saturating subtract
        {2u << 24, white, white},             // saturating add stays white
        {2u << 24, 0, one},
        {4u << 24, white, white ^ one},
        {3u << 24, white, one},               // not a raster mode: fills
        {0x000000FF, white, one},             // bits 0-23 are ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mode);
        for (int x = 0; x < 10; ++x) SetRawPixel(device, x, 3, c.before);
        device.StyledHLine(2, 3, 4, one, c.mode, device);
        EXPECT_EQ(RawPixel(device, 1, 3), c.before);
        for (int x = 2; x < 6; ++x) EXPECT_EQ(RawPixel(device, x, 3), c.after) << x;
        EXPECT_EQ(RawPixel(device, 6, 3), c.before);
    }
    // Patterned with rows 0x01: only the columns divisible by 8.
    device.FillPattern[0] = 0;
    std::fill(device.FillPattern + 1, device.FillPattern + 9, uint8_t(0x01));
    SetViewport(device, 3, 0, 100, 100);
    ClearCorner();
    device.StyledHLine(0, 10, 60, one, 0, device);  // absolute columns 3 .. 62
    EXPECT_EQ(Drawn(), (Points{{8, 10}, {16, 10}, {24, 10}, {32, 10}, {40, 10}, {48, 10},
                               {56, 10}}));
}

TEST_P(LineTest, BresenhamLines) {
    struct Case {
        int32_t x1, y1, x2, y2;
        Points drawn;
    };
    const Case cases[] = {
        {10, 10, 13, 11, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {13, 11, 10, 10, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {20, 20, 20, 20, {{20, 20}}},  // one point: plotted
        {5, 5, 5, 8, {{5, 5}, {5, 6}, {5, 7}, {5, 8}}},
        {30, 30, 27, 33, {{30, 30}, {29, 31}, {28, 32}, {27, 33}}},
        {-1, 0, 5, 0, {}},  // not on the device: the caller did not clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        ClearCorner();
        device.Line(c.x1, c.y1, c.x2, c.y2, colour(), device);
        EXPECT_EQ(Drawn(), c.drawn);
    }
}

TEST_P(LineTest, LineStyleOnLinearDevicesOnly) {
    device.LineStyle = 0x55555555;  // even bits set
    device.Line(0, 2, 9, 2, colour(), device);
    const Points every = Row(2, 0, 9);
    Points everyOther;
    for (int x = 0; x < 10; x += 2) everyOther.insert({x, 2});
    EXPECT_EQ(Drawn(), Banked() ? every : everyOther);
}

TEST_P(LineTest, DrawLineClipsToTheViewport) {
    SetViewport(device, 10, 10, 49, 49);  // extents 39 x 39
    struct Case {
        int32_t x1, y1, x2, y2;
        Points drawn;
    };
    const Case cases[] = {
        {-10, 5, -1, 7, {}},                  // wholly left
        {-10, 5, 10, 5, Row(15, 10, 20)},     // from (0, 5)
        {5, -5, 5, 100, [] { Points p; for (int y = 10; y <= 49; ++y) p.insert({15, y}); return p; }()},
        {50, 50, 60, 60, {}},
        {-5, -5, 44, 44, [] { Points p; for (int i = 0; i <= 39; ++i) p.insert({10 + i, 10 + i}); return p; }()},
        {2147483000, 3, -2147483000, 3, Row(13, 10, 49)},  // products beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        ClearCorner(64);
        DrawLine(device, c.x1, c.y1, c.x2, c.y2, colour(), 0);
        EXPECT_EQ(Drawn(64), c.drawn);
    }
    // A viewport above and left of the device puts the border far from the
    // origin: from the ends of the 32-bit range both factors of the border
    // product exceed 31 bits.  The diagonal still runs from (0, 0).
    ClearCorner();
    SetViewport(device, -32768, -32768, 32767, 32767);
    DrawLine(device, -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, colour(), 0);
    Points diagonal;
    for (int i = 0; i < 80; ++i) diagonal.insert({i, i});
    EXPECT_EQ(Drawn(), diagonal);
}

TEST_P(LineTest, SmoothLinesBlendPixelPairs) {
    if (device.depth == 8) GTEST_SKIP() << "no blend at 8 bits";
    const uint32_t white = device.depth == 15 ? 0x7FFF : device.depth == 16 ? 0xFFFF : 0xFFFFFF;
    // Horizontal: its own row at full strength, the row below at 0.
    DrawLine(device, 0, 0, 10, 0, white, kLineSmooth);
    const uint32_t nearlyWhite = RawPixel(device, 0, 0);
    EXPECT_NE(nearlyWhite, 0u);
    EXPECT_EQ(Drawn(), Row(0, 0, 10));
    // Every other step with a style of even bits.
    ClearCorner();
    device.LineStyle = 0x55555555;
    SmoothLine(device, 0, 5, 9, 5, white);
    Points everyOther;
    for (int x = 0; x < 10; x += 2) everyOther.insert({x, 5});
    EXPECT_EQ(Drawn(), everyOther);
    // Vertical: its own column at full strength.
    ClearCorner();
    device.LineStyle = kSolidLineStyle;
    SmoothLine(device, 7, 2, 7, 6, white);
    EXPECT_EQ(Drawn(), (Points{{7, 2}, {7, 3}, {7, 4}, {7, 5}, {7, 6}}));
    EXPECT_EQ(RawPixel(device, 7, 4), nearlyWhite);
    // A diagonal splits its strength between two rows.
    ClearCorner();
    SmoothLine(device, 0, 0, 20, 10, white);
    const Points drawn = Drawn();
    EXPECT_GE(drawn.size(), 21u);
    for (const auto& [x, y] : drawn) EXPECT_LE(std::abs(2 * y - x), 2) << x << "," << y;
}

TEST(RoundFixed, RoundsHalfUpTheValueLessOne) {
    const std::pair<uint32_t, uint16_t> cases[] = {
        {0x00008000, 0}, {0x00008001, 1}, {0x00010000, 1}, {0x00018000, 1},
        {0x00018001, 2}, {0xFFFF8001, 0}, {0x00000000, 0}, {0x12348000, 0x1234},
        {0x12348001, 0x1235},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(RoundFixed(value), expected) << std::hex << value;
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16},  {"vbe2", 32},  {"vbe2", 32, kScreenBanked}, {"vbe12", 16}, {"split", 15},
    {"image", 32, 0, "386"}, {"vbe2", 32, kScreenBanked, "386"},
};
INSTANTIATE_TEST_SUITE_P(Targets, LineTest, ::testing::ValuesIn(kTargets), testing::TargetName);

// --- Banked runs and lines at window ends -------------------------------------

class BankedLineTest : public TargetTest {};

TEST_P(BankedLineTest, RunsSplitAtTheWindowEnd) {
    ASSERT_FALSE(IsLinear(device));
    BankCounter banks;
    // The run starts 8 bytes before the end of the first window.
    const uint32_t start = 0x10000 - 8;
    const int32_t y = int32_t(start / device.bytesPerLine);
    const int32_t x = int32_t(start % device.bytesPerLine / device.bytesPerPixel);
    const int32_t n = int32_t(16 / device.bytesPerPixel);  // 8 bytes in each window
    const uint32_t value = device.depth == 32 ? 0x00ABCDEF : 0x7BCD;
    device.HLine(x, y, n, value, device);
    EXPECT_EQ(banks.nextCalls, 1);
    for (int32_t i = -1; i <= n; ++i) {
        EXPECT_EQ(RawPixel(device, x + i, y), (i >= 0 && i < n) ? value : 0u) << i;
    }
    // A styled run across the second window end continues its pattern.
    device.FillPattern[0] = 0;
    std::fill(device.FillPattern + 1, device.FillPattern + 9, uint8_t(0x03));
    const uint32_t second = 0x20000 - 8;
    const int32_t y2 = int32_t(second / device.bytesPerLine);
    const int32_t x2 = int32_t(second % device.bytesPerLine / device.bytesPerPixel);
    banks.Reset();
    device.StyledHLine(int16_t(x2), int16_t(y2), int16_t(n), value, 0, device);
    EXPECT_EQ(banks.nextCalls, 1);
    for (int32_t i = 0; i < n; ++i) {
        // Row 0x03: column k is drawn when bit (8 - k mod 8) mod 8 is set,
        // so for k mod 8 = 0 and 7; both sides of the window end have one.
        const int32_t k = (x2 + i) % 8;
        EXPECT_EQ(RawPixel(device, x2 + i, y2), (k == 0 || k == 7) ? value : 0u) << i;
    }
}

TEST_P(BankedLineTest, VerticalRunCrossingAWindowEndCallsNextBankOnce) {
    BankCounter banks;
    const int32_t boundaryRow = int32_t(0x10000 / device.bytesPerLine);
    const uint32_t value = device.depth == 32 ? 0x00ABCDEF : 0x7BCD;
    device.VLine(300, int16_t(boundaryRow - 5), 10, value, device);
    EXPECT_EQ(banks.nextCalls, 1);
    for (int32_t row = boundaryRow - 6; row <= boundaryRow + 5; ++row) {
        const bool inRun = row >= boundaryRow - 5 && row < boundaryRow + 5;
        EXPECT_EQ(RawPixel(device, 300, row), inRun ? value : 0u) << row;
    }
}

TEST_P(BankedLineTest, SteepLineCrossingAWindowUpwardCallsPrevBankOnce) {
    BankCounter banks;
    const int32_t boundaryRow = int32_t(0x10000 / device.bytesPerLine);  // first row of bank 1 or in it
    const uint32_t value = device.depth == 32 ? 0x00ABCDEF : 0x7BCD;
    device.Line(100, boundaryRow + 10, 103, boundaryRow - 10, value, device);
    EXPECT_EQ(banks.prevCalls, 1);
    EXPECT_EQ(banks.nextCalls, 0);
    EXPECT_EQ(RawPixel(device, 100, boundaryRow + 10), value);
    EXPECT_EQ(RawPixel(device, 103, boundaryRow - 10), value);
    int drawn = 0;
    for (int32_t row = boundaryRow - 10; row <= boundaryRow + 10; ++row) {
        for (int32_t column = 99; column <= 104; ++column) drawn += RawPixel(device, column, row) == value;
    }
    EXPECT_EQ(drawn, 21);
    // Downward, the same line crosses with NextBank.
    banks.Reset();
    device.Line(200, boundaryRow - 10, 203, boundaryRow + 10, value, device);
    EXPECT_EQ(banks.nextCalls, 1);
    EXPECT_EQ(banks.prevCalls, 0);
}

const Target kBankedTargets[] = {
    {"vbe12", 16}, {"split", 16}, {"vbe2", 32, kScreenBanked}, {"vbe2", 16, kScreenBanked},
};
INSTANTIATE_TEST_SUITE_P(Banked, BankedLineTest, ::testing::ValuesIn(kBankedTargets),
                         testing::TargetName);

}  // namespace
}  // namespace orbex
