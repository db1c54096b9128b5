// Start step of the PNG unit: binds the row filters to the processor.
#include "core/cpu_features.h"
#include "core/startup.h"
#include "formats/png.h"
#include "formats/png_internal.h"

namespace orbex {

void BindPngRoutines(uint32_t features) {
    png::Unfilters = (features & kCpuMmx) ? png::kMmxUnfilters : png::kPlainUnfilters;
}

void PngStartup() {
    AddCpuFeatureListener(BindPngRoutines);
    BindPngRoutines(CpuFeatures);
}

}  // namespace orbex
