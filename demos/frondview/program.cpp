// frondview: a fern grows point by point over a green gradient, the logo is
// laid over its lower left corner, and a key ends the program.
#include "demos/frondview/program.h"

#include <algorithm>

#include "core/error.h"
#include "core/graphics_core.h"
#include "demos/frondview/fern.h"
#include "device/device.h"
#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "machine/machine.h"

namespace {

using namespace orbex;

Device screen;
Image logo;
FileStream file;
frondview::Point point;

// The fern is drawn in this many parts with a keyboard test after each: in
// a window every test waits for the display's next refresh, so the fern
// grows for about a second, as on the machines the program was written for;
// headless the tests cost nothing and the fern is done in milliseconds.
// The tests only look: a key pressed meanwhile ends the program once the
// fern is complete.
constexpr uint32_t kGrowthRefreshes = 60;

void GrowFern(const frondview::Mapping& mapping) {
    const uint32_t total = frondview::FernPoints(screen);
    const uint32_t part = (total + kGrowthRefreshes - 1) / kGrowthRefreshes;
    for (uint32_t drawn = 0; drawn < total; drawn += part) {
        frondview::DrawFern(screen, mapping, point, std::min(part, total - drawn));
        machine::KeyPressed();
    }
}

// Waits for one key; an extended key is its 0 and its scan code.
void DiscardKey() {
    if (machine::ReadKey() == 0) machine::ReadKey();
}

}  // namespace

void frondview::Run() {
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0))
        FatalWriteLine("Error while initializing video mode");
    // At the screen's depth, or 32 bits with the alpha flag when the file
    // has an alpha channel, so that the logo blends over the fern.
    file.Open("images\\orbexsm2.png", OpenModeRead);
    ErrorReportHook(LoadPng(file, logo, screen.depth, kPngAlphaTo32));
    point = {};
    machine::Randomize();
    const Mapping mapping = MappingOf(screen);

    // Straight to the screen: the display shows the fern as it grows.
    DrawBackground(screen);
    GrowFern(mapping);
    PutImage(0, screen.viewHeight32 - logo.height, logo, 0, screen);

    DiscardKey();
    FreeImage(logo);
    DestroyScreenDevice(screen);
    machine::Halt(0);
}
