#include "core/startup.h"

#include "core/library.h"

namespace orbex {

void StartOrbex() {
    // Nothing of an earlier machine survives a new boot: the registry, the
    // listeners and the feature word start empty before any unit starts.
    ResetLibraryState();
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
