// Steps shared by the two kinds of device.
#pragma once

#include "device/device.h"

namespace orbex {

// The viewport as SetViewport stores it, from 32-bit values.
void StoreViewport(Device& device, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The viewport of a new device: the whole device.  Stored in 32 bits, since
// an image can be wider or taller than the 16-bit SetViewport reaches
// (32767); the 16-bit viewWidth and viewHeight of such a device wrap.
void SetWholeViewport(Device& device);

// Base initialisation: drawing state, font, work block and, at 8 bits, the
// palette and colour-table blocks (zeroed), colour slots.  False, with
// nothing left allocated, when a block cannot be had.
bool InitialiseDeviceBase(Device& device);

// Base destruction: the close hook, then the device's blocks.
void DestroyDeviceBase(Device& device);

// Pages of a new screen device (device/pages.cpp): one, drawn as shown,
// the visible size the mode's.
void InitialisePages(Device& device);
// The copied form's image goes and the device draws into the screen again:
// before the screen device is destroyed.
void ReleasePages(Device& device);

// The drawing and transfer slots (all but PixelOffset and the colour and
// accelerated ones) of `from` into `to` (device/mouse.cpp).
void CopyDrawingSlots(Device& to, const Device& from);

// The mouse cursor's part in the screen's own operations (device/mouse.cpp).
// Around SetScreenPages and SetVirtualScreen: the cursor off the screen and
// its one-page form undone, then back in the form the pages now ask for.
void CursorSuspend(Device& screen);
void CursorResume(Device& screen);
// FlipPage: the copied form's copy is about to replace the screen (what the
// cursor kept there is gone); the cursor into the page about to be shown,
// through `target`, the record that draws there; and out of the page the
// device draws into now (flipped: the page selected; copied: the screen),
// through `target` again: after each flip, and out of every page before
// the pages change.
void CursorCopyOverwrites(Device& screen);
void CursorBeforeShow(Device& screen, Device& target);
void CursorOutOfPage(Device& screen, Device& target);
// The screen device goes: the cursor lets go of it.
void CursorForget(Device& screen);

}  // namespace orbex
