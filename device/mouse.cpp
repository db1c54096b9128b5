// The mouse through interrupt 33h, and the cursor the library draws.
//
// The cursor is drawn pixel by pixel through the device's own PutPixel and
// GetPixel slots: it is at most 32 x 32 pixels, and the slots already know
// every depth and access kind (the bank of each pixel included), so one
// routine serves them all.  What lay under it is kept as pixel values of
// the device's depth and put back the same way.
//
// On a screen of one page the device's drawing slots are replaced, while
// the cursor is shown, by forms that lift the cursor off the screen when
// the drawing's bounding box meets it and put it back afterwards.  Drawing
// that reaches the memory itself (flood fill, clearing) brackets itself
// with OverlayBracketHook.  On a screen with pages the slots stay as they
// are: FlipPage draws the cursor into the page it shows and takes it out of
// the page the device draws into next (device/pages.cpp calls the Cursor*
// steps below).
#include "device/mouse.h"

#include <algorithm>
#include <array>

#include "device/device_internal.h"
#include "device/pages.h"
#include "machine/machine.h"
#include "pixel/color.h"

namespace orbex {
namespace {

constexpr uint32_t kSide = kMouseCursorMaxSide;
constexpr uint32_t kMostPages = 3;

// The arrow: X black, . white, blanks transparent.
constexpr const char* kArrow[] = {
    "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ",
    "X.....X    ", "X......X   ", "X.......X  ", "X........X ", "X.....XXXXX", "X..X..X    ",
    "X.X X..X   ", "XX  X..X   ", "X    X..X  ", "     X..X  ", "      XX   ",
};

struct Picture {
    uint32_t width = 0, height = 0;
    int32_t hotX = 0, hotY = 0;
    std::array<uint32_t, kSide * kSide> rgb{};   // 0x00RRGGBB
    std::array<bool, kSide * kSide> opaque{};
};

// What one drawing of the cursor covers and what lay there.  The picture
// does not change while it is drawn (SetMouseCursor takes it away first).
struct Under {
    bool drawn = false;
    int32_t left = 0, top = 0;      // the picture's top-left corner, absolute
    std::array<uint32_t, kSide * kSide> pixels{};
};

struct Cursor {
    Picture picture;
    std::array<uint32_t, kSide * kSide> packed{};  // the picture at the device's depth
    Device* device = nullptr;  // the screen it is shown on
    bool shown = false;
    bool wrapped = false;      // the device's slots are the guarded forms
    Device slots;              // the device's own slots while wrapped
    Under single;              // one page
    Under pages[kMostPages];   // pages: per page; copied: [0], on the screen
    int32_t x = 0, y = 0;      // the pointer, device coordinates
};

Cursor g_cursor;

void UseArrow(Picture& p) {
    p = Picture{};
    p.height = uint32_t(std::size(kArrow));
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; kArrow[y][x]; ++x) {
            p.width = std::max(p.width, x + 1);
            p.opaque[y * kSide + x] = kArrow[y][x] != ' ';
            p.rgb[y * kSide + x] = kArrow[y][x] == '.' ? 0xFFFFFFu : 0;
        }
}

const Picture& CurrentPicture() {
    if (g_cursor.picture.width == 0) UseArrow(g_cursor.picture);
    return g_cursor.picture;
}

// --- the driver --------------------------------------------------------------

struct Registers {
    uint16_t ax, bx, cx, dx;
};

Registers Int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    machine::RealModeRegisters regs{};
    regs.eax = ax;
    regs.ebx = bx;
    regs.ecx = cx;
    regs.edx = dx;
    if (!machine::SimulateRealModeInterrupt(0x33, regs)) return {0, 0, 0, 0};
    return {uint16_t(regs.eax), uint16_t(regs.ebx), uint16_t(regs.ecx), uint16_t(regs.edx)};
}

bool g_present = false;

// The screen whose coordinates the mouse speaks: the cursor's, or the one open.
const Device* CoordinateScreen() { return g_cursor.device ? g_cursor.device : ActiveScreenDevice(); }
int32_t ScrollX() { const Device* s = CoordinateScreen(); return s ? int32_t(s->scrollX) : 0; }
int32_t ScrollY() { const Device* s = CoordinateScreen(); return s ? int32_t(s->scrollY) : 0; }

// --- drawing the cursor -----------------------------------------------------------

