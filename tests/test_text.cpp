// Text measuring and drawing: the system font on every kind of device along
// both one-bit paths, alignment, clipping, lines, directions, pixel modes,
// and small fonts of each glyph kind made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <utility>

#include "core/graphics_core.h"
#include "support/drawing_fixture.h"
#include "support/test_fonts.h"
#include "text/text.h"

namespace orbex {
namespace {

using testing::FillRaw;
using testing::RawPixel;
using testing::Target;
using testing::TargetTest;

using Points = std::set<std::pair<int, int>>;

struct Box {
    int left, top, right, bottom;  // absolute, inclusive
};

// Pixels that differ from `background`, absolute.
Points Ink(const Device& device, uint32_t background = 0) {
    Points points;
    for (int y = 0; y < device.height; ++y) {
        for (int x = 0; x < device.width; ++x) {
            if (RawPixel(device, x, y) != background) points.insert({x, y});
        }
    }
    return points;
}

bool SystemBit(uint8_t code, int row, int column) {
    return (SystemFontData[128 + 1024 + 10 * code + 2 + row] >> column) & 1;
}

// The system font's ink of `text` laid out left to right from absolute
// (X, Y), as offsets (u, v) from there mapped by `place`, kept inside `clip`.
template <class Place>
Points SystemText(const std::string& text, Place place, Box clip = {0, 0, 1 << 20, 1 << 20}) {
    Points points;
    for (size_t i = 0; i < text.size(); ++i) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (!SystemBit(uint8_t(text[i]), r, c)) continue;
                const auto [x, y] = place(int(8 * i) + c, r);
                if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom) {
                    points.insert({x, y});
                }
            }
        }
    }
    return points;
}

Points Horizontal(const std::string& text, int X, int Y, Box clip = {0, 0, 1 << 20, 1 << 20}) {
    return SystemText(text, [&](int u, int v) { return std::pair{X + u, Y + v}; }, clip);
}

Points Join(Points a, const Points& b) {
    a.insert(b.begin(), b.end());
    return a;
}

uint32_t Masked(const Device& device, uint32_t colour) {
    return device.bytesPerPixel == 4 ? colour : colour & ((1u << (8 * device.bytesPerPixel)) - 1);
}

class TextTest : public TargetTest {
protected:
    void Clear() { FillRaw(device, 0); }
    // Characters that fit the device's width from x = 8 (60 on a screen).
    std::string Line(int row) const {
        const size_t count = std::min<size_t>(60, (device.width - 20) / 8);
        std::string text;
        for (size_t i = 0; i < count; ++i) text += char(0x21 + (row * 31 + i * 7) % 94);
        return text;
    }
    static constexpr uint32_t kColour = 0x7F5A3C1E;
};

// Three lines from a viewport corner at (5, 7): on 640-pixel screens the
// second crosses the first window end at 32 bits, the third at 15 and 16
// bits, in the middle of a row.
TEST_P(TextTest, SystemFontTextIsTheSameOnBothPaths) {
    SetViewport(device, 5, 7, int16_t(device.width - 2), int16_t(device.height - 3));
    Clear();
    Points expected;
    for (int row = 0; row < 3; ++row) {
        const int y = std::array{4, 18, 44}[row];
        DrawText(device, 3, y, Line(row), kColour);
        expected = Join(expected, Horizontal(Line(row), 8, 7 + y));
    }
    const Points fast = Ink(device);
    EXPECT_EQ(fast, expected);
    for (const auto& [x, y] : fast) ASSERT_EQ(RawPixel(device, x, y), Masked(device, kColour));
    // Any direction but 0, 90 and 270 is drawn left to right on the general
    // path.
    Clear();
    device.textDirection = 360;
    for (int row = 0; row < 3; ++row) DrawText(device, 3, std::array{4, 18, 44}[row], Line(row), kColour);
    EXPECT_EQ(Ink(device), fast);
    for (const auto& [x, y] : fast) ASSERT_EQ(RawPixel(device, x, y), Masked(device, kColour));
}

