// The effects unit's start step and the binding of EffectRoutines.
#include "core/cpu_features.h"
#include "core/startup.h"
#include "core/variant_table.h"
#include "transfer/cross_fade_images.h"
#include "transfer/effects.h"
#include "transfer/resize_rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

// Binds the effect, double/half-size and cross-fade routines to their plain or MMX forms according
// to one CPU feature bit. Both sets are built at compile time, and static assertions check them.
// At startup the binder is registered as a feature listener and then run once, writing its choice
// into tables shared with the rest of the transfer code.
constexpr EffectRoutineTable kPlainEffectRoutines = {
    .AddColorRow24 = AddColorRow24,
    .SubColorRow24 = SubColorRow24,
    .ScaleRow24 = ScaleRow24,
    .AddColorRow32 = AddColorRow32,
    .SubColorRow32 = SubColorRow32,
    .ScaleRow32 = ScaleRow32,
    .BlurRow24 = BlurRow24,
    .BlurRow32 = BlurRow32,
};

// The plain table with the MMX form in every entry that has one.
constexpr EffectRoutineTable WithMmxForms(EffectRoutineTable table) {
    table.ScaleRow24 = ScaleRow24Mmx;
    table.AddColorRow32 = AddColorRow32Mmx;
    table.SubColorRow32 = SubColorRow32Mmx;
    table.ScaleRow32 = ScaleRow32Mmx;
    table.BlurRow32 = BlurRow32Mmx;
    return table;
}
constexpr EffectRoutineTable kMmxEffectRoutines = WithMmxForms(kPlainEffectRoutines);

static_assert(EveryEntrySet(kPlainEffectRoutines), "every entry has its plain form");

constexpr transfer::CrossFadeRoutineTable kPlainCrossFadeRoutines = {
    .PrepareMix = transfer::BuildBufferMixingTable,
    .MixImages = transfer::MixImagesThroughTable,
};
// The two entries belong together: the table mixer needs the table its own prepare step builds,
// while the MMX mixer is paired with a step that builds none.
constexpr transfer::CrossFadeRoutineTable kMmxCrossFadeRoutines = {
    .PrepareMix = transfer::PrepareNoTable,
    .MixImages = transfer::MixImagesMmx,
};
static_assert(EveryEntrySet(kPlainCrossFadeRoutines) && EveryEntrySet(kMmxCrossFadeRoutines));
// Giving one of these rows an MMX form in WithMmxForms stops the build until this check is changed
// too.
static_assert(kMmxEffectRoutines.AddColorRow24 == kPlainEffectRoutines.AddColorRow24 &&
                  kMmxEffectRoutines.SubColorRow24 == kPlainEffectRoutines.SubColorRow24 &&
                  kMmxEffectRoutines.BlurRow24 == kPlainEffectRoutines.BlurRow24,
              "the 24-bit colour and blur rows have no MMX form");

}  // namespace

EffectRoutineTable EffectRoutines = kPlainEffectRoutines;

// Each call assigns both outcomes, so features without the MMX bit put the plain forms back.
void BindEffectRoutines(uint32_t features) {
    const bool mmx = (features & kCpuMmx) != 0;
    EffectRoutines = mmx ? kMmxEffectRoutines : kPlainEffectRoutines;
    // Only these two entries are replaced; the other TransferRoutines entries keep their binding.
    TransferRoutines.DoubleRow32 = mmx ? DoubleRow32Mmx : DoubleRow32;
    TransferRoutines.HalveRow32 = mmx ? HalveRow32Mmx : HalveRow32;
    transfer::CrossFadeRoutines = mmx ? kMmxCrossFadeRoutines : kPlainCrossFadeRoutines;
}

void EffectsStartup() {
    AddCpuFeatureListener(BindEffectRoutines);
    BindEffectRoutines(CpuFeatures);
}

}  // namespace orbex
