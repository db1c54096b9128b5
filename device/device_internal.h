// Steps shared by the two kinds of device.
#pragma once

#include "device/device.h"

namespace orbex {

// Base initialisation: drawing state, font, work block and, at 8 bits, the
// palette and colour-table blocks (zeroed), colour slots.  False, with
// nothing left allocated, when a block cannot be had.
bool InitialiseDeviceBase(Device& device);

// Base destruction: the close hook, then the device's blocks.
void DestroyDeviceBase(Device& device);

}  // namespace orbex
