// The GetImage slot of a device, in its linear and banked forms (defined in
// get_image.cpp).  Coordinates are relative to (viewLeft, viewTop) and
// clipped to the viewport intersected with the device.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/image.h"

namespace orbex {

// Corners in any order, inclusive.  Refuses an invalid image and one whose
// depth is not the device's; copies no more than the image holds.
void GetImageLinear(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                    Device& device);
void GetImageBanked(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image& image,
                    Device& device);

}  // namespace orbex
