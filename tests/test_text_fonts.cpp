// The fonts in fonts/, loaded from their files and drawn: the bold one-bit
// font's wide glyphs on both paths, the smooth font's sizes, the stroke
// font's whole character set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "formats/stream.h"
#include "support/drawing_fixture.h"
#include "text/font.h"
#include "text/text.h"

namespace orbex {
namespace {

using testing::FillRaw;
using testing::RawPixel;

using Points = std::set<std::pair<int, int>>;

Points Ink(const Device& device) {
    Points points;
    for (int y = 0; y < device.height; ++y) {
        for (int x = 0; x < device.width; ++x) {
            if (RawPixel(device, x, y) != 0) points.insert({x, y});
        }
    }
    return points;
}

std::string Printable() {
    std::string text;
    for (int c = 32; c <= 126; ++c) text += char(c);
    return text;
}

// The source tree is the machine's drive, as for a program run from it.
class FontFileTest : public testing::LibraryTestBase {
protected:
    machine::Config Configure() override {
        machine::Config config = LibraryTestBase::Configure();
        config.drive = ORBEX_SOURCE_DIR;
        return config;
    }
    void SetUp() override {
        LibraryTestBase::SetUp();
        ASSERT_EQ(AllocImage(image, 640, 200, 16, 1, 0), 0);
        ASSERT_TRUE(CreateImageDevice(device, image));
        for (auto [name, font] : {std::pair{"stroke", &stroke}, {"smooth", &smooth}, {"bold", &bold}}) {
            FileStream stream;
            stream.Open(std::string("fonts\\") + name + ".fnt", OpenModeRead);
            ASSERT_EQ(LoadFont(stream, *font), kOk) << name;
        }
    }
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(image);
        for (Font* font : {&stroke, &smooth, &bold}) FreeFont(*font);
        LibraryTestBase::TearDown();
    }
    Image image{};
    Device device;
    Font stroke{}, smooth{}, bold{};
};

TEST_F(FontFileTest, TheThreeFontsAreWhatTheyClaim) {
    for (const Font* font : {&stroke, &smooth, &bold}) {
        EXPECT_EQ(+font->firstChar, 32) << font->name;
        EXPECT_EQ(+font->lastChar, 126) << font->name;
    }
    EXPECT_STREQ(stroke.name, "Orbex Stroke");
    EXPECT_EQ(stroke.flags, kFontStroke);
    EXPECT_STREQ(smooth.name, "Orbex Smooth");
    EXPECT_EQ(+smooth.glyphKind, 3);
    EXPECT_EQ(+smooth.maxSizeIndex, 3);
    EXPECT_STREQ(bold.name, "Orbex Bold");
    EXPECT_EQ(+bold.glyphKind, kGlyphOneBit);
    EXPECT_GT(+bold.cellWidth, 32);  // the general path's second word
    EXPECT_EQ(bold.flags & kFontFixedCell, 0u);
    device.font = &bold;
    EXPECT_GT(TextWidth(device, "W"), 32);
    EXPECT_GT(TextWidth(device, "W"), TextWidth(device, "i"));  // proportional
    EXPECT_GT(TextWidth(device, "A"), 8);
}

// The bold font's cell is wider than 32 pixels, so its text takes the
// general path; a copy of the record that claims a 32-pixel cell takes the
// fast path with the same glyphs.  Both draw the same pixels, ink beyond
// column 32 included.
TEST_F(FontFileTest, WideBoldGlyphsAreTheSameOnBothPaths) {
    Font narrowCell = bold;  // shares the glyph block; never freed
    narrowCell.cellWidth = 32;
    const std::string text = "WMW mw";
    device.font = &bold;
    FillRaw(device, 0);
    DrawText(device, 10, 20, text, 0xFFFF);
    const Points general = Ink(device);
    device.font = &narrowCell;
    FillRaw(device, 0);
    DrawText(device, 10, 20, text, 0xFFFF);
    EXPECT_EQ(Ink(device), general);
    bool beyond32 = false;
    for (const auto& [x, y] : general) beyond32 = beyond32 || (x >= 10 + 32 && x < 10 + TextWidth(device, "W"));
    EXPECT_TRUE(beyond32);
}

TEST_F(FontFileTest, SmoothSizesGrowAndStopAtTheLargest) {
    device.font = &smooth;
    int previous = 0;
    for (int size = 0; size <= 3; ++size) {
        ASSERT_EQ(SetTextTransform(device, size, 1, 0) == kOk, size > 0);
        if (size == 0) device.textScaleX = 0;
        const int height = TextHeight(device, "Hg");
        EXPECT_GT(height, previous) << size;
        previous = height;
    }
    ASSERT_EQ(SetTextTransform(device, 9.7, 1, 0), kOk);
    EXPECT_EQ(TextHeight(device, "Hg"), previous);
    FillRaw(device, 0);
    DrawText(device, 5, 5, Printable().substr(0, 40), 0xFFFFFF);
    EXPECT_FALSE(Ink(device).empty());
}

TEST_F(FontFileTest, EveryStrokeCharacterDrawsWithinItsAdvance) {
    device.font = &stroke;
    ASSERT_EQ(SetTextTransform(device, 1, 1, 0), kOk);
    for (char c : Printable()) {
        FillRaw(device, 0);
        DrawText(device, 20, 20, std::string(1, c), 0xFFFF);
        const Points ink = Ink(device);
        EXPECT_EQ(ink.empty(), c == ' ') << c;
        for (const auto& [x, y] : ink) {
            EXPECT_TRUE(x >= 20 && x <= 20 + TextWidth(device, std::string(1, c))) << c;
            EXPECT_TRUE(y >= 20 && y <= 20 + TextHeight(device, std::string(1, c))) << c;
        }
    }
}

}  // namespace
}  // namespace orbex
