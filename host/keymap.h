// Host keys to BIOS key words (scan code << 8 | ASCII).
#pragma once

#include <cstdint>

namespace orbex::host {

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false;
};

// `usage` is the USB HID usage of the physical key on a US layout (the
// numbering SDL's scancodes use).  Keys without a character (arrows, F-keys,
// Home...) give ASCII 0 with their scan code; 0 for keys the BIOS has no
// word for (lone modifiers, for instance).
uint16_t BiosKeyForUsage(uint32_t usage, KeyModifiers modifiers);

}  // namespace orbex::host