TEST_P(TextTest, AlignmentMovesTheTextByItsExtents) {
    const std::string text = "Hello world";  // 11 characters: 88 x 8
    struct Case {
        int16_t alignX, alignY;
        int x, y;
    } cases[] = {
        {kTextAlignLeft, kTextAlignTop, 100, 30},   {kTextAlignCentre, kTextAlignTop, 56, 30},
        {kTextAlignRight, kTextAlignTop, 12, 30},   {kTextAlignLeft, kTextAlignBottom, 100, 22},
        {kTextAlignCentre, kTextAlignMiddle, 56, 26},
    };
    for (const Case& c : cases) {
        Clear();
        SetTextStyle(device, c.alignX, c.alignY, 0);
        DrawText(device, 100, 30, text, kColour);
        EXPECT_EQ(Ink(device), Horizontal(text, c.x, c.y)) << c.alignX << "," << c.alignY;
    }
}

TEST_P(TextTest, TextCrossingTheViewportIsClippedPixelByPixel) {
    SetViewport(device, 10, 10, 100, 60);
    const Box view{10, 10, 100, 60};
    struct Case {
        int x, y;
        std::string text;
    } cases[] = {
        {-4, 5, "Abc"},    // left edge: the general path
        {80, 5, "Wxyz"},   // right edge
        {5, 46, "Qgjp"},   // bottom edge: rows cut
        {-20, -3, "ABCD"}, // above and left
    };
    for (const Case& c : cases) {
        Clear();
        DrawText(device, c.x, c.y, c.text, kColour);
        EXPECT_EQ(Ink(device), Horizontal(c.text, 10 + c.x, 10 + c.y, view)) << c.text;
    }
}

// The viewport is stored unchecked: one reaching past the device's right
// and bottom edges lets text fit it that does not fit the device.  Such
// text is clipped at the device's edges, and nothing is stored past a row's
// end or the last row.
TEST_P(TextTest, TextInAViewportLargerThanTheDeviceStopsAtTheDeviceEdges) {
    SetViewport(device, 0, 0, int16_t(device.width + 300), int16_t(device.height + 300));
    const Box onDevice{0, 0, device.width - 1, device.height - 1};
    const std::string text = "Edge";
    Clear();
    EXPECT_NO_MACHINE_FAULT(DrawText(device, device.width - 20, 5, text, kColour));
    EXPECT_EQ(Ink(device), Horizontal(text, device.width - 20, 5, onDevice));
    Clear();
    EXPECT_NO_MACHINE_FAULT(DrawText(device, 5, device.height - 4, text, kColour));
    EXPECT_EQ(Ink(device), Horizontal(text, 5, device.height - 4, onDevice));
}

TEST_P(TextTest, TextRightOfOrBelowTheViewportDrawsNothingNotEvenItsLines) {
    SetViewport(device, 10, 10, 100, 60);
    SetTextStyle(device, kTextAlignLeft, kTextAlignTop, kTextUnderline | kTextStrikeOut);
    Clear();
    DrawText(device, 91, 5, "abc", kColour);
    DrawText(device, 5, 51, "abc", kColour);
    EXPECT_EQ(Ink(device), Points{});
    // Aligned right, x = 113 puts the text at 89, which is inside.
    SetTextStyle(device, kTextAlignRight, kTextAlignTop, 0);
    DrawText(device, 113, 5, "abc", kColour);
    EXPECT_EQ(Ink(device), Horizontal("abc", 99, 15, {10, 10, 100, 60}));
}

Points HorizontalRun(int y, int from, int length) {
    Points points;
    for (int x = from; x < from + length; ++x) points.insert({x, y});
    return points;
}
Points VerticalRun(int x, int from, int length) {
    Points points;
    for (int y = from; y < from + length; ++y) points.insert({x, y});
    return points;
}

