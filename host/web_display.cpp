// The web display: the card's screen drawn into the page's canvas, keys from
// the page's keydown events, the pointer from mouse events over the canvas, screenshots left to the page.  Built only for
// WebAssembly (Emscripten); elsewhere this file is empty.
//
// The program's blocking loops yield to the browser in the retrace wait of
// the keyboard poll (and of WaitForRetrace and the key wait): each wait's
// retrace shows the picture here and the machine then sleeps until the next
// 60 Hz refresh (YieldMilliseconds), through the asynchronous unwinding that
// only that call chain is built with.  With Module.orbexUnpaced set, the
// program runs unpaced as it does headless: a wait yields (and shows the
// picture) only once a refresh period has gone by since the last one.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "host/keymap.h"
#include "host/render.h"
#include "machine/display.h"
#include "machine/machine.h"

namespace orbex::host {
namespace {

constexpr double kRefreshMs = 1000.0 / 60;
constexpr double kLongestLagMs = 100;   // fell further behind: do not race to catch up
constexpr double kCursorBlinkHalfMs = 267;

// Shows `rgba` (width x height, 4 bytes a pixel) in Module.canvas, sized to
// the picture; `polls` counts the program's refresh waits so far, for the
// page's frame rate.
EM_JS(void, orbex_show, (const uint8_t* rgba, int width, int height, double polls), {
    var canvas = Module["canvas"];
    if (!canvas) return;
    if (canvas.width != width || canvas.height != height) {
        canvas.width = width;
        canvas.height = height;
        Module.orbexContext = null;
    }
    if (!Module.orbexContext) Module.orbexContext = canvas.getContext("2d");
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    Module.orbexContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (Module["onPicture"]) Module["onPicture"](width, height, polls);
});

// The page is told when the program leaves graphics mode, with the picture
// still in the canvas.
EM_JS(void, orbex_leaving_graphics, (), {
    if (Module["onLeavingGraphics"]) Module["onLeavingGraphics"]();
});

EM_JS(int, orbex_unpaced, (), { return Module["orbexUnpaced"] ? 1 : 0; });

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void*) {
    const KeyModifiers m{e->shiftKey != 0, e->ctrlKey != 0, e->altKey != 0};
    const uint16_t key = BiosKeyForUsage(UsageForKeyCode(e->code), m);
    if (!key) return EM_FALSE;
    machine::PushKey(key);
    // The browser keeps its own shortcuts (reload, new tab, ...).
    return e->ctrlKey || e->metaKey ? EM_FALSE : EM_TRUE;
}

// The page's own pointer over the canvas goes while the program draws its
// cursor (once it has reset the mouse driver), and comes back at the end.
EM_JS(void, orbex_pointer_hidden, (int hidden), {
    var canvas = Module["canvas"];
    if (canvas) canvas.style.cursor = hidden ? "none" : "";
});

// The canvas's pixel under the page's point (clientX, clientY): through
// where the page shows the canvas and how large (it scales it by a whole
// number, or to fit).  False without a canvas.
EM_JS(int, orbex_canvas_point, (double clientX, double clientY, int* xy), {
    var canvas = Module["canvas"];
    if (!canvas) return 0;
    var r = canvas.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) return 0;
    HEAP32[xy >> 2] = Math.floor((clientX - r.left) * canvas.width / r.width);
    HEAP32[(xy >> 2) + 1] = Math.floor((clientY - r.top) * canvas.height / r.height);
    return 1;
});

PointerGeometry g_pointer;

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void*) {
    int xy[2] = {0, 0};
    if (!orbex_canvas_point(double(e->clientX), double(e->clientY), xy)) return EM_FALSE;
    int32_t x = 0, y = 0;
    PointerOnCard(g_pointer, xy[0], xy[1], x, y);
    machine::MouseMoveTo(x, y);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN || type == EMSCRIPTEN_EVENT_MOUSEUP) {
        constexpr int kDriverButton[3] = {0, 2, 1};  // the page's left, middle, right
        if (e->button < 3) machine::MouseButton(kDriverButton[e->button], type == EMSCRIPTEN_EVENT_MOUSEDOWN);
    }
    return EM_TRUE;
}

