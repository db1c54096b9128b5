// The vector body of the undithered 32 -> 15 and 32 -> 16 narrowings
// (pixel/row_converter_mmx.cpp), shared by their plain and MMX forms.
#pragma once

#include <cstdint>

#include "pixel/row_converter.h"

namespace orbex {

// Narrows count / 4 pixels eight at a time; `scalar` takes the pixels
// before the first aligned destination vector and after the last step.
// Depth 15 or 16; Swap exchanges red and blue.
template <int Depth, bool Swap>
void NarrowVector(HugeAddress source, HugeAddress destination, uint32_t count, RowConverter scalar);

}  // namespace orbex