TEST_P(TextTest, UnderlineAndStrikeThroughFollowTheDirection) {
    if (device.depth == 8) GTEST_SKIP() << "no runs at 8 bits";
    const std::string text = "abc";  // 24 x 8
    struct Case {
        double direction;
        uint32_t style;
        Points line;
    } cases[] = {
        {0, kTextUnderline, HorizontalRun(30, 9, 26)},
        {0, kTextStrikeOut, HorizontalRun(24, 9, 26)},
        {90, kTextUnderline, VerticalRun(20, 19, 26)},
        {90, kTextStrikeOut, VerticalRun(14, 19, 26)},
        {270, kTextUnderline, VerticalRun(8, 19, 26)},
        {270, kTextStrikeOut, VerticalRun(14, 20, 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.direction << " style " << c.style);
        ASSERT_EQ(SetTextTransform(device, 1, 1, c.direction), kOk);
        SetTextStyle(device, kTextAlignLeft, kTextAlignTop, 0);
        Clear();
        DrawText(device, 10, 20, text, kColour);
        const Points glyphs = Ink(device);
        SetTextStyle(device, kTextAlignLeft, kTextAlignTop, c.style);
        Clear();
        DrawText(device, 10, 20, text, kColour);
        EXPECT_EQ(Ink(device), Join(glyphs, c.line));
    }
}

TEST_P(TextTest, VerticalTextIsTheHorizontalTextTurned) {
    const std::string text = "Orbex";  // 40 x 8
    SetViewport(device, 3, 2, int16_t(device.width - 1), int16_t(device.height - 1));
    // Upwards: horizontal offset (u, v) goes to (x + v, y + width - u);
    // downwards to (x + height - v, y + u).
    ASSERT_EQ(SetTextTransform(device, 1, 1, 90), kOk);
    Clear();
    DrawText(device, 20, 30, text, kColour);
    EXPECT_EQ(Ink(device), SystemText(text, [](int u, int v) { return std::pair{23 + v, 32 + 40 - u}; }));
    ASSERT_EQ(SetTextTransform(device, 1, 1, 270), kOk);
    Clear();
    DrawText(device, 20, 30, text, kColour);
    EXPECT_EQ(Ink(device), SystemText(text, [](int u, int v) { return std::pair{23 + 8 - v, 32 + u}; }));
    EXPECT_EQ(TextWidth(device, text), 8);
    EXPECT_EQ(TextHeight(device, text), 40);
}

TEST_P(TextTest, PixelModes) {
    const uint32_t background = Masked(device, device.depth >= 24 ? 0x00F08010 : 0x1234);
    const std::string text = "Add";
    const Points ink = Horizontal(text, 6, 4);
    struct Case {
        uint32_t mode;
        uint32_t drawn;  // at 24 and 32 bits; 0: nothing drawn on any depth
    } cases[] = {
        {kTextAdd, 0x00FFC090},
        {kTextSubtract, 0x00D04000},
        {kTextAdd | kTextSubtract, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FillRaw(device, background);
        SetTextStyle(device, kTextAlignLeft, kTextAlignTop, c.mode | kTextUnderline);
        DrawText(device, 6, 4, text, 0x00204080);
        const Points drawn = Ink(device, background);
        if (c.drawn == 0 || device.depth == 8) {
            EXPECT_EQ(drawn, Points{});  // no slot to combine with: nothing, not even lines
            continue;
        }
        EXPECT_EQ(drawn, Join(ink, HorizontalRun(4 + 10, 5, 26)));
        if (device.depth < 24) continue;
        for (const auto& [x, y] : ink) ASSERT_EQ(RawPixel(device, x, y), c.drawn) << x << "," << y;
    }
}

TEST_P(TextTest, GreyColourPacksTheLevelThrice) {
    const uint32_t expected = [&]() -> uint32_t {
        switch (device.depth) {
            case 15: return 0x4210;
            case 16: return 0x8410;
            case 24: case 32: return 0x808080;
            default: return 0;  // 8 bits: no packing
        }
    }();
    EXPECT_EQ(GreyColour(device, 0x80), expected);
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16},  {"vbe2", 24},  {"vbe2", 32},  {"vbe2", 15, kScreenBanked},
    {"vbe2", 32, kScreenBanked},   {"vbe12", 16}, {"split", 15},  {"vbe15", 15},
    {"vbe15", 24},
};
INSTANTIATE_TEST_SUITE_P(Targets, TextTest, ::testing::ValuesIn(kTargets), testing::TargetName);

// --- Measuring and the text state --------------------------------------------

class TextStateTest : public testing::LibraryTestBase {
protected:
    void SetUp() override {
        LibraryTestBase::SetUp();
        ASSERT_EQ(AllocImage(image, 320, 200, 32, 1, 0), 0);
        ASSERT_TRUE(CreateImageDevice(device, image));
    }
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(image);
        for (Font* font : {&font_, &other_}) {
            if (FontLoaded(*font)) FreeFont(*font);
        }
        LibraryTestBase::TearDown();
    }
    // A font of characters 'a' to 'c' with the given records and header.
    Font& Load(Font header, const std::vector<testing::FontBytes>& records, Font& into) {
        header.firstChar = 'a';
        header.lastChar = 'c';
        EXPECT_EQ(testing::LoadFontBytes(testing::MakeFontBytes(header, records), into), kOk);
        device.font = &into;
        return into;
    }
    Image image{};
    Device device;
    Font font_{}, other_{};
};

