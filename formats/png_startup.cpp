// Start step of the PNG unit: binds the row filters and the narrowing of
// 16-bit samples to the processor.
#include "core/cpu_features.h"
#include "core/startup.h"
#include "core/variant_table.h"
#include "formats/png.h"
#include "formats/png_checksum.h"
#include "formats/png_internal.h"
#include "formats/png_writer.h"
#include "pixel/simd_wide.h"

namespace orbex {
namespace png {

constexpr UnfilterRoutineTable kPlainUnfilters = {
    .Unfilter8 = Unfilter8,
    .Unfilter16 = Unfilter16,
    .Unfilter24 = Unfilter24,
    .Unfilter32 = Unfilter32,
    .Unfilter48 = Unfilter48,
    .Unfilter64 = Unfilter64,
};
static_assert(EveryEntrySet(kPlainUnfilters));

// Every pixel size has an MMX form: the narrow ones vectorise Up only and
// leave the other filters to the plain form.
constexpr UnfilterRoutineTable WithMmxForms(UnfilterRoutineTable table) {
    table.Unfilter8 = Unfilter8Mmx;
    table.Unfilter16 = Unfilter16Mmx;
    table.Unfilter24 = Unfilter24Mmx;
    table.Unfilter32 = Unfilter32Mmx;
    table.Unfilter48 = Unfilter48Mmx;
    table.Unfilter64 = Unfilter64Mmx;
    return table;
}
constexpr UnfilterRoutineTable kMmxUnfilters = WithMmxForms(kPlainUnfilters);
constexpr UnfilterRoutineTable WithWideForms(UnfilterRoutineTable table) {
    table.Unfilter24 = Unfilter24Wide;
    table.Unfilter32 = Unfilter32Wide;
    table.Unfilter48 = Unfilter48Wide;
    table.Unfilter64 = Unfilter64Wide;
    return table;
}
constexpr UnfilterRoutineTable kWideUnfilters = WithWideForms(kMmxUnfilters);

UnfilterRoutineTable Unfilters = kPlainUnfilters;

constexpr SampleRoutineTable kPlainSampleRoutines = {
    .NarrowSamples16 = NarrowSamples16,
    .NarrowSamples16High = NarrowSamples16High,
};
static_assert(EveryEntrySet(kPlainSampleRoutines));
constexpr SampleRoutineTable WithMmxForms(SampleRoutineTable table) {
    table.NarrowSamples16 = NarrowSamples16Mmx;
    table.NarrowSamples16High = NarrowSamples16HighMmx;
    return table;
}
constexpr SampleRoutineTable kMmxSampleRoutines = WithMmxForms(kPlainSampleRoutines);

SampleRoutineTable SampleRoutines = kPlainSampleRoutines;

}  // namespace png

void BindPngRoutines(uint32_t features) {
    const bool mmx = (features & kCpuMmx) != 0;
    const bool wide = simd::wide::HostHasWideVectors();
    png::Unfilters = !mmx ? png::kPlainUnfilters : wide ? png::kWideUnfilters : png::kMmxUnfilters;
    png::SampleRoutines = mmx ? png::kMmxSampleRoutines : png::kPlainSampleRoutines;
    // The checksums' forms are the host's, whatever the machine's profile.
    png::Crc32Form = png::HostHasWideCarrylessMultiply() ? png::Crc32UpdateCarrylessWide
                     : png::HostHasCarrylessMultiply()   ? png::Crc32UpdateCarryless
                                                         : png::Crc32UpdateTables;
    png::Adler32Form = wide ? png::Adler32UpdateWide : png::Adler32UpdateVector;
}

void PngStartup() {
    AddCpuFeatureListener(BindPngRoutines);
    BindPngRoutines(CpuFeatures);
    InstallScreenshotEncoder();
}

}  // namespace orbex