// The whole device as the viewport while the cursor is drawn, the
// program's viewport back afterwards.
class WholeViewport {
public:
    explicit WholeViewport(Device& device) : device_(device), saved_(device) {
        SetWholeViewport(device);
    }
    ~WholeViewport() {
        device_.viewLeft = saved_.viewLeft;
        device_.viewTop = saved_.viewTop;
        device_.viewRight = saved_.viewRight;
        device_.viewBottom = saved_.viewBottom;
        device_.viewWidth = saved_.viewWidth;
        device_.viewHeight = saved_.viewHeight;
        device_.viewWidth32 = saved_.viewWidth32;
        device_.viewHeight32 = saved_.viewHeight32;
        device_.viewHalfWidth = saved_.viewHalfWidth;
        device_.viewHalfHeight = saved_.viewHalfHeight;
    }
    WholeViewport(const WholeViewport&) = delete;
    WholeViewport& operator=(const WholeViewport&) = delete;

private:
    Device& device_;
    const Device saved_;
};

// The slots that draw the cursor on `target`: its own, or the ones the
// guarded forms stand in for.
const Device& SlotsOf(const Device& target) {
    return g_cursor.wrapped && &target == g_cursor.device ? g_cursor.slots : target;
}

// Calls `visit(x, y, at)` for each opaque pixel of the picture with its
// top-left corner at (left, top) that lies on the device.
template <class Visit>
void ForEachPixel(const Device& target, int32_t left, int32_t top, Visit visit) {
    const Picture& p = CurrentPicture();
    const int32_t x1 = std::max(left, 0), y1 = std::max(top, 0);
    const int32_t x2 = std::min<int32_t>(left + int32_t(p.width), target.width);
    const int32_t y2 = std::min<int32_t>(top + int32_t(p.height), target.height);
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x) {
            const uint32_t at = uint32_t(y - top) * kSide + uint32_t(x - left);
            if (p.opaque[at]) visit(x, y, at);
        }
}

// Draws the cursor at the pointer, keeping what lay under it.
void Draw(Device& target, Under& under) {
    const Picture& p = CurrentPicture();
    const Device& slots = SlotsOf(target);
    under.drawn = true;
    under.left = g_cursor.x - p.hotX;
    under.top = g_cursor.y - p.hotY;
    WholeViewport whole(target);
    ForEachPixel(target, under.left, under.top, [&](int32_t x, int32_t y, uint32_t at) {
        under.pixels[at] = slots.GetPixel(x, y, target);
        slots.PutPixel(x, y, g_cursor.packed[at], target);
    });
}

// Puts back what lay under the cursor.
void Erase(Device& target, Under& under) {
    if (!under.drawn) return;
    under.drawn = false;
    const Device& slots = SlotsOf(target);
    WholeViewport whole(target);
    ForEachPixel(target, under.left, under.top,
                 [&](int32_t x, int32_t y, uint32_t at) { slots.PutPixel(x, y, under.pixels[at], target); });
}

// Whether the absolute rectangle (corners in any order, inclusive) meets
// the cursor drawn on a one-page screen.
bool Meets(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const Under& u = g_cursor.single;
    if (!u.drawn) return false;
    const Picture& p = CurrentPicture();
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return x2 >= u.left && x1 < u.left + int32_t(p.width) && y2 >= u.top && y1 < u.top + int32_t(p.height);
}

// Whether `device` draws where the cursor is drawn: the cursor's screen,
// or a copy of its record (which carries the guarded slots and may have a
// viewport of its own).
bool SharesTheCursor(const Device& device) {
    const Device* screen = g_cursor.device;
    return screen && g_cursor.wrapped &&
           (&device == screen ||
            (device.kind == kDeviceKindScreen && device.writeSelector == screen->writeSelector &&
             device.baseOffset == screen->baseOffset && device.lineOffset == screen->lineOffset));
}

// Lifts the cursor off a one-page screen for a drawing that may touch it,
// and puts it back when the drawing is done.
class Lift {
public:
    Lift(const Device& device, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
        lifted_ = SharesTheCursor(device) && Meets(clamp(x1), clamp(y1), clamp(x2), clamp(y2));
        if (lifted_) Erase(*g_cursor.device, g_cursor.single);
    }
    ~Lift() {
        if (lifted_) Draw(*g_cursor.device, g_cursor.single);
    }
    Lift(const Lift&) = delete;
    Lift& operator=(const Lift&) = delete;

private:
    bool lifted_;
};

