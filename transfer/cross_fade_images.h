/// \file
/// CrossFadeImages and the two ways it mixes checked images (defined in
/// cross_fade_images.cpp).  The effects unit's listener binds one of the two
/// into CrossFadeRoutines once, when the unit starts (effects_startup.cpp);
/// EffectRoutines is not the place, since the library calls none of its
/// entries itself.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"

namespace orbex {

/// Mixes a and b (equal size, both 24 or both 32 bits) into `destination`
/// with the low byte of `weight`: 0 gives a's pixels, 255 b's, values between
/// a proportional mix of every colour byte.  The destination is reused when
/// it already has a's depth and size, otherwise freed and allocated anew.
/// Codes in the order they are tested: 0x1007 for another depth or differing
/// depths, 0x1009 when a or b has no pixel block, 0x000A for differing sizes,
/// then FreeImage's (0x100D for a locked destination) and AllocImage's.
/// Nothing is mixed on an error.
///
/// On a plain processor the mix goes through a table in the
/// GraphicDataBuffer (the mix is a + floor((b - a) * (weight div 2) / 128));
/// on an MMX processor through CrossFadeBytesMmx over the whole pixel block,
/// the spare bytes of each row included (b + floor((a - b) * (255 - weight) / 256)),
/// so the two give different bytes at the same weight.
ErrorCode CrossFadeImages(const Image& a, const Image& b, Image& destination, uint16_t weight);

namespace transfer {

/// Runs for every weight (0 and 255 too) once the images are checked: the
/// plain mix builds its table, which the buffer then holds whatever the
/// weight; the MMX mix needs none and leaves the buffer alone.
using MixPreparation = void (*)(uint8_t weight);
/// The mixing table of `weight` at the start of the GraphicDataBuffer.
void BuildBufferMixingTable(uint8_t weight);
/// Nothing: the MMX mix needs no table.
void PrepareNoTable(uint8_t weight);

/// @{
/// Both take images of equal depth (24 or 32) and size with pixel blocks,
/// and a weight 1..254.
using ImageMixRoutine = void (*)(const Image& a, const Image& b, Image& destination,
                                 uint8_t weight);
/// The table rows through the mixing table that BuildBufferMixingTable left
/// in the GraphicDataBuffer for this weight.
void MixImagesThroughTable(const Image& a, const Image& b, Image& destination, uint8_t weight);
/// One CrossFadeBytesMmx over the whole pixel block.
void MixImagesMmx(const Image& a, const Image& b, Image& destination, uint8_t weight);
/// @}

/// The bound preparation and mix; at load they hold the plain forms.
struct CrossFadeRoutineTable {
    MixPreparation PrepareMix;  ///< run by CrossFadeImages at every weight
    ImageMixRoutine MixImages;  ///< what CrossFadeImages mixes with
};
static_assert(sizeof(CrossFadeRoutineTable) == 2 * sizeof(void*));

/// The table the effects unit's listener binds at start-up.
extern CrossFadeRoutineTable CrossFadeRoutines;

}  // namespace transfer
}  // namespace orbex
