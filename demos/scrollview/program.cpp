// scrollview: a map larger than the screen scrolls in hardware under
// sprites (the logo, blended through its alpha, and balls with a colour
// key) that are drawn into the page not shown and flipped to at the
// retrace.  Arrows steer the scrolling, F toggles flipping against copying,
// V the wait for the retrace; the frame rate is drawn in the upper left
// corner; Esc ends the program.
//
// Each page is a virtual screen a margin larger than the visible one, and
// holds the part of the map around the view; the display start moves over
// it.  Only when the view would leave the part a page holds is the page
// drawn anew from the map, further on; otherwise a frame restores the map
// where that page's sprites were and draws them at their new places.
#include "demos/scrollview/program.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/graphics_core.h"
#include "device/device.h"
#include "device/image.h"
#include "device/pages.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "text/text.h"
#include "timing/stopwatch.h"
#include "transfer/transfer.h"

namespace {

using namespace orbex;

constexpr int32_t kScreenW = 640, kScreenH = 480;
constexpr int32_t kMapW = 1600, kMapH = 1200;
// A page: the visible screen and a margin around it (two of them fit in
// the card's 4 MiB at 16 bits).
constexpr int32_t kPageW = 1024, kPageH = 736;
constexpr int32_t kMostSpeed = 16;
constexpr int32_t kBallSize = 40;
constexpr double kRateSeconds = 0.5;  // the frame rate is measured over this long
constexpr uint8_t kEsc = 27;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;

struct Rect {
    int32_t x, y, w, h;
};

// What a page holds: the map from (originX, originY) on, and where sprites
// and the status line were drawn over it.
struct PageState {
    bool valid = false;
    int32_t originX = 0, originY = 0;
    std::vector<Rect> drawn;
};

struct Sprite {
    int32_t x, y, vx, vy;  // in map pixels
    const Image* image;
};

Device screen;
Image map, logo, ball;
FileStream file;
std::optional<Stopwatch> rateTimer;
std::array<PageState, 2> pages;
std::vector<Sprite> sprites;
int32_t viewX = 480, viewY = 360, speedX = 3, speedY = 2;
bool flipping = true, waitForRetrace = true, running = true;
uint32_t framesTimed = 0;
std::string rateText = "-- fps";

void Load(const char* name, Image& image, uint32_t flags) {
    file.Open(name, OpenModeRead);
    ErrorReportHook(LoadPng(file, image, screen.depth, flags));
}

// A shaded ball on a key colour, drawn at the screen's depth.
void MakeBall() {
    ErrorReportHook(AllocImage(ball, kBallSize, kBallSize, screen.depth, 1, 0));
    Device painter;
    if (!CreateImageDevice(painter, ball)) FatalWriteLine("Error while drawing the sprites");
    const uint32_t key = painter.PackColor(255, 0, 255);
    const int32_t r = kBallSize / 2;
    for (int32_t y = 0; y < kBallSize; ++y)
        for (int32_t x = 0; x < kBallSize; ++x) {
            const int32_t dx = x - r, dy = y - r, lx = x - r / 2, ly = y - r / 2;
            if (dx * dx + dy * dy >= r * r) {
                painter.PutPixel(x, y, key, painter);
                continue;
            }
            const int32_t light = std::max(0, 255 - (lx * lx + ly * ly) * 255 / (2 * r * r));
            painter.PutPixel(x, y, painter.PackColor(uint16_t(96 + light * 159 / 255), uint16_t(light / 3), 32), painter);
        }
    DestroyImageDevice(painter);
    ball.keyColour = key;
    ball.flags |= ImageKeyed;
}

void MakeSprites() {
    sprites = {{600, 400, 3, 2, &logo},  {900, 700, -2, 3, &logo},   {300, 900, 4, -3, &logo},
               {700, 500, -5, 4, &ball}, {1100, 300, 4, 5, &ball},  {500, 200, -3, -4, &ball}};
}

// Moves `at` by `speed` within 0..most, turning back at either end.
void Bounce(int32_t& at, int32_t& speed, int32_t most) {
    at += speed;
    if (at < 0 || at > most) {
        speed = -speed;
        at = std::clamp(at, 0, most);
    }
}

void Move() {
    Bounce(viewX, speedX, kMapW - kScreenW);
    Bounce(viewY, speedY, kMapH - kScreenH);
    for (Sprite& s : sprites) {
        Bounce(s.x, s.vx, kMapW - int32_t(s.image->width));
        Bounce(s.y, s.vy, kMapH - int32_t(s.image->height));
    }
}

// The map under `r` (page coordinates) into the page.
void RestoreMap(const PageState& page, const Rect& r) {
    SetViewport(screen, int16_t(r.x), int16_t(r.y), int16_t(r.x + r.w - 1), int16_t(r.y + r.h - 1));
    PutImage(-page.originX - r.x, -page.originY - r.y, map, kTransferCopy, screen);
}

bool HoldsTheView(const PageState& page) {
    return page.valid && viewX >= page.originX && viewY >= page.originY &&
           viewX + kScreenW <= page.originX + kPageW && viewY + kScreenH <= page.originY + kPageH;
}

// The page's map part, anew: the view in its middle, within the map.
void Reframe(PageState& page) {
    page.originX = std::clamp(viewX - (kPageW - kScreenW) / 2, 0, kMapW - kPageW);
    page.originY = std::clamp(viewY - (kPageH - kScreenH) / 2, 0, kMapH - kPageH);
    page.valid = true;
    page.drawn.clear();
    RestoreMap(page, {0, 0, kPageW, kPageH});
}

std::string StatusText() {
    const char* form = screen.pageMode == kPagesFlipped ? "flipping"
                       : flipping                       ? "copying (the card cannot flip)"
                                                        : "copying";
    return rateText + "  " + form + (waitForRetrace ? "  retrace wait" : "  no wait");
}

void DrawStatus(PageState& page) {
    const std::string text = StatusText();
    const Rect box{viewX - page.originX + 6, viewY - page.originY + 6, int32_t(TextWidth(screen, text)) + 8,
                   int32_t(TextHeight(screen, text)) + 6};
    const uint32_t shade = screen.PackColor(16, 20, 32), ink = screen.PackColor(255, 255, 255);
    for (int32_t y = 0; y < box.h; ++y) screen.HLine(box.x, box.y + y, box.w, shade, screen);
    DrawText(screen, box.x + 4, box.y + 3, text, ink);
    page.drawn.push_back(box);
}

void CountFrame() {
    ++framesTimed;
    const double seconds = double(rateTimer->LapMicroseconds()) * rateTimer->Resolution();
    if (seconds < kRateSeconds) return;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f fps", framesTimed / seconds);
    rateText = text;
    framesTimed = 0;
    rateTimer->Start();
}

void DrawFrame() {
    PageState& page = pages[screen.drawPage];
    if (!HoldsTheView(page)) Reframe(page);
    for (const Rect& r : page.drawn) RestoreMap(page, r);
    page.drawn.clear();
    SetViewport(screen, 0, 0, int16_t(screen.width - 1), int16_t(screen.height - 1));
    for (const Sprite& s : sprites) {
        const Rect r{s.x - page.originX, s.y - page.originY, int32_t(s.image->width), int32_t(s.image->height)};
        PutImage(r.x, r.y, *s.image, kTransferCopy, screen);
        page.drawn.push_back(r);
    }
    DrawStatus(page);
    SetScrollPosition(screen, viewX - page.originX, viewY - page.originY);
    FlipPage(screen, waitForRetrace);
}

// Two pages in video memory where the card can flip them, else (and when
// copying is asked for) the copied form; the pages start empty.
void LayOutPages() {
    SetScreenPages(screen, 2, flipping ? kPagesOrCopy : kPagesCopy);
    ErrorReportHook(SetVirtualScreen(screen, kPageW, kPageH));
    for (PageState& page : pages) page = PageState{};
}

void Steer(int32_t& speed, int32_t by) { speed = std::clamp(speed + by, -kMostSpeed, kMostSpeed); }

// At most one key a frame; arrows are extended keys (0, then the scan code).
void Keyboard() {
    if (!machine::KeyPressed()) return;
    const uint8_t key = machine::ReadKey();
    if (key == 0) {
        switch (machine::ReadKey()) {
            case kScanUp: Steer(speedY, -2); break;
            case kScanDown: Steer(speedY, 2); break;
            case kScanLeft: Steer(speedX, -2); break;
            case kScanRight: Steer(speedX, 2); break;
            default: break;
        }
        return;
    }
    switch (key) {
        case 'f': case 'F': flipping = !flipping; LayOutPages(); break;
        case 'v': case 'V': waitForRetrace = !waitForRetrace; break;
        case kEsc: running = false; break;
        default: break;
    }
}

}  // namespace

void scrollview::Run() {
    if (!CreateScreenDevice(screen, kScreenW, kScreenH, kScreenDepth16Or15, 0))
        FatalWriteLine("Error while initializing video mode");
    Load("images\\islands.png", map, 0);
    Load("images\\orbexsm2.png", logo, kPngAlphaTo32);
    MakeBall();
    MakeSprites();
    rateTimer.emplace();
    rateTimer->Start();
    LayOutPages();
    while (running) {
        Move();
        DrawFrame();
        CountFrame();
        Keyboard();
    }
    FreeImage(ball);
    FreeImage(logo);
    FreeImage(map);
    DestroyScreenDevice(screen);
    machine::Halt(0);
}