TEST_F(TextStateTest, SystemFontMeasures) {
    EXPECT_EQ(TextWidth(device, "abc"), 24);
    EXPECT_EQ(TextHeight(device, "abc"), 8);
    EXPECT_EQ(TextWidth(device, ""), 0);
    EXPECT_EQ(TextHeight(device, ""), 0);
    EXPECT_EQ(TextWidth(device, std::string(300, 'x')), 255 * 8);  // strings end at 255
    ASSERT_EQ(SetTextTransform(device, 1, 1, 90), kOk);
    EXPECT_EQ(TextWidth(device, "abc"), 8);
    EXPECT_EQ(TextHeight(device, "abc"), 24);
    const Font empty{};
    device.font = &empty;
    EXPECT_EQ(TextWidth(device, "abc"), 0);
    device.font = nullptr;
    EXPECT_EQ(TextHeight(device, "abc"), 0);
    DrawText(device, 0, 0, "abc", 0xFFFFFF);  // nothing, no fault
}

TEST_F(TextStateTest, EachGlyphKindMeasuresAsItIsDrawn) {
    using namespace testing;
    Font oneBit{};
    oneBit.glyphKind = kGlyphOneBit;
    oneBit.glyphRowBytes = 2;
    oneBit.spacing = 1;
    oneBit.missingWidth = 5;
    Load(oneBit, {OneBitRecord(3, 5, FontBytes(10)), OneBitRecord(4, 7, FontBytes(14)),
                  OneBitRecord(10, 9, FontBytes(18))}, font_);
    EXPECT_EQ(TextWidth(device, "abz"), 3 + 1 + 4 + 1 + 5);
    EXPECT_EQ(TextHeight(device, "abz"), 7);  // missing characters do not count
    EXPECT_EQ(TextHeight(device, "zz"), 0);

    Font levels{};
    levels.glyphKind = 2;
    levels.levels = 4;
    levels.flags = kFontJitter;
    levels.jitterX = 3;
    levels.jitterY = 2;
    FreeFont(font_);
    Load(levels, {LevelsRecord(1, 2, 3, 4, FontBytes(12)), LevelsRecord(-1, 0, 5, 6, FontBytes(30)),
                  LevelsRecord(0, 0, 0, 0, {})}, font_);
    EXPECT_EQ(TextWidth(device, "ab"), (1 + 3) + (-1 + 5) + 3);
    EXPECT_EQ(TextHeight(device, "ab"), 6 + 2);

    // Stroke advances and heights scale and round half to even: 2.5 -> 2,
    // 3.5 -> 4, 4.5 -> 4.
    Font stroke{};
    stroke.flags = kFontStroke;
    stroke.spacing = 1;
    stroke.missingWidth = 0x10009;  // the low 16 bits count
    FreeFont(font_);
    Load(stroke, {StrokeRecord(5, 9, {}), StrokeRecord(7, 3, {}), StrokeRecord(1, 1, {})}, font_);
    EXPECT_EQ(TextWidth(device, "ab"), 1);  // scale 0 after creation: the spacing only
    ASSERT_EQ(SetTextTransform(device, 0.5, 0.5, 0), kOk);
    EXPECT_EQ(TextWidth(device, "abz"), 2 + 1 + 4 + 1 + 9);
    EXPECT_EQ(TextHeight(device, "ab"), 4);
}

