// The transfer unit: the binding of TransferRoutines and of the transfer
// slots, and the unit's start step.
#include "core/cpu_features.h"
#include "core/startup.h"
#include "core/variant_table.h"
#include "pixel/simd_wide.h"
#include "transfer/cross_fade.h"
#include "transfer/get_image.h"
#include "transfer/put_image.h"
#include "transfer/resize_rows.h"
#include "transfer/rows.h"
#include "transfer/scale_rows.h"
#include "transfer/stretch_image.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

// Every entry in its plain form.
constexpr TransferRoutineTable kPlainTransferRoutines = {
    .AddRow24 = AddRow24,
    .SubRow24 = SubRow24,
    .AddRow32 = AddRow32,
    .SubRow32 = SubRow32,
    .AlphaRow15 = AlphaRow15,
    .AlphaRow16 = AlphaRow16,
    .AlphaRow24 = AlphaRow24,
    .AlphaRow32 = AlphaRow32,
    .CrossFadeBytes = CrossFadeBytes,
    .DoubleRow24 = DoubleRow24,
    .DoubleRow32 = DoubleRow32,
    .HalveRow24 = HalveRow24,
    .HalveRow32 = HalveRow32,
    .KeyCopy8 = KeyCopy8,
    .KeyCopy16 = KeyCopy16,
    .KeyCopy32 = KeyCopy32,
};

// The plain table with the MMX form in every entry that has one.
constexpr TransferRoutineTable WithMmxForms(TransferRoutineTable table) {
    table.AddRow32 = AddRow32Mmx;
    table.SubRow32 = SubRow32Mmx;
    table.AlphaRow32 = AlphaRow32Mmx;
    table.CrossFadeBytes = CrossFadeBytesMmx;
    table.DoubleRow32 = DoubleRow32Mmx;
    table.HalveRow32 = HalveRow32Mmx;
    table.KeyCopy8 = KeyCopy8Mmx;
    table.KeyCopy16 = KeyCopy16Mmx;
    table.KeyCopy32 = KeyCopy32Mmx;
    return table;
}
constexpr TransferRoutineTable kMmxTransferRoutines = WithMmxForms(kPlainTransferRoutines);

// The MMX table with the wide add, subtract and opacity, for hosts that
// have the 256-bit operations: the add's test for colourless pairs costs as
// much as the combine itself, and the opacity is bound by its arithmetic;
// a wider step halves both.
constexpr TransferRoutineTable WithWideForms(TransferRoutineTable table) {
    table.AddRow32 = AddRow32MmxWide;
    table.SubRow32 = SubRow32MmxWide;
    table.AlphaRow32 = AlphaRow32MmxWide;
    return table;
}
constexpr TransferRoutineTable kWideMmxTransferRoutines = WithWideForms(kMmxTransferRoutines);

static_assert(EveryEntrySet(kPlainTransferRoutines), "every entry has its plain form");

static_assert(kMmxTransferRoutines.AddRow24 == kPlainTransferRoutines.AddRow24,
              "24-bit rows have no MMX form");

// The block forms, in the same three sets: each entry holds the form of the
// row entry of the same name.
constexpr CombineBlockRoutineTable kPlainCombineBlocks = {
    .AddBlock24 = AddBlock24,
    .SubBlock24 = SubBlock24,
    .AddBlock32 = AddBlock32,
    .SubBlock32 = SubBlock32,
    .AlphaBlock15 = AlphaBlock15,
    .AlphaBlock16 = AlphaBlock16,
    .AlphaBlock24 = AlphaBlock24,
    .AlphaBlock32 = AlphaBlock32,
};
constexpr CombineBlockRoutineTable WithMmxForms(CombineBlockRoutineTable table) {
    table.AddBlock32 = AddBlock32Mmx;
    table.SubBlock32 = SubBlock32Mmx;
    table.AlphaBlock32 = AlphaBlock32Mmx;
    return table;
}
constexpr CombineBlockRoutineTable kMmxCombineBlocks = WithMmxForms(kPlainCombineBlocks);
constexpr CombineBlockRoutineTable WithWideForms(CombineBlockRoutineTable table) {
    table.AddBlock32 = AddBlock32MmxWide;
    table.SubBlock32 = SubBlock32MmxWide;
    table.AlphaBlock32 = AlphaBlock32MmxWide;
    return table;
}
constexpr CombineBlockRoutineTable kWideMmxCombineBlocks = WithWideForms(kMmxCombineBlocks);

static_assert(EveryEntrySet(kPlainCombineBlocks), "every block entry has its plain form");

}  // namespace

uint32_t TransferConvertFlags = 0;
TransferRoutineTable TransferRoutines = kPlainTransferRoutines;
CombineBlockRoutineTable CombineBlockRoutines = kPlainCombineBlocks;

void BindTransferRoutines(uint32_t features) {
    if (!(features & kCpuMmx)) {
        TransferRoutines = kPlainTransferRoutines;
        CombineBlockRoutines = kPlainCombineBlocks;
    } else if (simd::wide::HostHasWideVectors()) {
        TransferRoutines = kWideMmxTransferRoutines;
        CombineBlockRoutines = kWideMmxCombineBlocks;
    } else {
        TransferRoutines = kMmxTransferRoutines;
        CombineBlockRoutines = kMmxCombineBlocks;
    }
    BindScaleRows(features);
}

void BindTransferSlots(Device& device, bool linear) {
    device.PutImageDirect = linear ? PutImageDirectLinear : PutImageDirectBanked;
    device.PutImageConverted = linear ? PutImageConvertedLinear : PutImageConvertedBanked;
    device.GetImage = linear ? GetImageLinear : GetImageBanked;
    device.StretchImage = linear ? StretchImageLinear : StretchImageBanked;
}

void TransferStartup() {
    AddCpuFeatureListener(BindTransferRoutines);
    BindTransferRoutines(CpuFeatures);
}

}  // namespace orbex
