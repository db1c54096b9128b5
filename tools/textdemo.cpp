// textdemo: every text feature on one 640 x 480 screen at 16 bits (15 on a
// card without 16), with the system font and the three fonts in fonts/ (run
// from the source tree, which holds fonts\stroke.fnt, fonts\smooth.fnt and
// fonts\bold.fnt).  Run
// headless with ORBEX_SCREENSHOT set to keep the picture:
//
//   ORBEX_DISPLAY=headless ORBEX_SCREENSHOT=docs/text.png build/default/textdemo
//
// Shown: the bold one-bit font (glyphs up to 40 pixels wide) with
// underline, the system font with underline and strike-through, the nine
// alignments around marked points, the four sizes of the multi-level font
// and a jittered line, additive and subtractive text, greys from
// GreyColour, the stroke font at three scales, plain and smoothed, a
// rosette of stroke text turned in steps of 30 degrees, and vertical text
// at 90 and 270 degrees in two fonts.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "core/graphics_core.h"
#include "core/startup.h"
#include "device/device.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "text/clipped_lines.h"
#include "text/font.h"
#include "text/text.h"

namespace orbex {
namespace {

Font strokeFont, smoothFont, boldFont;

uint32_t Rgb(const Device& device, int red, int green, int blue) {
    return device.PackColor(uint16_t(red), uint16_t(green), uint16_t(blue));
}

bool Load(const char* name, Font& font) {
    FileStream stream;
    stream.Open(name, OpenModeRead);
    const ErrorCode code = LoadFont(stream, font);
    if (code != kOk) std::printf("%s: error 0x%04X: %.*s\n", name, code, int(ErrorMessage(code).size()), ErrorMessage(code).data());
    return code == kOk;
}

void Style(Device& device, const Font& font, double scaleX, double scaleY, double direction,
           int16_t alignX = kTextAlignLeft, int16_t alignY = kTextAlignTop, uint32_t flags = 0) {
    device.font = &font;
    SetTextTransform(device, scaleX, scaleY, direction);
    SetTextStyle(device, alignX, alignY, flags);
}

void Background(Device& device) {
    SetViewport(device, 0, 0, 639, 479);
    for (int y = 0; y < 480; ++y) {
        device.HLine(0, y, 640, Rgb(device, 10 + y / 24, 14 + y / 20, 34 + y / 8), device);
    }
}

void Title(Device& device) {
    Style(device, boldFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextUnderline);
    DrawText(device, 14, 4, "Orbex Text", Rgb(device, 255, 214, 90));
    Style(device, SystemFont, 1, 1, 0);
    DrawText(device, 14, 64, "System font 8 x 8: The quick brown fox jumps over the lazy dog.",
             Rgb(device, 230, 230, 230));
    Style(device, SystemFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextUnderline);
    DrawText(device, 14, 78, "underlined", Rgb(device, 120, 220, 255));
    Style(device, SystemFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextStrikeOut);
    DrawText(device, 110, 78, "struck through", Rgb(device, 255, 120, 120));
    Style(device, SystemFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextUnderline | kTextStrikeOut);
    DrawText(device, 240, 78, "both", Rgb(device, 200, 255, 140));
}

// Nine alignments of one word around nine marked points.
void Alignments(Device& device) {
    const uint32_t mark = Rgb(device, 255, 80, 80);
    const char* names[3][3] = {{"left top", "centre top", "right top"},
                               {"left middle", "centre middle", "right middle"},
                               {"left bottom", "centre bottom", "right bottom"}};
    const int16_t alignX[3] = {kTextAlignLeft, kTextAlignCentre, kTextAlignRight};
    const int16_t alignY[3] = {kTextAlignTop, kTextAlignMiddle, kTextAlignBottom};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int x = 110 + column * 170, y = 112 + row * 26;
            DrawHLine(device, x - 3, y, 7, mark);
            DrawVLine(device, x, y - 3, 7, mark);
            Style(device, SystemFont, 1, 1, 0, alignX[column], alignY[row]);
            DrawText(device, x, y, names[row][column], Rgb(device, 240, 240, 200));
        }
    }
}

void Sizes(Device& device) {
    const uint32_t colours[4] = {Rgb(device, 255, 255, 255), Rgb(device, 150, 230, 255),
                                 Rgb(device, 255, 200, 120), Rgb(device, 190, 255, 160)};
    int y = 190;
    for (int size = 0; size < 4; ++size) {
        Style(device, smoothFont, size + 0.5, 1, 0);
        const std::string text = "Smooth size " + std::to_string(size);
        DrawText(device, 14, y, text, colours[size]);
        y += TextHeight(device, text) + 4;
    }
    // The same font with jitter switched on in its record for one line.
    smoothFont.flags |= kFontJitter;
    smoothFont.jitterX = 2;
    smoothFont.jitterY = 3;
    Style(device, smoothFont, 1.5, 1, 0);
    DrawText(device, 14, y, "jittered, size 1", Rgb(device, 255, 150, 220));
    smoothFont.flags &= ~kFontJitter;
    smoothFont.jitterX = smoothFont.jitterY = 0;
}

