// The host side of the machine: the choice of window or headless display,
// screenshots, and the pacing of programs by the display refresh.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/png_writer.h"
#include "host/render.h"
#include "host/window.h"
#include "machine/internal.h"

namespace orbex::machine::detail {
namespace {

struct HostState {
    std::unique_ptr<host::Window> window;
    std::string screenshotPath;
    bool screenshotTaken = false;
};
HostState g_host;

bool HasDesktop() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void TakeScreenshot() {
    host::Frame frame;
    host::RenderScreen(CurrentVideoState(), frame, false);
    std::string error;
    if (!host::WritePng(g_host.screenshotPath, frame, error))
        std::fprintf(stderr, "Orbex: screenshot %s not written: %s\n", g_host.screenshotPath.c_str(),
                     error.c_str());
    g_host.screenshotTaken = true;
}

}  // namespace

void HostBoot(std::string_view displayMode, std::string_view screenshotPath) {
    HostShutdown();
    g_host.screenshotPath = std::string(screenshotPath);
    bool forced = displayMode == "window";
    if (forced || (displayMode == "auto" && HasDesktop())) g_host.window = host::Window::Open(forced);
}

void HostShutdown() {
    // At exit the picture still on screen is worth keeping unless the program
    // already left graphics mode, which took the screenshot then.
    if (!g_host.screenshotPath.empty() && (!g_host.screenshotTaken || CurrentVideoState().graphics))
        TakeScreenshot();
    g_host = HostState{};
}

void HostModeChanged(bool leavingGraphics) {
    if (leavingGraphics && !g_host.screenshotPath.empty()) TakeScreenshot();
}

void HostWaitForRefresh() {
    if (g_host.window) g_host.window->WaitForRefresh();
}

bool HostHasWindow() { return g_host.window != nullptr; }

}  // namespace orbex::machine::detail
