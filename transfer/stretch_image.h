// Scaled image transfer: an image drawn into a rectangle of any width and
// height, scaled along each axis on its own.
//
// Every destination row is made in two stages.  The first resamples one
// source row into a scratch row of the image's own format (the start of the
// graphic data buffer); the second moves the scratch row to the device with
// the routines of the put slots: colour key, raster operation, add,
// subtract, opacity or a row converter.  Two resampling methods exist:
// nearest pixel, and, with StretchSmooth in the mode, area weighting.
//
// The slot is defined in stretch_image.cpp, the first-stage rows in
// scale_rows.cpp (transfer/scale_rows.h).
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/image.h"
#include "memory/memory.h"
#include "transfer/transfer.h"

namespace orbex {

// The scratch row is the graphic data buffer's kStretchScratchRegion (the
// first 130048 bytes): a row whose pixels need more draws nothing.  The
// palette slots of an 8-bit image drawn onto 15 or 16 bits follow it in
// kStretchSlotsRegion, the buffer's last 1024 bytes.

// --- the slot -------------------------------------------------------------------------
// Draws `image` into the w x h rectangle at (x, y), relative to the
// viewport and clipped to it intersected with the device.  Draws nothing
// for w or h below 1, an invalid image, a row over the scratch row, a depth
// the method lacks (nearest: 8 to 32 bits; smooth: 15 to 32) or a mode and
// depth combination the put slots refuse.  StretchSmooth with one axis
// enlarged and the other reduced, or enlarged more than 256 times, samples
// the nearest pixel instead.
void StretchImageLinear(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device);
void StretchImageBanked(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device);

}  // namespace orbex
