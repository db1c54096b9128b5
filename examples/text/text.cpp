// text: the fonts of the package, text aligned about a point, and stroke
// text turned to any angle.  The fonts come from the folder the package
// names (ORBEX_FONT_DIR, from Orbex_FONT_DIR or pkg-config's fontdir); it
// waits for a key:
//
//   ORBEX_DISPLAY=headless ORBEX_KEYS="wait 1s; Esc" ORBEX_SCREENSHOT=build/default/text.png build/default/text
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "orbex.h"

#ifndef ORBEX_FONT_DIR
#define ORBEX_FONT_DIR "fonts"
#endif

using namespace orbex;

namespace {

// Says why a font could not be had, in the library's words.
bool Failed(const std::string& path, ErrorCode code) {
    std::fprintf(stderr, "text: %s: error 0x%04X: %.*s\n", path.c_str(), unsigned(code),
                 int(ErrorMessage(code).size()), ErrorMessage(code).data());
    return false;
}

// LoadFont reads a stream.  The package's fonts lie outside the machine's
// drive, so the file's bytes go into a MemoryStream with a block of its own
// (LoadFont destroys the stream, which frees the block).  A stream whose
// block the heap could not give is empty.
bool LoadFontFile(const char* name, Font& font) {
    const std::string path = std::string(ORBEX_FONT_DIR) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) {
        std::fprintf(stderr, "text: cannot read %s\n", path.c_str());
        return false;
    }
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(bytes.size()));
    if (stream.Size() != int32_t(bytes.size())) return Failed(path, kErrorOutOfMemory);
    std::memcpy(HostPointer(stream.base, uint32_t(bytes.size())), bytes.data(), bytes.size());
    const ErrorCode result = LoadFont(stream, font);
    return result == kOk || Failed(path, result);
}

// Text in `font` at the scales and direction given, aligned as asked.
void Write(Device& screen, const Font& font, int x, int y, const char* text, uint32_t colour,
           double scale = 1, double direction = 0, int16_t alignX = kTextAlignLeft,
           int16_t alignY = kTextAlignTop) {
    screen.font = &font;
    SetTextTransform(screen, scale, scale, direction);
    SetTextStyle(screen, alignX, alignY, kTextPut);
    DrawText(screen, x, y, text, colour);
}

// The nine alignments of one word, each about its own point (a cross):
// right, centre and left of it across, bottom, middle and top down.
void Alignments(Device& screen, const Font& font, int x, int y) {
    const uint32_t red = screen.PackColor(255, 80, 80), white = screen.PackColor(255, 255, 255);
    const int16_t across[] = {kTextAlignRight, kTextAlignCentre, kTextAlignLeft};
    const int16_t down[] = {kTextAlignBottom, kTextAlignMiddle, kTextAlignTop};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const int px = x + (column - 1) * 110, py = y + (row - 1) * 50;
            DrawHLine(screen, px - 4, py, 9, red);
            DrawVLine(screen, px, py - 4, 9, red);
            Write(screen, font, px, py, "Orbex", white, 1, 0, across[column], down[row]);
        }
    }
}

// Stroke text turned in steps of 30 degrees about (cx, cy).  A direction
// turns the text's position about the viewport's origin with it, so each
// word is placed at the centre turned back by its own angle.
void Rosette(Device& screen, const Font& font, double cx, double cy) {
    for (int degrees = 0; degrees < 360; degrees += 30) {
        const double t = degrees * std::numbers::pi / 180;
        const double x = cx * std::cos(t) - cy * std::sin(t), y = cx * std::sin(t) + cy * std::cos(t);
        const uint32_t colour = screen.PackColor(120 + degrees / 3, 255 - degrees / 2, 160);
        Write(screen, font, int(std::lround(x + 28)), int(std::lround(y - 9)), "Orbex", colour, 0.8, degrees);
    }
}

}  // namespace

int main() {
    machine::Boot(machine::Config::FromEnvironment());
    StartOrbex();
    Device screen;
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0)) {
        std::fprintf(stderr, "text: no 640 x 480 mode of 15 or 16 bits on this card\n");
        machine::Halt(1);
    }
    Font bold{}, smooth{}, stroke{};
    const bool loaded = LoadFontFile("bold.fnt", bold) && LoadFontFile("smooth.fnt", smooth) &&
                        LoadFontFile("stroke.fnt", stroke);
    if (loaded) {
        Write(screen, bold, 320, 12, "Orbex text", screen.PackColor(255, 200, 80), 1, 0, kTextAlignCentre);
        Write(screen, smooth, 24, 80, "Smooth, size 2", screen.PackColor(160, 220, 255), 2);
        Alignments(screen, SystemFont, 180, 270);  // the font every device starts with
        Rosette(screen, stroke, 480, 330);
        machine::ReadKey();
    }
    DestroyScreenDevice(screen);
    FreeFont(stroke);
    FreeFont(smooth);
    FreeFont(bold);
    machine::Halt(loaded ? 0 : 1);
}