// Overlapping words in add mode: red, green and blue meet in white.  Below,
// subtracted text cuts into a light bar; then a row of GreyColour levels.
void Modes(Device& device) {
    const int x = 14, y = 362;
    const uint32_t colours[3] = {Rgb(device, 230, 40, 40), Rgb(device, 40, 230, 40), Rgb(device, 40, 40, 230)};
    for (int i = 0; i < 3; ++i) {
        Style(device, boldFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextAdd);
        DrawText(device, x + i * 7, y + i * 5, "Add", colours[i]);
    }
    for (int row = 0; row < 22; ++row) device.HLine(120, y + 4 + row, 150, Rgb(device, 220, 220, 220), device);
    Style(device, SystemFont, 1, 1, 0, kTextAlignLeft, kTextAlignTop, kTextSubtract);
    DrawText(device, 128, y + 11, "subtracted text", Rgb(device, 200, 120, 40));
    Style(device, SystemFont, 1, 1, 0);
    for (int level = 0; level < 16; ++level) {
        DrawText(device, 14 + level * 16, 432, "#", GreyColour(device, uint8_t(level * 17)));
    }
    DrawText(device, 14, 446, "GreyColour 0 to 255", GreyColour(device, 200));
}

void Strokes(Device& device) {
    const double scales[3] = {0.7, 1.0, 1.4};
    int y = 192;
    for (int i = 0; i < 3; ++i) {
        Style(device, strokeFont, scales[i], scales[i], 0, kTextAlignLeft, kTextAlignTop, i == 2 ? kTextSmooth : 0);
        DrawText(device, 270, y, i == 2 ? "Stroke, smooth" : "Stroke font 0123", Rgb(device, 255, 240, 160));
        y += TextHeight(device, "Stroke") + 2;
    }
}

// Stroke text turns about the viewport's origin, so each word starts where
// the inverse turn puts the rosette's centre.
void Rosette(Device& device) {
    const double cx = 500, cy = 380;
    SetViewport(device, 0, 0, 639, 479);
    for (int step = 0; step < 12; ++step) {
        const double degrees = step * 30, t = degrees * std::numbers::pi / 180;
        const double x = cx * std::cos(t) - cy * std::sin(t), y = cx * std::sin(t) + cy * std::cos(t);
        Style(device, strokeFont, 0.8, 0.8, degrees, kTextAlignLeft, kTextAlignTop, kTextSmooth);
        const int shade = 120 + step * 11;
        DrawText(device, int(std::lround(x + 22)), int(std::lround(y - 9)), "Orbex",
                 Rgb(device, shade, 255 - step * 8, 140 + step * 9));
    }
}

void Vertical(Device& device) {
    Style(device, SystemFont, 1, 1, 90, kTextAlignLeft, kTextAlignTop, kTextUnderline);
    DrawText(device, 612, 20, "upwards at 90 degrees", Rgb(device, 140, 255, 200));
    Style(device, SystemFont, 1, 1, 270);
    DrawText(device, 626, 20, "downwards at 270", Rgb(device, 255, 180, 140));
    Style(device, boldFont, 1, 1, 270);
    DrawText(device, 545, 10, "Bold 270", Rgb(device, 200, 200, 255));
}

}  // namespace
}  // namespace orbex

int main() {
    using namespace orbex;
    machine::Config config = machine::Config::FromEnvironment();
    config.stdinText = "\n";
    machine::Boot(config);
    StartOrbex();
    if (!Load("fonts\\stroke.fnt", strokeFont) || !Load("fonts\\smooth.fnt", smoothFont) ||
        !Load("fonts\\bold.fnt", boldFont)) {
        machine::Halt(1);
    }
    Device screen;
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0)) {
        std::printf("Error while initializing video mode\n");
        machine::Halt(1);
    }
    Background(screen);
    Title(screen);
    Alignments(screen);
    Sizes(screen);
    Modes(screen);
    Strokes(screen);
    Rosette(screen);
    Vertical(screen);
    // In a window or a page (or with a key script) the picture stays until a
    // key; headless without keys it is left at once, screenshot taken.
    if (machine::KeysCanArrive()) machine::ReadKey();
    DestroyScreenDevice(screen);
    for (Font* font : {&strokeFont, &smoothFont, &boldFont}) FreeFont(*font);
    machine::Halt(0);
}
