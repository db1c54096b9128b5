#include "core/startup.h"

namespace orbex {

void StartOrbex() {
    MemoryStartup();
    StreamsStartup();
    GraphicsCoreStartup();
    PixelFormatStartup();
    DrawingStartup();
    VbeDriverStartup();
    LibraryStartup();
    TransferStartup();
    PngStartup();
    TimingStartup();
    EffectsStartup();
}

}  // namespace orbex
