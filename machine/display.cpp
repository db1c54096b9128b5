// The registry of display kinds and the display the machine has open.
#include "machine/display.h"

#include <algorithm>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "machine/internal.h"

namespace orbex::machine {
namespace {

// Built on first use: hosts register from static initialisers, whose order
// against this file's is not known.
std::vector<DisplayKind>& Kinds() {
    static std::vector<DisplayKind> kinds;
    return kinds;
}

std::unique_ptr<Display> g_display;

const DisplayKind* Find(std::string_view name) {
    for (const DisplayKind& kind : Kinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

// auto: the reachable kinds, highest priority first.
std::unique_ptr<Display> OpenAutomatic(const DisplayOptions& options) {
    std::vector<const DisplayKind*> candidates;
    for (const DisplayKind& kind : Kinds())
        if (kind.reachable && kind.open && kind.reachable()) candidates.push_back(&kind);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DisplayKind* a, const DisplayKind* b) { return a->priority > b->priority; });
    for (const DisplayKind* kind : candidates)
        if (std::unique_ptr<Display> display = kind->open(options)) return display;
    return nullptr;
}

std::unique_ptr<Display> OpenFallback(const DisplayOptions& options) {
    for (const DisplayKind& kind : Kinds())
        if (kind.fallback && kind.open) return kind.open(options);
    return nullptr;
}

}  // namespace

void RegisterDisplay(const DisplayKind& kind) {
    std::vector<DisplayKind>& kinds = Kinds();
    auto same = std::find_if(kinds.begin(), kinds.end(), [&](const DisplayKind& k) { return k.name == kind.name; });
    if (same != kinds.end()) *same = kind;
    else kinds.push_back(kind);
}

bool DisplayRegistered(std::string_view name) { return Find(name) != nullptr; }

namespace detail {
std::vector<std::string_view> DisplayNames() {
    std::vector<std::string_view> names;
    for (const DisplayKind& kind : Kinds()) names.push_back(kind.name);
    std::sort(names.begin(), names.end());
    return names;
}
}  // namespace detail
bool NoDisplayRegistered() { return Kinds().empty(); }

namespace detail {

void DisplayBoot(std::string_view name, std::string_view screenshotPath) {
    DisplayShutdown();
    DisplayOptions options{std::string(screenshotPath), false};
    if (name == "auto") {
        g_display = OpenAutomatic(options);
    } else if (const DisplayKind* kind = Find(name); kind && kind->open && !kind->fallback) {
        options.asked = true;
        g_display = kind->open(options);
        options.asked = false;
    }
    if (!g_display) g_display = OpenFallback(options);
}

void DisplayShutdown() {
    if (!g_display) return;
    LatchLastPicture();
    g_display->Shutdown();
    g_display.reset();
}

void DisplayLeavingGraphics() {
    LatchLastPicture();
    if (g_display) g_display->LeavingGraphics();
}

bool DisplayDeliversKeys() { return g_display && g_display->DeliversKeys(); }

void DisplayAbandon() {
    if (g_display) g_display->Abandon();
}

bool DisplayPaces() { return DisplayDeliversKeys(); }

void DisplayWaitForRefresh() {
    if (g_display) g_display->WaitForRefresh();
}

bool DisplayWaitsByYielding() { return g_display && g_display->WaitsByYielding(); }

// The yield is a direct call on the way from the program's loop, so that
// the web build's unwinding for it (which follows direct calls only) reaches
// every function it passes through.
void DisplayYield() {
#ifdef __EMSCRIPTEN__
    if (!g_display) return;
    if (const int ms = g_display->YieldMilliseconds(); ms >= 0) emscripten_sleep(unsigned(ms));
#endif
}

void DisplayRetraced() {
    if (g_display) g_display->Retraced();
}

}  // namespace detail
}  // namespace orbex::machine
