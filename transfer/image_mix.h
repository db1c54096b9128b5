// The two ways CrossFadeImages mixes checked images, one of which the
// effects unit's listener binds.  Internal to the transfer folder.
#pragma once

#include <cstdint>

#include "device/image.h"

namespace orbex::transfer {

// Both take images of equal depth (24 or 32) and size with pixel blocks,
// and a weight 1..254.
using ImageMixRoutine = void (*)(const Image& a, const Image& b, Image& destination,
                                 uint8_t weight);
// The mixing table in the GraphicDataBuffer and the table rows.
void MixImagesThroughTable(const Image& a, const Image& b, Image& destination, uint8_t weight);
// One CrossFadeBytesMmx over the whole pixel block.
void MixImagesMmx(const Image& a, const Image& b, Image& destination, uint8_t weight);

extern ImageMixRoutine MixImages;

}  // namespace orbex::transfer
