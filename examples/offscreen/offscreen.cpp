// offscreen: drawing with no window and no key.  The program sets the
// machine's settings itself: the headless display, and the screenshot file
// (its first argument, offscreen.png by default).  It draws a picture into
// an image through an image device, puts the image on the screen and
// closes the screen, which writes the screenshot; then it ends.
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
    config.screenshot = argc > 1 ? argv[1] : "offscreen.png";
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

    // On the (headless) screen: leaving graphics mode writes the screenshot.
    Device screen;
    const bool shown = CreateScreenDevice(screen, kWidth, kHeight, kScreenDepth32Or24, 0);
    if (shown) {
        PutImage(0, 0, picture, kTransferCopy, screen);
        DestroyScreenDevice(screen);
        std::printf("offscreen: wrote %s\n", config.screenshot.c_str());
    } else {
        std::fprintf(stderr, "offscreen: no %d x %d mode of 24 or 32 bits on this card\n", kWidth, kHeight);
    }
    FreeImage(picture);
    machine::Halt(shown ? 0 : 1);
}