// The device's own slots, which the guarded forms call.
const Device& Own() { return g_cursor.slots; }

// --- the guarded slots -------------------------------------------------------------

void GuardedBlendPixel(int32_t x, int32_t y, uint32_t colour, uint16_t alpha, Device& d) {
    Lift lift(d, x, y, x, y);
    Own().BlendPixel(x, y, colour, alpha, d);
}
void GuardedPutPixel(int32_t x, int32_t y, uint32_t colour, Device& d) {
    Lift lift(d, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop);
    Own().PutPixel(x, y, colour, d);
}
uint32_t GuardedGetPixel(int32_t x, int32_t y, Device& d) {
    Lift lift(d, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop);
    return Own().GetPixel(x, y, d);
}
void GuardedAddPixel(int32_t x, int32_t y, uint32_t colour, Device& d) {
    Lift lift(d, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop);
    Own().AddPixel(x, y, colour, d);
}
void GuardedSubPixel(int32_t x, int32_t y, uint32_t colour, Device& d) {
    Lift lift(d, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop, int64_t(x) + d.viewLeft, int64_t(y) + d.viewTop);
    Own().SubPixel(x, y, colour, d);
}
void GuardedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, Device& d) {
    Lift lift(d, x1, y1, x2, y2);
    Own().Line(x1, y1, x2, y2, colour, d);
}
void GuardedHLine(int32_t x, int32_t y, int32_t length, uint32_t colour, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax + length, ay);
    Own().HLine(x, y, length, colour, d);
}
void GuardedVLine(int16_t x, int16_t y, int16_t length, uint32_t colour, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax, ay + length);
    Own().VLine(x, y, length, colour, d);
}
void GuardedStyledHLine(int16_t x, int16_t y, int16_t length, uint32_t colour, uint32_t mode, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax + length, ay);
    Own().StyledHLine(x, y, length, colour, mode, d);
}
void GuardedPutBitmap(int32_t x, int32_t y, const BitmapRows& bitmap, uint32_t colour, Device& d) {
    Lift lift(d, x, y, int64_t(x) + bitmap.width, int64_t(y) + bitmap.height);
    Own().PutBitmap(x, y, bitmap, colour, d);
}
void GuardedPutImageDirect(int32_t x, int32_t y, const Image& image, uint32_t mode, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax + image.width, ay + image.height);
    Own().PutImageDirect(x, y, image, mode, d);
}
void GuardedPutImageConverted(int32_t x, int32_t y, const Image& image, uint32_t mode, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax + image.width, ay + image.height);
    Own().PutImageConverted(x, y, image, mode, d);
}
void GuardedGetImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image, Device& d) {
    Lift lift(d, int64_t(x1) + d.viewLeft, int64_t(y1) + d.viewTop, int64_t(x2) + d.viewLeft,
              int64_t(y2) + d.viewTop);
    Own().GetImage(x1, y1, x2, y2, image, d);
}
void GuardedStretchImage(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t mode, Device& d) {
    const int64_t ax = int64_t(x) + d.viewLeft, ay = int64_t(y) + d.viewTop;
    Lift lift(d, ax, ay, ax + w, ay + h);
    Own().StretchImage(image, x, y, w, h, mode, d);
}

const Device kGuarded = [] {
    Device d;
    d.BlendPixel = GuardedBlendPixel;
    d.PutPixel = GuardedPutPixel;
    d.GetPixel = GuardedGetPixel;
    d.AddPixel = GuardedAddPixel;
    d.SubPixel = GuardedSubPixel;
    d.Line = GuardedLine;
    d.HLine = GuardedHLine;
    d.VLine = GuardedVLine;
    d.StyledHLine = GuardedStyledHLine;
    d.PutBitmap = GuardedPutBitmap;
    d.PutImageDirect = GuardedPutImageDirect;
    d.PutImageConverted = GuardedPutImageConverted;
    d.GetImage = GuardedGetImage;
    d.StretchImage = GuardedStretchImage;
    return d;
}();

// Drawing that reaches the memory itself: the cursor off for all of it.
void Bracket(Device& device, bool begin) {
    if (!SharesTheCursor(device)) return;
    if (begin) Erase(*g_cursor.device, g_cursor.single);
    else if (g_cursor.shown) Draw(*g_cursor.device, g_cursor.single);
}

// --- showing on a screen --------------------------------------------------------

bool OnePage(const Device& screen) { return screen.pageMode == kPagesSingle; }

