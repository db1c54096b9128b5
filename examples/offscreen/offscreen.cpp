// offscreen: drawing with no window and no key.  The program sets the
// machine's display itself (headless), draws a picture into an image
// through an image device and writes the image as a PNG file with
// SavePngFile, under the DOS name its first argument gives (offscreen.png
// by default), inside the machine's drive; then it ends.
//
//   build/default/offscreen build/default/offscreen.png
#include <cstdio>

#include "orbex.h"

using namespace orbex;

namespace {

constexpr int kWidth = 320, kHeight = 200;

// A colour wheel of lines from the centre, a frame, and a caption.
void Draw(Device& device) {
    for (int y = 0; y < kHeight; ++y) {
        device.HLine(0, y, kWidth, device.PackColor(16, 24, 40 + y / 3), device);
    }
    for (int i = 0; i < 64; ++i) {
        const int x = i < 32 ? i * 10 : kWidth - 1 - (i - 32) * 10, y = i < 32 ? 0 : kHeight - 1;
        DrawLine(device, kWidth / 2, kHeight / 2, x, y, device.PackColor(255 - i * 3, 80 + i * 2, i * 4), kLineSmooth);
    }
    DrawHLine(device, 0, 0, kWidth, device.PackColor(255, 255, 255));
    DrawHLine(device, 0, kHeight - 1, kWidth, device.PackColor(255, 255, 255));
    SetTextStyle(device, kTextAlignCentre, kTextAlignMiddle, kTextPut);
    DrawText(device, kWidth / 2, kHeight / 2, " drawn off-screen ", device.PackColor(255, 255, 160));
}

}  // namespace

int main(int argc, char** argv) {
    machine::Config config = machine::Config::FromEnvironment();
    config.display = "headless";
    machine::Boot(config);
    StartOrbex();

    // The picture, drawn into an image of 32 bits.
    Image picture{};
    Device device;
    if (AllocImage(picture, kWidth, kHeight, 32, 1, 0) != kOk || !CreateImageDevice(device, picture)) {
        std::fprintf(stderr, "offscreen: no memory for the picture\n");
        machine::Halt(1);
    }
    Draw(device);
    DestroyImageDevice(device);

    // The file is written whole or not at all.
    const char* name = argc > 1 ? argv[1] : "offscreen.png";
    const ErrorCode saved = SavePngFile(name, picture);
    if (saved == kOk) {
        std::printf("offscreen: wrote %s\n", name);
    } else {
        std::fprintf(stderr, "offscreen: %s: error 0x%04X: %.*s\n", name, unsigned(saved),
                     int(ErrorMessage(saved).size()), ErrorMessage(saved).data());
    }
    FreeImage(picture);
    machine::Halt(saved == kOk ? 0 : 1);
}
