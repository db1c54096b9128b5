/*
 * Turns a host key into its BIOS key word, with every route ending in the one table kKeys.
 * BiosKeyForUsage indexes that table by key position and applies the modifiers. A web key name
 * must first go through UsageForKeyCode, while BiosKeyForCharacter searches the table for a
 * character and then calls BiosKeyForUsage with the Shift state its column implies. The tables are
 * constant, so calls share no changing state and may come in any order. A result of 0 means no key
 * or no word at each step.
 */
#include "host/keymap.h"

#include <array>
#include <cstddef>

namespace orbex::host {
namespace {

// One physical key: its PC scan code (set 1, as the BIOS reports it) and
// the characters it types plain and shifted (0: none, an extended key).
struct Key {
    // 0 marks a usage that gives no key word, such as caps lock; BiosKeyForUsage returns on it
    // before it looks at the characters.
    uint8_t scan;
    // A plain character of 0 sends the key to FunctionKey. The shifted one may be 0 alone:
    // Shift+Tab gives 0x0F00, a scan code without a character.
    char plain, shifted;
};

// A key's row is its usage minus this, so position alone ties a row to its key: usage 40, Enter,
// is row 36. Unused usages need a filler row, or all later keys move.
constexpr uint32_t kFirstUsage = 4;  // usage 4 is 'a'
// Usages 4..99 in order.
constexpr Key kKeys[] = {
    {0x1E, 'a', 'A'}, {0x30, 'b', 'B'}, {0x2E, 'c', 'C'}, {0x20, 'd', 'D'}, {0x12, 'e', 'E'},
    {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x17, 'i', 'I'}, {0x24, 'j', 'J'},
    {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x32, 'm', 'M'}, {0x31, 'n', 'N'}, {0x18, 'o', 'O'},
    {0x19, 'p', 'P'}, {0x10, 'q', 'Q'}, {0x13, 'r', 'R'}, {0x1F, 's', 'S'}, {0x14, 't', 'T'},
    {0x16, 'u', 'U'}, {0x2F, 'v', 'V'}, {0x11, 'w', 'W'}, {0x2D, 'x', 'X'}, {0x15, 'y', 'Y'},
    {0x2C, 'z', 'Z'},                                                     // 4..29
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},  // 30..39
    {0x1C, '\r', '\r'}, {0x01, 0x1B, 0x1B}, {0x0E, '\b', '\b'}, {0x0F, '\t', 0},
    {0x39, ' ', ' '},                                                     // 40..44
    {0x0C, '-', '_'}, {0x0D, '=', '+'}, {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x2B, '\\', '|'},
    {0x2B, '\\', '|'},  // 50: the non-US '#' key sits where '\' is
    {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'}, {0x33, ',', '<'}, {0x34, '.', '>'},
    {0x35, '/', '?'},                                                     // 45..56
    {0x00, 0, 0},                                                         // 57 caps lock
    {0x3B, 0, 0}, {0x3C, 0, 0}, {0x3D, 0, 0}, {0x3E, 0, 0}, {0x3F, 0, 0}, {0x40, 0, 0},
    {0x41, 0, 0}, {0x42, 0, 0}, {0x43, 0, 0}, {0x44, 0, 0}, {0x85, 0, 0}, {0x86, 0, 0},  // 58..69 F1-F12
    {0x00, 0, 0}, {0x00, 0, 0}, {0x00, 0, 0},                            // 70..72 print, scroll, pause
    {0x52, 0, 0}, {0x47, 0, 0}, {0x49, 0, 0}, {0x53, 0, 0}, {0x4F, 0, 0}, {0x51, 0, 0},  // 73..78
    {0x4D, 0, 0}, {0x4B, 0, 0}, {0x50, 0, 0}, {0x48, 0, 0},              // 79..82 arrows
    {0x00, 0, 0},                                                         // 83 num lock
    {0x35, '/', '/'}, {0x37, '*', '*'}, {0x4A, '-', '-'}, {0x4E, '+', '+'}, {0x1C, '\r', '\r'},  // 84..88
    {0x4F, '1', '1'}, {0x50, '2', '2'}, {0x51, '3', '3'}, {0x4B, '4', '4'}, {0x4C, '5', '5'},
    {0x4D, '6', '6'}, {0x47, '7', '7'}, {0x48, '8', '8'}, {0x49, '9', '9'}, {0x52, '0', '0'},
    {0x53, '.', '.'},                                                     // 89..99 keypad
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(std::size(kKeys) == 99 - kFirstUsage + 1, "one row per usage 4..99");

// F1 to F10 have consecutive scan codes, which lets one offset serve each modifier. F11 and F12
// (0x85, 0x86) lie outside the range.
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44;
// Shift, Ctrl and Alt move F1-F10 to their own scan codes.
constexpr uint8_t kShiftF1 = 0x54, kCtrlF1 = 0x5E, kAltF1 = 0x68;

uint16_t Word(uint8_t scan, uint8_t ascii) { return uint16_t(scan << 8 | ascii); }

// Takes each key without a plain character, arrows and Home included, though only F1 to F10 change
// their scan code with a modifier.
uint16_t FunctionKey(uint8_t scan, KeyModifiers m) {
    if (scan < kF1 || scan > kF10) return Word(scan, 0);
    uint8_t n = scan - kF1;
    // The order of the tests decides when several modifiers are held: Alt, then Ctrl, then Shift.
    // Alt+F3 has n = 2, so 0x68 + 2 gives the word 0x6A00.
    if (m.alt) return Word(kAltF1 + n, 0);
    if (m.ctrl) return Word(kCtrlF1 + n, 0);
    if (m.shift) return Word(kShiftF1 + n, 0);
    return Word(scan, 0);
}

// Key codes of web pages for usages 40..99, in usage order ("" where the
// usage has no code); letters and digits are computed.
constexpr std::string_view kCodeNames[] = {
    "Enter", "Escape", "Backspace", "Tab", "Space", "Minus", "Equal", "BracketLeft",
    "BracketRight", "Backslash", "IntlHash", "Semicolon", "Quote", "Backquote", "Comma",
    "Period", "Slash", "CapsLock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "F11", "F12", "PrintScreen", "ScrollLock", "Pause", "Insert", "Home", "PageUp", "Delete",
    "End", "PageDown", "ArrowRight", "ArrowLeft", "ArrowDown", "ArrowUp", "NumLock",
    "NumpadDivide", "NumpadMultiply", "NumpadSubtract", "NumpadAdd", "NumpadEnter", "Numpad1",
    "Numpad2", "Numpad3", "Numpad4", "Numpad5", "Numpad6", "Numpad7", "Numpad8", "Numpad9",
    "Numpad0", "NumpadDecimal",
};
constexpr uint32_t kFirstNamedUsage = 40;
static_assert(std::size(kCodeNames) == 99 - kFirstNamedUsage + 1, "one name per usage 40..99");

}  // namespace

uint32_t UsageForKeyCode(std::string_view code) {
    // The size test comes first so that code[3] exists. "KeyC" gives 4 + 2 = 6.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return kFirstUsage + uint32_t(code[3] - 'A');
    // The digit row runs from 1 to 9 and then 0, so "Digit1" is 30, "Digit9" is 38 and "Digit0" is
    // 39.
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return code[5] == '0' ? 39 : 30 + uint32_t(code[5] - '1');
    for (uint32_t i = 0; i < std::size(kCodeNames); ++i)
        if (!kCodeNames[i].empty() && kCodeNames[i] == code) return kFirstNamedUsage + i;
    return 0;
}

uint16_t BiosKeyForUsage(uint32_t usage, KeyModifiers m) {
    // Must come before the subtraction below, which would wrap round for a usage under 4. It also
    // turns the 0 of UsageForKeyCode into "no word".
    if (usage < kFirstUsage || usage >= kFirstUsage + std::size(kKeys)) return 0;
    const Key& key = kKeys[usage - kFirstUsage];
    if (key.scan == 0) return 0;
    char ch = m.shift ? key.shifted : key.plain;
    if (key.plain == 0) return FunctionKey(key.scan, m);
    // Tested before Ctrl, so Ctrl+Alt+A gives 0x1E00 and not a control character.
    if (m.alt) return Word(key.scan, 0);  // Alt+key: the scan code alone
    bool letter = key.plain >= 'a' && key.plain <= 'z';
    // Ctrl+C gives 'c' - 'a' + 1 = 3, the word 0x2E03, with or without Shift, as the plain letter
    // is used. Ctrl with a key that is no letter falls through and keeps its usual character.
    if (m.ctrl && letter) return Word(key.scan, uint8_t(key.plain - 'a' + 1));
    return Word(key.scan, uint8_t(ch));
}

// The caller's Shift is ignored; the column in which the character is found decides it.
uint16_t BiosKeyForCharacter(char ch, KeyModifiers m) {
    // The main block only: the keypad's keys type the same characters.
    constexpr uint32_t kLastMainUsage = 56;
    for (uint32_t usage = kFirstUsage; usage <= kLastMainUsage; ++usage) {
        const Key& key = kKeys[usage - kFirstUsage];
        // The plain column is tried first, so space and Enter, which have the same character in
        // both, count as unshifted.
        if (key.plain == ch) return BiosKeyForUsage(usage, {.shift = false, .ctrl = m.ctrl, .alt = m.alt});
        // Without the test for 0, a zero character would match the empty shifted column of Tab and
        // come back as 0x0F00.
        if (key.shifted == ch && ch != 0) return BiosKeyForUsage(usage, {.shift = true, .ctrl = m.ctrl, .alt = m.alt});
    }
    return 0;
}

}  // namespace orbex::host
