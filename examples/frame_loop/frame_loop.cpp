// frame_loop: a paced animation.  Each frame is drawn into an off-screen
// image through an image device and put on the screen with one PutImage, so
// the screen never shows a half-drawn frame.  The keyboard poll of a frame
// waits for the screen's retrace, which paces the loop at the display's 60
// frames a second.  The arrow keys push the ball, Space stops it, Esc ends.
//
//   ORBEX_DISPLAY=headless ORBEX_CLOCK=virtual ORBEX_KEYS="wait 1s; Right; wait 1s; Esc" ORBEX_SCREENSHOT=build/default/frame_loop.png build/default/frame_loop
#include <cmath>
#include <cstdio>

#include "orbex.h"

using namespace orbex;

namespace {

constexpr int kWidth = 640, kHeight = 480, kRadius = 28;
constexpr uint8_t kEsc = 27, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D;

struct Ball {
    int x = kWidth / 3, y = kHeight / 3, dx = 4, dy = 3;
};

// Bands that scroll by one pixel a frame, then the ball as one horizontal
// run per row of its disc.
void DrawFrame(Device& frame, const Ball& ball, int tick) {
    for (int y = 0; y < kHeight; ++y) {
        const int band = ((y + tick) / 16) % 2 ? 40 : 24;
        frame.HLine(0, y, kWidth, frame.PackColor(band, band, 64 + y / 8), frame);
    }
    const uint32_t orange = frame.PackColor(255, 150, 40);
    for (int dy = -kRadius; dy <= kRadius; ++dy) {
        const int half = int(std::sqrt(double(kRadius * kRadius - dy * dy)));
        frame.HLine(ball.x - half, ball.y + dy, 2 * half + 1, orange, frame);
    }
    SetTextStyle(frame, kTextAlignLeft, kTextAlignTop, kTextPut);
    DrawText(frame, 8, 8, "Arrows push the ball, Space stops it, Esc ends", frame.PackColor(255, 255, 255));
}

// The ball bounces off the edges.
void Move(Ball& ball) {
    ball.x += ball.dx;
    ball.y += ball.dy;
    if (ball.x < kRadius || ball.x >= kWidth - kRadius) ball.dx = -ball.dx;
    if (ball.y < kRadius || ball.y >= kHeight - kRadius) ball.dy = -ball.dy;
}

// At most one key a frame; false for Esc.  An extended key (the arrows)
// reads as 0, then its scan code.
bool Steer(Ball& ball) {
    if (!machine::KeyPressed()) return true;
    const uint8_t key = machine::ReadKey();
    if (key == kEsc) return false;
    if (key == ' ') ball.dx = ball.dy = 0;
    if (key != 0) return true;
    switch (machine::ReadKey()) {
        case kUp: --ball.dy; break;
        case kDown: ++ball.dy; break;
        case kLeft: --ball.dx; break;
        case kRight: ++ball.dx; break;
        default: break;
    }
    return true;
}

}  // namespace

int main() {
    machine::Boot(machine::Config::FromEnvironment());
    StartOrbex();
    Device screen;
    if (!CreateScreenDevice(screen, kWidth, kHeight, kScreenDepth16Or15, 0)) {
        std::fprintf(stderr, "frame_loop: no 640 x 480 mode of 15 or 16 bits on this card\n");
        machine::Halt(1);
    }
    // The off-screen frame: an image of the screen's depth and a device on it.
    Image image{};
    Device frame;
    if (AllocImage(image, kWidth, kHeight, screen.depth, 1, 0) != kOk || !CreateImageDevice(frame, image)) {
        std::fprintf(stderr, "frame_loop: no memory for the frame\n");
        DestroyScreenDevice(screen);
        machine::Halt(1);
    }

    Ball ball;
    for (int tick = 0; Steer(ball); ++tick) {
        Move(ball);
        DrawFrame(frame, ball, tick);
        PutImage(0, 0, image, kTransferCopy, screen);
    }

    DestroyImageDevice(frame);
    FreeImage(image);
    DestroyScreenDevice(screen);
    machine::Halt(0);
}
