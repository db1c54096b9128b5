// pictures: two pictures loaded, scaled smoothly to fill most of the
// screen and cross-faded into each other and back, once every four seconds,
// until a key is pressed.  Run it from the repository's root, where the
// pictures are (or name two other files of equal size on the command line,
// PNG, BMP, PCX or TGA, as DOS names inside the drive):
//
//   ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_KEYS="wait 1s; Esc" ORBEX_SCREENSHOT=build/default/pictures.png build/default/pictures
#include <cstdio>

#include "orbex.h"

using namespace orbex;

namespace {

// Loads a picture file (LoadPicture tells its format) into a 32-bit image
// (the cross-fade mixes 24- or 32-bit images); false, with the reason, when
// it cannot.
bool Load(const char* name, Image& picture) {
    FileStream file;
    file.Open(name, OpenModeRead);
    if (!file.IsOpen()) {
        std::fprintf(stderr, "pictures: cannot open %s (DOS error %d)\n", name, file.errorInfo);
        return false;
    }
    const ErrorCode result = LoadPicture(file, picture, 32, 0);
    if (result != kOk) {
        std::fprintf(stderr, "pictures: %s: error 0x%04X: %.*s\n", name, unsigned(result),
                     int(ErrorMessage(result).size()), ErrorMessage(result).data());
    }
    return result == kOk;
}

// The weight of frame `tick`: 0 (all the first picture) up to 255 (all the
// second) and back, 240 frames a round.
uint16_t Weight(int tick) {
    const int phase = tick % 240;
    return uint16_t((phase < 120 ? phase : 240 - phase) * 255 / 120);
}

}  // namespace

int main(int argc, char** argv) {
    machine::Boot(machine::Config::FromEnvironment());
    StartOrbex();
    Device screen;
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0)) {
        std::fprintf(stderr, "pictures: no 640 x 480 mode of 15 or 16 bits on this card\n");
        machine::Halt(1);
    }
    Image first{}, second{}, mixed{};
    const bool loaded = Load(argc > 2 ? argv[1] : "images/map01.png", first) &&
                        Load(argc > 2 ? argv[2] : "images/map05.png", second);
    ErrorCode mix = loaded ? kOk : kErrorFile;

    // Each frame: mix the two at the frame's weight, then draw the mix
    // scaled to 448 x 448 with area weighting, dithered down to the screen's
    // depth.  The small originals stay at the sides, scaled by nearest pixel.
    if (loaded) {
        screen.StretchImage(first, 16, 176, 80, 80, kTransferCopy, screen);
        screen.StretchImage(second, 544, 176, 80, 80, kTransferCopy, screen);
    }
    for (int tick = 0; mix == kOk && !machine::KeyPressed(); ++tick) {
        mix = CrossFadeImages(first, second, mixed, Weight(tick));
        if (mix == kOk) screen.StretchImage(mixed, 96, 16, 448, 448, StretchSmooth | TransferDither, screen);
    }
    if (mix != kOk && loaded) std::fprintf(stderr, "pictures: cross-fade: error 0x%04X\n", unsigned(mix));

    FreeImage(mixed);
    FreeImage(second);
    FreeImage(first);
    DestroyScreenDevice(screen);
    machine::Halt(mix == kOk ? 0 : 1);
}
