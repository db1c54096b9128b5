// The headless display: nothing is shown, keys come only from the key
// script, and screenshots are written when asked for.  It is the display
// the machine falls back to when the one asked for cannot be had.
#include "host/screenshots.h"
#include "machine/display.h"

namespace orbex::host {
namespace {

class HeadlessDisplay final : public machine::Display {
public:
    explicit HeadlessDisplay(const machine::DisplayOptions& options) : screenshots_(options.screenshotPath) {}
    void LeavingGraphics() override { screenshots_.LeavingGraphics(); }
    void Shutdown() override { screenshots_.Shutdown(); }

private:
    Screenshots screenshots_;
};

std::unique_ptr<machine::Display> OpenHeadless(const machine::DisplayOptions& options) {
    return std::make_unique<HeadlessDisplay>(options);
}

const bool registered = (machine::RegisterDisplay({.name = "headless", .open = OpenHeadless, .fallback = true}), true);

}  // namespace
}  // namespace orbex::host
