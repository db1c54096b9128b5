#include "draw/raster_routines.h"

#include "core/variant_table.h"
#include "draw/spans.h"
#include "pixel/simd_wide.h"

namespace orbex {

namespace {

// Every entry in its plain form: what the table holds at load.
constexpr RasterRoutineTable kPlainRasterRoutines = {
    .CopyRow = CopyRow,
    .CopyRowSourceAligned = CopyRowSourceAligned,
    .CopyRect = CopyRect,
    .XorRow = XorRow,
    .AndRow = AndRow,
    .OrRow = OrRow,
    .MoveBytes = MoveBytes,
    .MoveBytes2 = MoveBytes,
    .AddSpan32 = AddSpan32,
    .SubSpan32 = SubSpan32,
    .XorSpan16 = XorSpan16,
    .XorSpan32 = XorSpan32,
    .PatternAddSpan32 = PatternAddSpan32,
    .PatternSubSpan32 = PatternSubSpan32,
    .PatternXorSpan32 = PatternXorSpan32,
    .FillSpan8 = FillSpan8,
    .FillSpan16 = FillSpan16,
    .FillSpan24 = FillSpan24,
    .FillSpan32 = FillSpan32,
    .RunFillSpan8 = FillSpan8,
    .RunFillSpan16 = FillSpan16,
    .RunFillSpan24 = FillSpan24,
    .RunFillSpan32 = FillSpan32,
};
static_assert(EveryEntrySet(kPlainRasterRoutines));

// The plain table with the MMX form in every entry that has one.  MoveBytes
// and the 8- and 24-bit fills have none and keep their plain routine.
constexpr RasterRoutineTable WithMmxForms(RasterRoutineTable table) {
    table.CopyRow = CopyRowMmx;
    table.CopyRowSourceAligned = CopyRowSourceAlignedMmx;
    table.CopyRect = CopyRectMmx;
    table.XorRow = XorRowMmx;
    table.AndRow = AndRowMmx;
    table.OrRow = OrRowMmx;
    table.AddSpan32 = AddSpan32Mmx;
    table.SubSpan32 = SubSpan32Mmx;
    table.XorSpan16 = XorSpan16Mmx;
    table.XorSpan32 = XorSpan32Mmx;
    table.PatternAddSpan32 = PatternAddSpan32Mmx;
    table.PatternSubSpan32 = PatternSubSpan32Mmx;
    table.PatternXorSpan32 = PatternXorSpan32Mmx;
    table.FillSpan16 = table.RunFillSpan16 = FillSpan16Mmx;
    table.FillSpan32 = table.RunFillSpan32 = FillSpan32Mmx;
    return table;
}
constexpr RasterRoutineTable kMmxRasterRoutines = WithMmxForms(kPlainRasterRoutines);

// The wide forms, for hosts that have the 256-bit operations: the fills and
// the block copy are bound by their stores, which a wider step halves; the
// other entries gain nothing over 128 bits.  A fill stores the same bytes in
// every form, so the plain table takes the wide fills as well.
constexpr RasterRoutineTable WithWideFills(RasterRoutineTable table) {
    table.FillSpan8 = table.RunFillSpan8 = FillSpan8Wide;
    table.FillSpan16 = table.RunFillSpan16 = FillSpan16Wide;
    table.FillSpan32 = table.RunFillSpan32 = FillSpan32Wide;
    return table;
}
constexpr RasterRoutineTable WithWideForms(RasterRoutineTable table) {
    table.CopyRect = CopyRectMmxWide;
    return WithWideFills(table);
}
constexpr RasterRoutineTable kWidePlainRasterRoutines = WithWideFills(kPlainRasterRoutines);
constexpr RasterRoutineTable kWideMmxRasterRoutines = WithWideForms(kMmxRasterRoutines);

static_assert(kMmxRasterRoutines.MoveBytes2 == MoveBytes && kMmxRasterRoutines.FillSpan24 == FillSpan24,
              "MoveBytes and the 24-bit fill have no MMX form");

}  // namespace

RasterRoutineTable RasterRoutines = kPlainRasterRoutines;

void BindRasterRoutines(uint32_t features) {
    const bool wide = simd::wide::HostHasWideVectors();
    if (!(features & kCpuMmx)) RasterRoutines = wide ? kWidePlainRasterRoutines : kPlainRasterRoutines;
    else RasterRoutines = wide ? kWideMmxRasterRoutines : kMmxRasterRoutines;
}

}  // namespace orbex