// A fixed-cell font with spacing measures no spacing after its last cell,
// like every other font: right-aligned text ends at x, not `spacing` short.
TEST_F(TextStateTest, FixedCellTextEndsAtItsLastCell) {
    using namespace testing;
    Font header{};
    header.glyphKind = kGlyphOneBit;
    header.flags = kFontFixedCell;
    header.glyphRowBytes = 1;
    header.cellWidth = 4;
    header.cellHeight = 2;
    header.spacing = 2;
    const FontBytes rows = {0x0F, 0x0F};
    Load(header, {OneBitRecord(4, 2, rows), OneBitRecord(4, 2, rows), OneBitRecord(4, 2, rows)}, font_);
    EXPECT_EQ(TextWidth(device, "abc"), 3 * 4 + 2 * 2);
    SetTextStyle(device, kTextAlignRight, kTextAlignTop, 0);
    DrawText(device, 30, 5, "abc", 0xFFFFFF);
    const Points ink = Ink(device);
    ASSERT_FALSE(ink.empty());
    EXPECT_EQ(ink.begin()->first, 14);
    EXPECT_EQ(ink.rbegin()->first, 29);
}

TEST_F(TextStateTest, TextTransformIsValidated) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double scaleX, scaleY, direction;
        ErrorCode code;
        double stored;
    } cases[] = {
        {2, 0.5, 450, kOk, 90},   {1, 1, -90, kOk, 270},     {1, 1, 720, kOk, 0},
        {1, 1, -1e-300, kOk, 0},  {1, 1, 359.5, kOk, 359.5}, {0, 1, 0, kErrorOutOfRange, 0},
        {1, -2, 0, kErrorOutOfRange, 0}, {inf, 1, 0, kErrorOutOfRange, 0},
        {1, nan, 0, kErrorOutOfRange, 0}, {1, 1, inf, kErrorOutOfRange, 0},
        {1, 1, nan, kErrorOutOfRange, 0},
    };
    for (const Case& c : cases) {
        device.textScaleX = device.textScaleY = device.textDirection = 7;
        EXPECT_EQ(SetTextTransform(device, c.scaleX, c.scaleY, c.direction), c.code) << c.direction;
        if (c.code != kOk) {
            EXPECT_EQ(device.textScaleX, 7);  // nothing changed
            EXPECT_EQ(device.textDirection, 7);
            continue;
        }
        EXPECT_EQ(device.textScaleX, c.scaleX);
        EXPECT_EQ(device.textScaleY, c.scaleY);
        EXPECT_EQ(device.textDirection, c.stored) << c.direction;
    }
    SetTextStyle(device, 0x10002, -1, 0x205);
    EXPECT_EQ(device.textAlignX, 2);
    EXPECT_EQ(device.textAlignY, -1);
    EXPECT_EQ(device.textFlags, 0x205u);
}

// --- One-bit glyphs from their own fonts -------------------------------------

// Glyph 'c', the last record, sits at the very end of a block with no spare
// bytes; its rows are one byte each.  Reading a row as a 32-bit word would
// read past the block, which the machine reports as a fault.
TEST_F(TextStateTest, ShortRowsOfTheLastGlyphReadNothingPastTheBlock) {
    using namespace testing;
    Font header{};
    header.glyphKind = kGlyphOneBit;
    header.glyphRowBytes = 1;
    header.cellWidth = 5;
    header.firstChar = 'a';
    header.lastChar = 'c';
    const FontBytes rows = {0x11, 0x0A, 0x04};
    PlaceFontExactly(MakeFontBytes(header, {OneBitRecord(5, 3, rows), OneBitRecord(5, 3, rows),
                                            OneBitRecord(5, 3, rows)}), font_);
    device.font = &font_;
    const Points expected = {{10, 10}, {14, 10}, {11, 11}, {13, 11}, {12, 12}};
    for (double direction : {0.0, 360.0}) {  // fast, then general
        FillRaw(device, 0);
        device.textDirection = direction;
        EXPECT_NO_MACHINE_FAULT(DrawText(device, 10, 10, "c", 0xFFFFFF)) << direction;
        EXPECT_EQ(Ink(device), expected) << direction;
    }
    FreeBlock(font_.dataSelector);
    font_ = {};
}

