// The binders: fill a device's drawing slots for its depth and access kind.
//
// Called once per device by its creation, after the transfer unit has bound
// the transfer slots (BindTransferSlots).  A slot that a depth lacks gets a
// routine that does nothing, so no slot of a bound device is ever null.
#pragma once

#include "device/device.h"

namespace orbex {

void BindLinearPrimitives(Device& device);
void BindBankedPrimitives(Device& device);

// PackColor and UnpackColor by depth (24 and 32 share theirs; 8 bits get
// routines that do nothing).
void BindColourSlots(Device& device);

// True when a routine set exists for the depth and access kind (there is no
// banked 24-bit set).
bool HasPrimitiveSet(uint16_t depth, bool linear);

}  // namespace orbex