void ListenToMouse(bool on) {
    const auto callback = on ? OnMouse : nullptr;
    emscripten_set_mousemove_callback("#canvas", nullptr, EM_TRUE, callback);
    emscripten_set_mousedown_callback("#canvas", nullptr, EM_TRUE, callback);
    // Releases anywhere: a drag that leaves the canvas still ends.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, callback);
}

class WebDisplay final : public machine::Display {
public:
    WebDisplay() : unpaced_(orbex_unpaced() != 0) {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, OnKeyDown);
        ListenToMouse(true);
        next_ = emscripten_get_now();
    }
    void LeavingGraphics() override {
        Present(false);
        orbex_leaving_graphics();
    }
    // The canvas is left with the screen as the program ended (the page puts
    // the picture of leaving graphics mode back over a text screen).
    void Shutdown() override {
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
        ListenToMouse(false);
        Present(false);
        orbex_pointer_hidden(0);
    }
    bool DeliversKeys() const override { return true; }
    bool WaitsByYielding() const override { return true; }
    // The wait before a retrace: when to give way to the browser.  Paced, at
    // the next 60 Hz refresh, and the retrace after it is shown; unpaced,
    // once a refresh period has gone by, and only then.
    void WaitForRefresh() override {
        ++polls_;
        const double now = emscripten_get_now();
        yield_ = -1;
        if (unpaced_) {
            if (now - next_ < kRefreshMs) return;
            next_ = now;
            yield_ = 0;
            showNext_ = true;
            return;
        }
        next_ += kRefreshMs;
        if (next_ < now - kLongestLagMs) next_ = now;
        yield_ = int(std::max(0.0, std::ceil(next_ - now)));
        showNext_ = true;
    }
    // Every retrace after a wait is drawn; one the program's polling of the
    // hardware made, at most once a refresh period.
    void Retraced() override {
        const double now = emscripten_get_now();
        if (!showNext_ && now - shown_ < kRefreshMs) return;
        showNext_ = false;
        shown_ = now;
        Present(Blink(now));
    }
    int YieldMilliseconds() const override { return yield_; }

private:
    static bool Blink(double now) { return std::fmod(now / kCursorBlinkHalfMs, 2.0) < 1.0; }

    void Present(bool cursorOn) {
        {
            machine::PresentedScreen screen;
            RenderScreen(screen.State(), frame_, cursorOn);
            g_pointer = PointerGeometryOf(screen.State());
        }
        if (const bool inUse = machine::MouseInUse(); inUse != pointerHidden_) {
            orbex_pointer_hidden(inUse);
            pointerHidden_ = inUse;
        }
        if (frame_.width == 0 || frame_.height == 0) return;
        rgba_.resize(frame_.pixels.size() * 4);
        uint8_t* out = rgba_.data();
        for (uint32_t p : frame_.pixels) {
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            out[3] = 0xFF;
            out += 4;
        }
        orbex_show(rgba_.data(), int(frame_.width), int(frame_.height), double(polls_));
    }

    bool unpaced_;
    bool pointerHidden_ = false;
    bool showNext_ = false;
    double shown_ = 0;
    double next_ = 0;
    int yield_ = -1;
    uint64_t polls_ = 0;
    Frame frame_;
    std::vector<uint8_t> rgba_;
};

std::unique_ptr<machine::Display> OpenWeb(const machine::DisplayOptions&) {
    return std::make_unique<WebDisplay>();
}

bool InPage() { return true; }

// Above the window: in a page there is nothing else to show the screen in.
const bool registered = (machine::RegisterDisplay({.name = "web", .open = OpenWeb, .reachable = InPage, .priority = 20}),
                         true);

}  // namespace
}  // namespace orbex::host

// The page's Stop: what closing the window does, for a program that waits
// for a key other than Esc (Enter at start-up without a card, say).
extern "C" EMSCRIPTEN_KEEPALIVE void orbex_web_stop() {
    orbex::machine::RequestQuit();
    orbex::machine::PushKey(0x011B);  // Esc, for a wait that reads keys
}

#endif