// A glyph 40 columns wide, with ink in columns 0, 31, 32 and 39.  Both
// paths draw every column: the one whose cell claims 16 pixels takes the
// fast path, the other (cell 40) the general path, and the general path at
// direction 360 gives the same pixels for the first.
TEST_F(TextStateTest, GlyphsWiderThan32ColumnsLookTheSameOnBothPaths) {
    using namespace testing;
    const FontBytes row = {0x01, 0x00, 0x00, 0x80, 0x81};
    Font header{};
    header.glyphKind = kGlyphOneBit;
    header.glyphRowBytes = 5;
    header.spacing = 2;
    header.cellWidth = 16;
    const FontBytes rows = [&] { FontBytes r = row; r.insert(r.end(), row.begin(), row.end()); return r; }();
    Load(header, {OneBitRecord(40, 2, rows), OneBitRecord(40, 2, rows), OneBitRecord(40, 2, rows)}, font_);
    header.cellWidth = 40;
    Load(header, {OneBitRecord(40, 2, rows), OneBitRecord(40, 2, rows), OneBitRecord(40, 2, rows)}, other_);
    Points expected;
    for (int glyph = 0; glyph < 2; ++glyph) {
        for (int y : {3, 4}) {
            for (int c : {0, 31, 32, 39}) expected.insert({5 + glyph * 42 + c, y});
        }
    }
    for (Font* font : {&font_, &other_}) {
        for (double direction : {0.0, 360.0}) {
            device.font = font;
            device.textDirection = direction;
            FillRaw(device, 0);
            DrawText(device, 5, 3, "ab", 0xFFFFFF);
            EXPECT_EQ(Ink(device), expected) << font->cellWidth << " at " << direction;
        }
    }
}

// --- Multi-level glyphs --------------------------------------------------------

TEST_F(TextStateTest, LevelsAreDrawnThroughTheRamp) {
    using namespace testing;
    Font header{};
    header.glyphKind = 2;
    header.levels = 4;
    header.spacing = 1;
    const FontBytes levels = {0x80, 1, 2, 3, 0x80, 3};
    Load(header, {LevelsRecord(1, 2, 3, 2, levels), LevelsRecord(0, 0, 1, 1, {3}),
                  LevelsRecord(0, 0, 0, 0, {})}, font_);
    // Level i of 4 is the colour times i / 3.
    const uint32_t ramp[4] = {0, 0x552A0F, 0xAA551E, 0xFF802D};
    const std::vector<std::pair<std::pair<int, int>, int>> pixels = {
        {{12, 22}, 1}, {{13, 22}, 2}, {{11, 23}, 3}, {{13, 23}, 3}, {{15, 20}, 3}};
    for (uint32_t colour : {0xFF802Du, kKeepColourRamp}) {
        FillRaw(device, 0);
        DrawText(device, 10, 20, "ab", colour);  // 'b' at 10 + 1 + 3 + 1
        Points expected;
        for (const auto& [at, level] : pixels) {
            expected.insert(at);
            EXPECT_EQ(RawPixel(device, at.first, at.second), ramp[level]) << level;
        }
        EXPECT_EQ(Ink(device), expected);
    }
}

TEST_F(TextStateTest, JitteredLevelsStayWithinTheJitter) {
    using namespace testing;
    Font header{};
    header.glyphKind = 3;
    header.levels = 2;
    header.flags = kFontJitter;
    header.jitterX = 4;
    header.jitterY = 3;
    header.spacing = 3;  // each character in a slot of four columns
    Load(header, {LevelsRecord(0, 0, 1, 1, {1}), LevelsRecord(0, 0, 1, 1, {1}),
                  LevelsRecord(0, 0, 1, 1, {1})}, font_);
    std::set<int> dxs, dys;
    for (int run = 0; run < 20; ++run) {
        FillRaw(device, 0);
        DrawText(device, 10, 10, "aaaaaaaa", 0xFFFFFF);
        const Points ink = Ink(device);
        ASSERT_EQ(ink.size(), 8u);
        int i = 0;
        for (const auto& [x, y] : ink) {
            const int dx = x - (10 + 4 * i++);
            EXPECT_TRUE(dx >= 0 && dx < 4) << dx;
            EXPECT_TRUE(y >= 10 && y < 13) << y;
            dxs.insert(dx);
            dys.insert(y - 10);
        }
    }
    EXPECT_GT(dxs.size(), 1u);
    EXPECT_GT(dys.size(), 1u);
}

