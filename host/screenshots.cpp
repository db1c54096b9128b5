#include "host/screenshots.h"

#include <cstdio>

#include "host/png_writer.h"
#include "host/render.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "machine/printable.h"

namespace orbex::host {

void Screenshots::LeavingGraphics() {
    if (!path_.empty()) Take();
}

void Screenshots::Shutdown() {
    // At exit the picture still on screen is worth keeping unless the program
    // already left graphics mode, which took the screenshot then.
    if (!path_.empty() && (!taken_ || machine::CurrentVideoState().graphics)) Take();
}

void Screenshots::Take() {
    Frame frame;
    {
        machine::PresentedScreen screen;
        RenderScreen(screen.State(), frame, false);
    }
    std::string error;
    if (!WritePng(path_, frame, error))
        std::fprintf(stderr, "Orbex: screenshot %s not written: %s\n", machine::Printable(path_).c_str(), error.c_str());
    taken_ = true;
}

}  // namespace orbex::host
