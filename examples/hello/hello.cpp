// hello: the smallest whole Orbex program.  It boots the virtual PC, starts
// the library, opens a 640 x 480 screen of 16 bits (15 where the card has no
// 5:6:5 mode), draws a frame of lines and a line of text, loads a PNG
// picture and puts it on the screen, waits for a key and closes everything
// in the reverse order.
//
// Run it from the repository's root, where it finds images/map01.png (or
// give another PNG file's DOS name, inside the drive, on the command line):
//
//   ORBEX_DISPLAY=headless ORBEX_KEYS="wait 1s; Esc" ORBEX_SCREENSHOT=build/default/hello.png build/default/hello
#include <cstdio>

#include "orbex.h"

using namespace orbex;

namespace {

// A colour is packed for the device's depth by the device itself.
uint32_t Rgb(const Device& screen, uint16_t red, uint16_t green, uint16_t blue) {
    return screen.PackColor(red, green, blue);
}

void DrawFrame(Device& screen) {
    const uint32_t white = Rgb(screen, 255, 255, 255), orange = Rgb(screen, 255, 160, 40);
    DrawLine(screen, 0, 0, 639, 0, white, 0);
    DrawLine(screen, 639, 0, 639, 479, white, 0);
    DrawLine(screen, 639, 479, 0, 479, white, 0);
    DrawLine(screen, 0, 479, 0, 0, white, 0);
    for (int i = 0; i <= 16; ++i) {
        DrawLine(screen, 20, 20 + i * 27, 20 + i * 37, 459, orange, kLineSmooth);
    }
}

// Text in the device's font (the built-in system font until another is
// loaded), centred on x and with its top at y.
void DrawGreeting(Device& screen) {
    SetTextStyle(screen, kTextAlignCentre, kTextAlignTop, kTextPut);
    DrawText(screen, 320, 40, "Hello from Orbex - press a key", Rgb(screen, 255, 255, 120));
}

// Loads a PNG file into an image of the screen's depth; false, with the
// library's message, when the file cannot be read.
bool LoadPicture(const char* name, Image& picture, const Device& screen) {
    FileStream file;
    file.Open(name, OpenModeRead);
    if (!file.IsOpen()) {
        std::fprintf(stderr, "hello: cannot open %s (DOS error %d)\n", name, file.errorInfo);
        return false;
    }
    const ErrorCode result = LoadPng(file, picture, screen.depth, 0);
    if (result != kOk) {
        std::fprintf(stderr, "hello: %s: error 0x%04X: %.*s\n", name, unsigned(result),
                     int(ErrorMessage(result).size()), ErrorMessage(result).data());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // 1. The machine: settings from the ORBEX_* variables; 2. the library.
    machine::Boot(machine::Config::FromEnvironment());
    StartOrbex();

    // 3. The screen: 16 bits, or 15 where the card has no 5:6:5 mode.
    Device screen;
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0)) {
        std::fprintf(stderr, "hello: no 640 x 480 mode of 15 or 16 bits on this card\n");
        machine::Halt(1);
    }

    // 4. Drawing: lines and text, then a picture put with mode 0 (a copy).
    DrawFrame(screen);
    DrawGreeting(screen);
    Image picture{};
    const char* name = argc > 1 ? argv[1] : "images/map01.png";
    const bool loaded = LoadPicture(name, picture, screen);
    if (loaded) PutImage(320 - int32_t(picture.width / 2), 240 - int32_t(picture.height / 2), picture, 0, screen);

    // 5. A key, then everything closed in the reverse order of opening.
    machine::ReadKey();
    FreeImage(picture);
    DestroyScreenDevice(screen);
    machine::Halt(loaded ? 0 : 1);
}
