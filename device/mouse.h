/// \file
/// The mouse: the driver found through interrupt 33h, and a cursor that the
/// library draws on a screen device.
///
/// The driver reports the pointer in pixels of the picture shown; ReadMouse
/// gives it in the screen device's coordinates (the scroll position of a
/// virtual screen added).  The driver draws nothing in graphics modes, so
/// the library draws the cursor: a small image with a colour key (an arrow
/// unless the program gives its own), with what lay under it saved and put
/// back, on every depth and on linear and banked screens.  On a screen of
/// one page the cursor follows each ReadMouse and is taken away and put back
/// around every drawing of the library on that screen that could touch it,
/// so no drawing ever lands on it or reads it; on a screen with pages
/// (device/pages.h) it is drawn into the page that FlipPage shows, and taken
/// out of a page again before the device draws into it.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/device.h"

namespace orbex {

/// @{
/// Bits of MouseState::buttons, pressed and released.
inline constexpr uint16_t kMouseLeft = 1u << 0;
inline constexpr uint16_t kMouseRight = 1u << 1;
inline constexpr uint16_t kMouseMiddle = 1u << 2;
/// @}
inline constexpr int kMouseButtons = 3;  ///< left, right, middle: the indices of the arrays below

/// What ReadMouse reports.  Positions are in the screen device's
/// coordinates; events count since the previous ReadMouse (or InitMouse),
/// so a click shorter than a frame is seen as one press and one release.
struct MouseState {
    int32_t x = 0;          ///< the pointer's column
    int32_t y = 0;          ///< its row
    uint16_t buttons = 0;   ///< kMouseLeft, kMouseRight, kMouseMiddle held now
    uint16_t pressed = 0;   ///< buttons pressed at least once since the last read
    uint16_t released = 0;  ///< buttons released at least once since the last read
    uint16_t presses[kMouseButtons] = {};   ///< presses of each button since the last read
    uint16_t releases[kMouseButtons] = {};  ///< releases of each button since the last read
    int32_t pressX[kMouseButtons] = {};     ///< where the last press of each button was: column
    int32_t pressY[kMouseButtons] = {};     ///< and row
    int32_t releaseX[kMouseButtons] = {};   ///< where its last release was: column
    int32_t releaseY[kMouseButtons] = {};   ///< and row
};

/// Resets the mouse driver (interrupt 33h, function 0): its range becomes
/// the picture of the mode set, its events are cleared.  0x1012 ("Device
/// not found") when there is no driver.
ErrorCode InitMouse();

/// Reads the pointer, the buttons and the events since the last read into
/// `state`, and moves the cursor of a one-page screen there.  Without a
/// driver: all zeros.
void ReadMouse(MouseState& state);

/// Keeps the pointer within the rectangle (x1, y1)-(x2, y2) of screen
/// device coordinates, corners inclusive and in any order.
void SetMouseRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

/// Puts the pointer at (x, y) in screen device coordinates (clamped to the
/// range); the cursor follows at the next ReadMouse or FlipPage.
void SetMousePosition(int32_t x, int32_t y);

/// Largest cursor image, in pixels across and down.
inline constexpr uint32_t kMouseCursorMaxSide = 32;

/// The cursor's picture: `image` (15, 16, 24 or 32 bits; the pixels equal
/// to its keyColour are transparent when it has ImageKeyed) with the
/// pointer's spot at (hotX, hotY) of it, or the library's arrow for a null
/// image.  The image is copied: the program may free it afterwards.
/// 0x1007 for another depth, 0x100B for a side beyond kMouseCursorMaxSide,
/// 0x100C for a free image; the cursor is unchanged then.
ErrorCode SetMouseCursor(const Image* image, int32_t hotX = 0, int32_t hotY = 0);

/// Shows the cursor on `screen`, an open screen device (0x100C otherwise),
/// at the pointer's position: at once on a screen of one page, from the
/// next FlipPage on a screen with pages.  A cursor shown on another screen
/// is hidden there first.
ErrorCode ShowMouseCursor(Device& screen);

/// Takes the cursor away: what lay under it is back at once on a screen of
/// one page, from the next FlipPage on a screen with pages.
void HideMouseCursor();

}  // namespace orbex