// A tall glyph crossing the viewport's edges: exactly its pixels inside the
// viewport are drawn, and a glyph of no width but the largest height draws
// nothing.
TEST_F(TextStateTest, LevelGlyphsShowOnlyInsideTheViewport) {
    using namespace testing;
    Font header{};
    header.glyphKind = 2;
    header.levels = 2;
    Load(header, {LevelsRecord(-1, -50, 3, 300, FontBytes(900, 1)),
                  LevelsRecord(0, -65535, 0, 65535, {}), LevelsRecord(0, 0, 0, 0, {})}, font_);
    SetViewport(device, 10, 20, 100, 120);
    FillRaw(device, 0);
    DrawText(device, 0, 30, "aba", 0xFFFFFF);  // glyphs at x -1 and 2, from y -20
    Points expected;
    for (int y = 20; y <= 120; ++y) {
        for (int x : {10, 11, 12, 13}) expected.insert({x, y});  // columns 0..1 and 2..4
    }
    EXPECT_EQ(Ink(device), expected);
}

// Text at the ends of the coordinate range, aligned every way and with both
// lines, in fonts of every kind with offsets and sizes at the format's
// limits: nothing of it reaches the device, and nothing overflows on the
// way there (the sanitizing build checks that).
TEST_F(TextStateTest, TextAtTheEndsOfTheCoordinateRangeDrawsNothing) {
    using namespace testing;
    Font levels{};
    levels.glyphKind = 2;
    levels.levels = 2;
    levels.flags = kFontJitter;
    levels.jitterX = levels.jitterY = 255;
    levels.baseline = 0xFFFF;
    Font stroke{};
    stroke.flags = kFontStroke | kFontJitter;
    stroke.jitterY = 255;
    Load(levels, {LevelsRecord(-65535, -65535, 2, 2, {1, 1, 1, 1}),
                  LevelsRecord(65535, 65535, 2, 2, {1, 1, 1, 1}),
                  LevelsRecord(-65535, 65535, 65535, 0, {})}, font_);
    Load(stroke, {StrokeRecord(255, 255, {{kPenLine, 255, 255}, {kPenLine, 0, 255}}),
                  StrokeRecord(255, 255, {{kPenLine, 255, 0}}), StrokeRecord(0, 0, {})}, other_);
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int32_t>::max();
    const std::pair<int32_t, int32_t> places[] = {{kLow, kLow}, {kLow, 10}, {10, kLow}, {kLow, kHigh}};
    const Font* fonts[] = {&SystemFont, &font_, &other_};
    for (const Font* font : fonts) {
        device.font = font;
        for (int16_t alignX : {kTextAlignLeft, kTextAlignCentre, kTextAlignRight}) {
            for (int16_t alignY : {kTextAlignTop, kTextAlignMiddle, kTextAlignBottom}) {
                SetTextStyle(device, alignX, alignY, kTextUnderline | kTextStrikeOut);
                FillRaw(device, 0);
                for (const auto& [x, y] : places) DrawText(device, x, y, std::string(255, 'a') + "bc", 0xFFFFFF);
                EXPECT_TRUE(Ink(device).empty()) << font->name << " aligned " << alignX << ", " << alignY;
            }
        }
    }
    // A stroke font scaled by 1e7: 255 x 1e7 saturates, and the jitter
    // cannot carry it past 32 bits; its glyphs at the ends of the range stay
    // there.
    device.font = &other_;
    ASSERT_EQ(SetTextTransform(device, 1e7, 1e7, 0), kOk);
    EXPECT_EQ(TextHeight(device, "abc"), 0xFFFF);
    FillRaw(device, 0);
    for (const auto& [x, y] : {std::pair{0, kHigh}, std::pair{kHigh, 0}, std::pair{kLow, kHigh}})
        DrawStrokeGlyph(device, x, y, 'a', 0xFFFFFF);
    DrawStrokeGlyph(device, kHigh, 5, 'b', 0xFFFFFF);  // a line to the right of 2^31 - 1
    EXPECT_TRUE(Ink(device).empty());
}

// --- Stroke glyphs -----------------------------------------------------------

