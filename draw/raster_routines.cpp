#include "draw/raster_routines.h"

#include "draw/spans.h"

namespace orbex {

namespace {

// The plain row: what every entry holds at load.
constexpr RasterRoutineTable kPlainRasterRoutines = {
    CopyRow,     CopyRowSourceAligned, CopyRect,          XorRow,
    AndRow,      OrRow,                MoveBytes,         MoveBytes,
    AddSpan32,   SubSpan32,            XorSpan16,         XorSpan32,
    PatternAddSpan32, PatternSubSpan32, PatternXorSpan32,
    FillSpan8,   FillSpan16,           FillSpan24,        FillSpan32,
    FillSpan8,   FillSpan16,           FillSpan24,        FillSpan32,
};

// The MMX row.  MoveBytes and the 8- and 24-bit fills have no MMX form and
// keep their plain routine.
constexpr RasterRoutineTable kMmxRasterRoutines = {
    CopyRowMmx,   CopyRowSourceAlignedMmx, CopyRectMmx,      XorRowMmx,
    AndRowMmx,    OrRowMmx,                MoveBytes,        MoveBytes,
    AddSpan32Mmx, SubSpan32Mmx,            XorSpan16Mmx,     XorSpan32Mmx,
    PatternAddSpan32Mmx, PatternSubSpan32Mmx, PatternXorSpan32Mmx,
    FillSpan8,    FillSpan16Mmx,           FillSpan24,       FillSpan32Mmx,
    FillSpan8,    FillSpan16Mmx,           FillSpan24,       FillSpan32Mmx,
};

static_assert(kPlainRasterRoutines.CopyRow == CopyRow && kPlainRasterRoutines.RunFillSpan32 == FillSpan32);
static_assert(kMmxRasterRoutines.PatternXorSpan32 == PatternXorSpan32Mmx);
static_assert(kMmxRasterRoutines.MoveBytes2 == MoveBytes && kMmxRasterRoutines.FillSpan24 == FillSpan24);

}  // namespace

RasterRoutineTable RasterRoutines = kPlainRasterRoutines;

void BindRasterRoutines(uint32_t features) {
    RasterRoutines = (features & kCpuMmx) ? kMmxRasterRoutines : kPlainRasterRoutines;
}

}  // namespace orbex
