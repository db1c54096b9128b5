// The put slots of a device, in their linear and banked forms (defined in
// put_image.cpp): PutImageDirect copies an image of the device's depth,
// combines it by one raster operation or copies it with a colour key;
// PutImageConverted draws an image of another depth through a row converter,
// or combines it with the device pixels by saturating add, saturating
// subtract or per-pixel opacity.  Coordinates are relative to (viewLeft,
// viewTop) and clipped to the viewport intersected with the device.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/image.h"

namespace orbex {

void PutImageDirectLinear(int32_t x, int32_t y, const Image& image, uint32_t mode,
                          Device& device);
void PutImageDirectBanked(int32_t x, int32_t y, const Image& image, uint32_t mode,
                          Device& device);
void PutImageConvertedLinear(int32_t x, int32_t y, const Image& image, uint32_t mode,
                             Device& device);
void PutImageConvertedBanked(int32_t x, int32_t y, const Image& image, uint32_t mode,
                             Device& device);

}  // namespace orbex
