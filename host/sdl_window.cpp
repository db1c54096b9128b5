// The window display: a host thread that owns every call into SDL2, shows
// the card's picture (as the last retrace latched it) about 60 times a
// second and feeds the keyboard; the program's retrace waits wait for it;
// screenshots as the headless display takes them.  Built with SDL2 when the
// build found it; without it the window cannot be had and the machine falls
// back to the headless display.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/screenshots.h"
#include "machine/display.h"
#include "machine/printable.h"

namespace orbex::host {
namespace {

bool HasDesktop();

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// ORBEX_DISPLAY=window asked for what cannot be had: say so, and which
// setting gives what can.  (auto falls back without a word.)
void SayNoWindow(const std::string& why) {
    std::fprintf(stderr,
                 "Orbex: ORBEX_DISPLAY=window, but no window can be opened (%s); running headless. "
                 "ORBEX_DISPLAY=terminal shows the screen in this terminal, ORBEX_DISPLAY=headless runs "
                 "without one\n",
                 machine::Printable(why).c_str());
}

#ifdef ORBEX_HAVE_SDL
// "Orbex - tubeview": the window names the program it shows (the name it
// was started by, without its folder).
std::string WindowTitle() {
    const char* name = program_invocation_short_name;
    return name && *name ? "Orbex - " + machine::Printable(name) : std::string("Orbex");
}
#endif

}  // namespace
}  // namespace orbex::host

#ifdef ORBEX_HAVE_SDL

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "host/keymap.h"
#include "host/render.h"
#include "machine/machine.h"

namespace orbex::host {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRefreshPeriod = std::chrono::microseconds(16667);  // 60 Hz
constexpr auto kCursorBlinkHalfPeriod = std::chrono::milliseconds(267);
constexpr auto kLongestRefreshWait = std::chrono::milliseconds(100);
// Room for the title bar and the desktop's panels when choosing a scale.
constexpr int kDesktopMargin = 80;
constexpr uint16_t kEscKey = 0x011B;

// Xlib ends the process from the window's thread when the X server goes
// away (exit(1) on a broken connection or a fatal X error).  Running the
// exit handlers there would destroy the machine and this window under the
// program's own thread, which crashes; that exit ends the process at once
// instead, with what was written so far flushed.
std::atomic<std::thread::id> g_windowThread;

void EndAtOnceOnTheWindowThread() {
    if (std::this_thread::get_id() != g_windowThread.load()) return;
    std::fflush(nullptr);
    std::fputs("Orbex: the window's display has gone away; the program ends\n", stderr);
    std::_Exit(1);
}

class SdlWindow {
public:
    std::string Start() {
        std::promise<std::string> opened;
        std::future<std::string> result = opened.get_future();
        thread_ = std::thread([this, p = std::move(opened)]() mutable { Run(p); });
        std::string error = result.get();
        if (!error.empty()) thread_.join();
        return error;
    }

    ~SdlWindow() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    // Blocks until the next picture has been shown.
    void WaitForRefresh() {
        std::unique_lock lock(mutex_);
        uint64_t seen = frames_;
        refreshed_.wait_for(lock, kLongestRefreshWait, [&] { return frames_ != seen || stop_; });
    }

private:
    // Everything below runs on the window's own thread.
    void Run(std::promise<std::string>& opened) {
        // Registered after the machine's own exit steps, so it runs first.
        g_windowThread = std::this_thread::get_id();
        static const bool registered = std::atexit(EndAtOnceOnTheWindowThread) == 0;
        (void)registered;
        std::string error = Open();
        opened.set_value(error);
        if (!error.empty()) return Close();
        auto next = Clock::now();
        while (!stop_) {
            HandleEvents();
            Present();
            {
                std::lock_guard lock(mutex_);
                ++frames_;
            }
            refreshed_.notify_all();
            next += kRefreshPeriod;
            auto now = Clock::now();
            if (next < now - kLongestRefreshWait) next = now;  // fell far behind: do not race
            std::this_thread::sleep_until(next);
        }
        Close();
    }

    std::string Open() {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
        // Without a display SDL falls back to drivers that show nothing; a
        // window nobody can see would only slow the program to its pace.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy")
            return "no display reachable";
        window_ = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400, 0);
        if (!window_) return SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return SDL_GetError();
        return {};
    }

