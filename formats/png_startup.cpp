// Start step of the PNG unit: binds the row filters to the processor.
#include "core/cpu_features.h"
#include "core/startup.h"
#include "core/variant_table.h"
#include "formats/png.h"
#include "formats/png_internal.h"

namespace orbex {
namespace png {

constexpr UnfilterRoutineTable kPlainUnfilters = {
    .Unfilter8 = Unfilter8,
    .Unfilter16 = Unfilter16,
    .Unfilter24 = Unfilter24,
    .Unfilter32 = Unfilter32,
};
static_assert(EveryEntrySet(kPlainUnfilters));

// Every pixel size has an MMX form: the narrow ones vectorise Up only and
// leave the other filters to the plain form.
constexpr UnfilterRoutineTable WithMmxForms(UnfilterRoutineTable table) {
    table.Unfilter8 = Unfilter8Mmx;
    table.Unfilter16 = Unfilter16Mmx;
    table.Unfilter24 = Unfilter24Mmx;
    table.Unfilter32 = Unfilter32Mmx;
    return table;
}
constexpr UnfilterRoutineTable kMmxUnfilters = WithMmxForms(kPlainUnfilters);

UnfilterRoutineTable Unfilters = kPlainUnfilters;

}  // namespace png

void BindPngRoutines(uint32_t features) {
    png::Unfilters = (features & kCpuMmx) ? png::kMmxUnfilters : png::kPlainUnfilters;
}

void PngStartup() {
    AddCpuFeatureListener(BindPngRoutines);
    BindPngRoutines(CpuFeatures);
}

}  // namespace orbex