void Repack(const Device& screen) {
    const Picture& p = CurrentPicture();
    for (uint32_t at = 0; at < kSide * kSide; ++at)
        if (p.opaque[at])
            g_cursor.packed[at] = screen.PackColor(uint16_t(p.rgb[at] >> 16 & 0xFF), uint16_t(p.rgb[at] >> 8 & 0xFF),
                                                   uint16_t(p.rgb[at] & 0xFF));
}

// The one-page form on: the guarded slots in, the cursor drawn.
void Attach(Device& screen) {
    Repack(screen);
    if (!OnePage(screen)) return;
    CopyDrawingSlots(g_cursor.slots, screen);
    CopyDrawingSlots(screen, kGuarded);
    g_cursor.wrapped = true;
    OverlayBracketHook = Bracket;
    Draw(screen, g_cursor.single);
}

// And off: the cursor away, the device's own slots back.
void Detach(Device& screen) {
    if (!g_cursor.wrapped) return;
    Erase(screen, g_cursor.single);
    CopyDrawingSlots(screen, g_cursor.slots);
    g_cursor.wrapped = false;
    OverlayBracketHook = nullptr;
}

// The pointer moved: a one-page screen's cursor follows.
void Follow(int32_t x, int32_t y) {
    if (x == g_cursor.x && y == g_cursor.y) return;
    const bool follow = g_cursor.shown && g_cursor.wrapped && g_cursor.single.drawn;
    if (follow) Erase(*g_cursor.device, g_cursor.single);
    g_cursor.x = x;
    g_cursor.y = y;
    if (follow) Draw(*g_cursor.device, g_cursor.single);
}

bool IsOpenScreen(const Device& device) { return device.kind == kDeviceKindScreen && device.open; }

}  // namespace

OverlayBracketProc OverlayBracketHook = nullptr;

void CopyDrawingSlots(Device& to, const Device& from) {
    to.BlendPixel = from.BlendPixel;
    to.PutPixel = from.PutPixel;
    to.GetPixel = from.GetPixel;
    to.AddPixel = from.AddPixel;
    to.SubPixel = from.SubPixel;
    to.Line = from.Line;
    to.HLine = from.HLine;
    to.VLine = from.VLine;
    to.StyledHLine = from.StyledHLine;
    to.PutBitmap = from.PutBitmap;
    to.PutImageDirect = from.PutImageDirect;
    to.PutImageConverted = from.PutImageConverted;
    to.GetImage = from.GetImage;
    to.StretchImage = from.StretchImage;
}


ErrorCode InitMouse() {
    g_present = Int33(0x0000).ax == 0xFFFF;
    if (!g_present) return kErrorDeviceNotFound;
    const Registers r = Int33(0x0003);
    g_cursor.x = int16_t(r.cx) + ScrollX();
    g_cursor.y = int16_t(r.dx) + ScrollY();
    return kOk;
}

void ReadMouse(MouseState& state) {
    state = MouseState{};
    if (!g_present) return;
    const int32_t sx = ScrollX(), sy = ScrollY();
    const Registers now = Int33(0x0003);
    state.buttons = now.bx & (kMouseLeft | kMouseRight | kMouseMiddle);
    state.x = int16_t(now.cx) + sx;
    state.y = int16_t(now.dx) + sy;
    for (int b = 0; b < kMouseButtons; ++b) {
        const Registers press = Int33(0x0005, uint16_t(b));
        const Registers release = Int33(0x0006, uint16_t(b));
        state.presses[b] = press.bx;
        state.releases[b] = release.bx;
        state.pressX[b] = int16_t(press.cx) + sx;
        state.pressY[b] = int16_t(press.dx) + sy;
        state.releaseX[b] = int16_t(release.cx) + sx;
        state.releaseY[b] = int16_t(release.dx) + sy;
        if (press.bx) state.pressed |= uint16_t(1u << b);
        if (release.bx) state.released |= uint16_t(1u << b);
    }
    Follow(state.x, state.y);
}

void SetMouseRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const int32_t sx = ScrollX(), sy = ScrollY();
    auto word = [](int64_t v) { return uint16_t(int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX))); };
    Int33(0x0007, 0, word(int64_t(x1) - sx), word(int64_t(x2) - sx));
    Int33(0x0008, 0, word(int64_t(y1) - sy), word(int64_t(y2) - sy));
}

