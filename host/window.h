// The display window: a host thread that owns every call into the window
// system, shows the card's picture about 60 times a second, and feeds the
// keyboard.
#pragma once

#include <memory>

namespace orbex::host {

class Window {
public:
    // Opens the window; null when the window system is unavailable (or the
    // build has none), after saying why on standard error when `explain`.
    static std::unique_ptr<Window> Open(bool explain);
    virtual ~Window() = default;

    // Blocks until the next picture has been shown.
    virtual void WaitForRefresh() = 0;
};

}  // namespace orbex::host
