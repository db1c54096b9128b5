#include "host/terminal_keys.h"

#include <cstdio>
#include <cstdlib>

#include "host/keymap.h"

namespace orbex::host {
namespace {

constexpr char kEsc = 0x1B;
// A sequence longer than this is not one the decoder knows: its Esc is a key.
constexpr size_t kLongestSequence = 32;  // a mouse report with 5-digit cells fits

// Usages (as keymap.h numbers them) of the keys that sequences name.
enum Usage : uint32_t {
    kTab = 43, kF1 = 58, kF6 = 63, kF11 = 68, kF12 = 69, kInsert = 73, kHome = 74, kPageUp = 75,
    kDelete = 76, kEnd = 77, kPageDown = 78, kRight = 79, kLeft = 80, kDown = 81, kUp = 82,
};

// The modifier parameter of a sequence (ESC [ 1 ; 5 A): 1 + bits shift 1,
// alt 2, ctrl 4.
KeyModifiers Modifiers(int parameter) {
    int bits = parameter > 1 ? parameter - 1 : 0;
    return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & 2) != 0};
}

// The usage named by the final letter of ESC [ ... or ESC O ...; 0 if none.
uint32_t LetterKey(char final) {
    switch (final) {
        case 'A': return kUp;
        case 'B': return kDown;
        case 'C': return kRight;
        case 'D': return kLeft;
        case 'H': return kHome;
        case 'F': return kEnd;
        case 'P': return kF1;
        case 'Q': return kF1 + 1;
        case 'R': return kF1 + 2;
        case 'S': return kF1 + 3;
    }
    return 0;
}

// The usage named by ESC [ n ~; 0 if none.
uint32_t TildeKey(int n) {
    switch (n) {
        case 1: case 7: return kHome;
        case 2: return kInsert;
        case 3: return kDelete;
        case 4: case 8: return kEnd;
        case 5: return kPageUp;
        case 6: return kPageDown;
        case 23: return kF11;
        case 24: return kF12;
    }
    if (n >= 11 && n <= 15) return kF1 + uint32_t(n - 11);
    if (n >= 17 && n <= 21) return kF6 + uint32_t(n - 17);
    return 0;
}

void Push(uint16_t key, std::vector<uint16_t>& keys) {
    if (key) keys.push_back(key);
}

// One byte that is not part of a sequence.
uint16_t ByteKey(unsigned char b, bool alt) {
    KeyModifiers m{.alt = alt};
    if (b == '\r' || b == '\n') return BiosKeyForCharacter('\r', m);
    if (b == 0x7F || b == '\b') return BiosKeyForCharacter('\b', m);
    if (b == '\t' || b == kEsc) return BiosKeyForCharacter(char(b), m);
    if (b >= 1 && b <= 26) return BiosKeyForCharacter(char('a' + b - 1), {.ctrl = true, .alt = alt});
    if (b >= 0x20 && b < 0x7F) return BiosKeyForCharacter(char(b), m);
    return 0;
}

// The length of a UTF-8 sequence from its lead byte (1 for anything odd).
size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// ESC [ params final: the key, after `consumed` bytes; false when incomplete.
bool DecodeCsi(std::string_view s, size_t& consumed, std::vector<uint16_t>& keys) {
    if (s.size() >= 3 && s[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A..E
        if (s.size() < 4) return false;
        consumed = 4;
        if (s[3] >= 'A' && s[3] <= 'E') Push(BiosKeyForUsage(kF1 + uint32_t(s[3] - 'A'), {}), keys);
        return true;
    }
    size_t i = 2;
    while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
    if (i >= s.size()) return false;
    consumed = i + 1;
    std::string params(s.substr(2, i - 2));
    int first = std::atoi(params.c_str());
    size_t semicolon = params.find(';');
    int modifier = semicolon == std::string::npos ? 1 : std::atoi(params.c_str() + semicolon + 1);
    char final = s[i];
    if (final == '~') Push(BiosKeyForUsage(TildeKey(first), Modifiers(modifier)), keys);
    else if (final == 'Z') Push(BiosKeyForUsage(kTab, {.shift = true}), keys);
    else if (uint32_t usage = LetterKey(final)) Push(BiosKeyForUsage(usage, Modifiers(modifier)), keys);
    return true;
}

// ESC [ < b ; column ; row M|m, after `consumed` bytes; false when incomplete.
// A report that does not parse is dropped whole.
bool DecodeMouse(std::string_view s, size_t& consumed, std::vector<MouseReport>& reports) {
    size_t i = 3;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) ++i;
    if (i >= s.size()) return false;
    consumed = i + 1;
    unsigned code = 0, column = 0, row = 0;
    if ((s[i] != 'M' && s[i] != 'm') ||
        std::sscanf(std::string(s.substr(3, i - 3)).c_str(), "%u;%u;%u", &code, &column, &row) != 3 ||
        column == 0 || row == 0)
        return true;
    constexpr int kDriverButton[4] = {0, 2, 1, -1};  // the terminal's left, middle, right, none
    MouseReport r;
    r.column = column - 1;
    r.row = row - 1;
    r.motion = (code & 32) != 0;
    r.button = (code & 64) ? -1 : kDriverButton[code & 3];
    r.down = s[i] == 'M' && r.button >= 0;
    reports.push_back(r);
    return true;
}

}  // namespace

bool KeyDecoder::DecodeOne(std::vector<uint16_t>& keys) {
    std::string_view s = pending_;
    auto b = static_cast<unsigned char>(s[0]);
    size_t consumed = 1;
    if (b != kEsc) {
        consumed = Utf8Length(b);  // characters beyond ASCII have no key word
        if (consumed > s.size()) return false;
        if (consumed == 1) Push(ByteKey(b, false), keys);
    } else if (s.size() < 2) {
        return false;
    } else if (s[1] == '[' && s.size() >= 3 && s[2] == '<') {
        if (!DecodeMouse(s, consumed, mouse_)) {
            if (s.size() < kLongestSequence) return false;
            consumed = 1;
            Push(ByteKey(kEsc, false), keys);
        }
    } else if (s[1] == '[') {
        if (!DecodeCsi(s, consumed, keys)) {
            if (s.size() < kLongestSequence) return false;
            consumed = 1;
            Push(ByteKey(kEsc, false), keys);
        }
    } else if (s[1] == 'O') {  // SS3: the F1-F4 and arrows of application mode
        if (s.size() < 3) return false;
        consumed = 3;
        if (s[2] == 'M') Push(ByteKey('\r', false), keys);
        else Push(BiosKeyForUsage(LetterKey(s[2]), {}), keys);
    } else if (s[1] == kEsc) {  // Esc, then whatever the second one begins
        Push(ByteKey(kEsc, false), keys);
    } else {  // Esc before a character: the character with Alt
        consumed = 2;
        Push(ByteKey(static_cast<unsigned char>(s[1]), true), keys);
    }
    pending_.erase(0, consumed);
    return true;
}

void KeyDecoder::Feed(std::string_view bytes, std::vector<uint16_t>& keys) {
    pending_.append(bytes);
    while (!pending_.empty() && DecodeOne(keys)) {}
}

void KeyDecoder::Flush(std::vector<uint16_t>& keys) {
    while (!pending_.empty()) {
        if (pending_[0] == kEsc) {
            Push(ByteKey(kEsc, false), keys);
            pending_.erase(0, 1);
        } else {
            pending_.erase(0, 1);  // the rest of a character cut short
        }
        while (!pending_.empty() && DecodeOne(keys)) {}
    }
}

}  // namespace orbex::host