void SetMousePosition(int32_t x, int32_t y) {
    auto word = [](int64_t v) { return uint16_t(int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX))); };
    Int33(0x0004, 0, word(int64_t(x) - ScrollX()), word(int64_t(y) - ScrollY()));
}

ErrorCode SetMouseCursor(const Image* image, int32_t hotX, int32_t hotY) {
    Picture next;
    if (!image) {
        UseArrow(next);
    } else {
        if (!IsImage(*image)) return kErrorNotOpened;
        if (image->depth != 15 && image->depth != 16 && image->depth != 24 && image->depth != 32)
            return kErrorColorResolution;
        if (image->width == 0 || image->height == 0 || image->width > kSide || image->height > kSide)
            return kErrorTooLarge;
        const UnpackColorRoutine unpack = UnpackColorFor(image->depth);
        const bool keyed = (image->flags & ImageKeyed) != 0;
        next.width = image->width;
        next.height = image->height;
        for (uint32_t y = 0; y < image->height; ++y) {
            const uint8_t* row = HostPointer({image->dataOffset + y * image->bytesPerLine, image->memory},
                                             image->width * image->bytesPerPixel);
            for (uint32_t x = 0; x < image->width; ++x) {
                uint32_t value = 0;
                for (uint32_t b = 0; b < image->bytesPerPixel; ++b)
                    value |= uint32_t(row[x * image->bytesPerPixel + b]) << (8 * b);
                RgbTriple rgb{};
                unpack(value, rgb);
                next.opaque[y * kSide + x] = !keyed || value != image->keyColour;
                next.rgb[y * kSide + x] = uint32_t(rgb.red) << 16 | uint32_t(rgb.green) << 8 | rgb.blue;
            }
        }
        next.hotX = hotX;
        next.hotY = hotY;
    }
    Device* screen = g_cursor.shown ? g_cursor.device : nullptr;
    if (screen) Detach(*screen);
    g_cursor.picture = next;
    if (screen) Attach(*screen);
    return kOk;
}

ErrorCode ShowMouseCursor(Device& screen) {
    if (!IsOpenScreen(screen)) return kErrorNotOpened;
    if (g_cursor.shown && g_cursor.device == &screen) return kOk;
    HideMouseCursor();
    // The pages of the same screen may still hold a cursor drawn before it
    // was hidden, which FlipPage takes out as each becomes the one drawn.
    if (g_cursor.device != &screen)
        for (Under& page : g_cursor.pages) page.drawn = false;
    g_cursor.device = &screen;
    g_cursor.shown = true;
    Attach(screen);
    return kOk;
}

void HideMouseCursor() {
    if (!g_cursor.shown) return;
    g_cursor.shown = false;
    Detach(*g_cursor.device);
}

// --- the steps of the device's own operations (device_internal.h) -----------------

void CursorSuspend(Device& screen) {
    if (&screen == g_cursor.device && g_cursor.shown) Detach(screen);
}

void CursorResume(Device& screen) {
    if (&screen != g_cursor.device || !g_cursor.shown) return;
    for (Under& page : g_cursor.pages) page.drawn = false;
    Attach(screen);
}

void CursorCopyOverwrites(Device& screen) {
    if (&screen == g_cursor.device) g_cursor.pages[0].drawn = false;
}

void CursorBeforeShow(Device& screen, Device& target) {
    if (&screen != g_cursor.device || !g_cursor.shown || g_cursor.wrapped) return;
    const uint32_t page = screen.pageMode == kPagesFlipped ? std::min<uint32_t>(screen.drawPage, kMostPages - 1) : 0;
    Draw(target, g_cursor.pages[page]);
}

void CursorOutOfPage(Device& screen, Device& target) {
    if (&screen != g_cursor.device || g_cursor.wrapped) return;
    if (screen.pageMode == kPagesFlipped) Erase(target, g_cursor.pages[std::min<uint32_t>(screen.drawPage, kMostPages - 1)]);
    else if (screen.pageMode == kPagesCopied) Erase(target, g_cursor.pages[0]);
}

void CursorForget(Device& screen) {
    if (&screen != g_cursor.device) return;
    if (g_cursor.wrapped) {
        CopyDrawingSlots(screen, g_cursor.slots);
        g_cursor.wrapped = false;
        OverlayBracketHook = nullptr;
    }
    g_cursor.shown = false;
    g_cursor.device = nullptr;
    g_cursor.single.drawn = false;
    for (Under& page : g_cursor.pages) page.drawn = false;
}

}  // namespace orbex
