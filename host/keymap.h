// Host keys to BIOS key words (scan code << 8 | ASCII).
#pragma once

#include <cstdint>
#include <string_view>

namespace orbex::host {

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false;
};

// `usage` is the USB HID usage of the physical key on a US layout (the
// numbering SDL's scancodes use).  Keys without a character (arrows, F-keys,
// Home...) give ASCII 0 with their scan code; 0 for keys the BIOS has no
// word for (lone modifiers, for instance).
uint16_t BiosKeyForUsage(uint32_t usage, KeyModifiers modifiers);
// The key word of a character as typed on a US layout (Shift implied by
// the character itself: 'A', '!'); 0 for a character no key types.
uint16_t BiosKeyForCharacter(char ch, KeyModifiers modifiers);

// The USB HID usage of a key by the name a web page's keyboard event gives
// it (its `code`: "KeyA", "Digit1", "Escape", "ArrowUp", "Numpad5", ...);
// 0 for names that have no usage above.
uint32_t UsageForKeyCode(std::string_view code);

}  // namespace orbex::host
