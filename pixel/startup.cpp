// Start step of the pixel-format unit.
#include "core/cpu_features.h"
#include "core/graphics_core.h"
#include "core/startup.h"
#include "pixel/row_converter.h"

namespace orbex {

// Runs before the core start step has detected the processor, so
// CpuFeatures is still 0 here and the converters keep their plain forms for
// the whole run: the listener is never called again (see BindRowConverters).
void PixelFormatStartup() {
    ConversionPalette = GraphicDataBuffer;
    AddCpuFeatureListener(BindRowConverters);
    BindRowConverters(CpuFeatures);
}

}  // namespace orbex