// 'a': a right angle (0,0)-(6,0)-(6,8); 'b': a pen move then a slope
// (0,8)-(4,0).  Advances 7 and 5, scale 2 x 1.5.
class StrokeTest : public TextStateTest {
protected:
    void SetUp() override {
        TextStateTest::SetUp();
        using namespace testing;
        Font header{};
        header.flags = kFontStroke;
        header.spacing = 1;
        Load(header, {StrokeRecord(7, 8, {{kPenLine, 6, 0}, {kPenLine, 6, 8}}),
                      StrokeRecord(5, 8, {{kPenMove, 0, 8}, {kPenLine, 4, 0}}),
                      StrokeRecord(3, 8, {})}, font_);
    }
    struct Segment {
        double x1, y1, x2, y2;
    };
    // The segments of "ab" at (x, y) turned by `degrees` about the viewport
    // origin, rounded half to even.
    static std::vector<Segment> Expected(double x, double y, double degrees) {
        const double t = degrees * std::numbers::pi / 180, c = std::cos(t), s = std::sin(t);
        auto turn = [&](double px, double py) {
            return std::pair{std::nearbyint(px * c + py * s), std::nearbyint(-px * s + py * c)};
        };
        const double b = x + 2 * 7 + 1;  // 'b' starts after 'a' and one pixel of spacing
        const auto a0 = turn(x, y), a1 = turn(x + 12, y), a2 = turn(x + 12, y + 12);
        const auto b0 = turn(b, y + 12), b1 = turn(b + 8, y);
        return {{a0.first, a0.second, a1.first, a1.second},
                {a1.first, a1.second, a2.first, a2.second},
                {b0.first, b0.second, b1.first, b1.second}};
    }
    static double Distance(double px, double py, const Segment& g) {
        const double dx = g.x2 - g.x1, dy = g.y2 - g.y1, length = dx * dx + dy * dy;
        double t = length == 0 ? 0 : ((px - g.x1) * dx + (py - g.y1) * dy) / length;
        t = std::clamp(t, 0.0, 1.0);
        return std::hypot(px - (g.x1 + t * dx), py - (g.y1 + t * dy));
    }
};

TEST_F(StrokeTest, RotatedStringsLieOnTheirTurnedSegments) {
    SetViewport(device, 0, 0, 319, 199);
    for (double degrees : {0.0, 30.0, 90.0, 270.0}) {
        SCOPED_TRACE(degrees);
        // Start where the turn brings the string to about (120, 100).
        const double t = degrees * std::numbers::pi / 180;
        const int x = int(std::lround(120 * std::cos(t) - 100 * std::sin(t)));
        const int y = int(std::lround(120 * std::sin(t) + 100 * std::cos(t)));
        ASSERT_EQ(SetTextTransform(device, 2, 1.5, degrees), kOk);
        FillRaw(device, 0);
        DrawText(device, x, y, "ab", 0xFFFFFF);
        const std::vector<Segment> segments = Expected(x, y, degrees);
        const Points ink = Ink(device);
        for (const Segment& g : segments) {
            EXPECT_TRUE(ink.count({int(g.x1), int(g.y1)})) << g.x1 << "," << g.y1;
            EXPECT_TRUE(ink.count({int(g.x2), int(g.y2)})) << g.x2 << "," << g.y2;
        }
        size_t expectedPixels = 0;
        for (const Segment& g : segments) {
            expectedPixels += size_t(std::max(std::abs(g.x2 - g.x1), std::abs(g.y2 - g.y1)));
        }
        EXPECT_GE(ink.size(), expectedPixels - 2);  // joints are shared
        for (const auto& [px, py] : ink) {
            double nearest = 1e9;
            for (const Segment& g : segments) nearest = std::min(nearest, Distance(px, py, g));
            EXPECT_LE(nearest, 0.75) << px << "," << py;
        }
    }
}

TEST_F(StrokeTest, SmoothStrokesBlendAndTheAdvanceIsReturned) {
    ASSERT_EQ(SetTextTransform(device, 2, 1.5, 0), kOk);
    SetTextStyle(device, kTextAlignLeft, kTextAlignTop, kTextSmooth);
    FillRaw(device, 0);
    EXPECT_EQ(DrawStrokeGlyph(device, 10, 10, 'b', 0xFFFFFF), 10);
    EXPECT_EQ(DrawStrokeGlyph(device, 10, 10, 'z', 0xFFFFFF), 0);  // missing: missingWidth 0
    bool partial = false;
    for (const auto& [x, y] : Ink(device)) {
        const uint32_t p = RawPixel(device, x, y) & 0xFF;
        partial = partial || (p > 0 && p < 0xF0);
    }
    EXPECT_TRUE(partial);
}

}  // namespace
}  // namespace orbex