    void Close() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
    }

    void HandleEvents() {
        // The program draws its own cursor once it uses the mouse.
        if (const bool inUse = machine::MouseInUse(); inUse != hostCursorHidden_) {
            SDL_ShowCursor(inUse ? SDL_DISABLE : SDL_ENABLE);
            hostCursorHidden_ = inUse;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) {
                machine::RequestQuit();
                machine::PushKey(kEscKey);
            } else if (e.type == SDL_MOUSEMOTION) {
                PointerTo(e.motion.x, e.motion.y);
            } else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
                PointerTo(e.button.x, e.button.y);
                if (int button = DriverButton(e.button.button); button >= 0)
                    machine::MouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
            } else if (e.type == SDL_KEYDOWN) {
                SDL_Keymod mod = SDL_GetModState();
                KeyModifiers m{(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0};
                if (uint16_t key = BiosKeyForUsage(uint32_t(e.key.keysym.scancode), m))
                    machine::PushKey(key);
            }
        }
    }

    // SDL's left, middle, right as the driver's 0, 2, 1; -1 for the others.
    static int DriverButton(uint8_t button) {
        switch (button) {
            case SDL_BUTTON_LEFT: return 0;
            case SDL_BUTTON_RIGHT: return 1;
            case SDL_BUTTON_MIDDLE: return 2;
            default: return -1;
        }
    }

    // A window position through the integer scale and the letterbox of the
    // last Present to the picture's pixel (outside the picture: beyond its
    // edge, where the driver's range clamps it).
    void PointerTo(int windowX, int windowY) {
        if (!picture_.w || !picture_.h || !scale_) return;
        int windowW = 0, windowH = 0, outW = 0, outH = 0;
        SDL_GetWindowSize(window_, &windowW, &windowH);
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        int32_t fx = 0, fy = 0, x = 0, y = 0;
        WindowToFrame(windowX, windowY, windowW, windowH, outW, outH, picture_.x, picture_.y, scale_, fx, fy);
        PointerOnCard(pointer_, fx, fy, x, y);
        machine::MouseMoveTo(x, y);
    }

    void Present() {
        bool cursorOn = (Clock::now().time_since_epoch() / kCursorBlinkHalfPeriod) % 2 == 0;
        {
            machine::PresentedScreen screen;
            RenderScreen(screen.State(), frame_, cursorOn);
            pointer_ = PointerGeometryOf(screen.State());
        }
        if (frame_.width == 0 || frame_.height == 0) return;
        if (frame_.width != textureWidth_ || frame_.height != textureHeight_) Resize();
        if (!texture_) return;
        SDL_UpdateTexture(texture_, nullptr, frame_.pixels.data(), int(frame_.width * 4));
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer_, &outW, &outH);
        int w = int(frame_.width), h = int(frame_.height);
        int scale = std::max(1, std::min(outW / w, outH / h));
        SDL_Rect dst{(outW - w * scale) / 2, (outH - h * scale) / 2, w * scale, h * scale};
        picture_ = dst;
        scale_ = scale;
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
    }

    // A new picture size: a texture of that size and the largest whole-number
    // scale (the same across and down) that fits on the desktop.
    void Resize() {
        if (texture_) SDL_DestroyTexture(texture_);
        textureWidth_ = frame_.width;
        textureHeight_ = frame_.height;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     int(textureWidth_), int(textureHeight_));
        SDL_Rect usable{0, 0, 1024, 768};
        SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &usable);
        int w = int(textureWidth_), h = int(textureHeight_);
        int scale = std::max(1, std::min((usable.w - kDesktopMargin) / w, (usable.h - kDesktopMargin) / h));
        SDL_SetWindowSize(window_, w * scale, h * scale);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }

    // Where the last picture went, for the pointer (the window's thread only).
    SDL_Rect picture_{0, 0, 0, 0};
    int scale_ = 0;
    PointerGeometry pointer_;
    bool hostCursorHidden_ = false;

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable refreshed_;
    uint64_t frames_ = 0;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    uint32_t textureWidth_ = 0, textureHeight_ = 0;
    Frame frame_;
};

class WindowDisplay final : public machine::Display {
public:
    WindowDisplay(std::unique_ptr<SdlWindow> window, const machine::DisplayOptions& options)
        : window_(std::move(window)), screenshots_(options.screenshotPath) {}
    void LeavingGraphics() override { screenshots_.LeavingGraphics(); }
    // The window closes after the last screenshot.
    void Shutdown() override {
        screenshots_.Shutdown();
        window_.reset();
    }
    bool DeliversKeys() const override { return window_ != nullptr; }
    void WaitForRefresh() override {
        if (window_) window_->WaitForRefresh();
    }

private:
    std::unique_ptr<SdlWindow> window_;
    Screenshots screenshots_;
};

std::unique_ptr<machine::Display> OpenWindow(const machine::DisplayOptions& options) {
    // Where there is plainly no desktop SDL is not asked: its search for one
    // prints complaints of its own (Wayland's about XDG_RUNTIME_DIR) above
    // ours.  A driver the user names (a console's, say) is still tried.
    if (!HasDesktop() && !IsSet("SDL_VIDEODRIVER")) {
        if (options.asked) SayNoWindow("no display: DISPLAY and WAYLAND_DISPLAY are not set");
        return nullptr;
    }
    auto window = std::make_unique<SdlWindow>();
    std::string error = window->Start();
    if (error.empty()) return std::make_unique<WindowDisplay>(std::move(window), options);
    if (options.asked) SayNoWindow(error);
    return nullptr;
}

}  // namespace
}  // namespace orbex::host

#else  // no SDL in this build

namespace orbex::host {
namespace {

std::unique_ptr<machine::Display> OpenWindow(const machine::DisplayOptions& options) {
    if (options.asked) SayNoWindow("built without SDL2");
    return nullptr;
}

}  // namespace
}  // namespace orbex::host

#endif

namespace orbex::host {
namespace {

// auto opens a window where a desktop is reachable.
bool HasDesktop() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"); }

const bool registered = (machine::RegisterDisplay({.name = "window",
                                                   .open = OpenWindow,
                                                   .reachable = HasDesktop,
                                                   .priority = 10}),
                         true);

}  // namespace
}  // namespace orbex::host
