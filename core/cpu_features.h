// Processor features and the listeners that bind routine variants.
#pragma once

#include <cstdint>

namespace orbex {

inline constexpr uint32_t kCpuMmx = 1u << 0;
inline constexpr uint32_t kCpu3DNow = 1u << 1;

// 0 until LibraryStartup detects the processor: 1 with MMX, 3 with 3DNow!.
extern uint32_t CpuFeatures;

// Binds one unit's plain or MMX routine variants from the feature word.
using CpuFeatureListener = void (*)(uint32_t features);

// Links the listener at the head of the list; does not call it.
bool AddCpuFeatureListener(CpuFeatureListener listener);

// Empties the listener list, for a new machine.
void ResetCpuFeatureListeners();

}  // namespace orbex
