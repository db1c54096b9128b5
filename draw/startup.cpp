// Start step of the drawing units.
#include "core/startup.h"

namespace orbex {

// Nothing to do at this point of the start: RasterRoutines holds its plain
// forms from load (it is constant-initialised), and the core start step,
// which runs later, rebinds it through BindRasterRoutines once the
// processor is known.  The primitive slots are bound per device.
void DrawingStartup() {}

}  // namespace orbex
