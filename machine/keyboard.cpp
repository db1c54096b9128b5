// The keyboard: the BIOS type-ahead buffer, keys from the host window, and
// the key script.
//
// Key script (ORBEX_KEYS): items separated by ';' or ',', each one of
//   KEY          the key arrives at the script's current time
//   TIME KEY     the key arrives at TIME; the current time becomes TIME
//   wait TIME    the current time moves on by TIME
// TIME is a number with the unit s or ms ("3s", "2.5s", "250ms"; no unit
// means seconds) of machine time, counted from the program's first look at
// the keyboard (KeyPressed, ReadKey, interrupt 16h).  The start-up before it
// takes a time that depends on the processor (its clock is measured with a
// calibration loop of seconds on a 386, with the time-stamp counter in
// milliseconds); counted from boot, one script would meet each processor at
// another moment of the program.  KEY is one of Esc, Enter, Space, Tab,
// Backspace, F1-F10, Up, Down, Left, Right, PgUp, PgDn, Home, End, Ins, Del
// (names in any case), a letter or digit as typed ("a", "Q", "7"), or + or -.
// Examples: "wait 3s; Esc"  "2.5s Enter, 4s a"  "x; wait 500ms; x".
// Items that cannot be read are reported on standard error and skipped.
//
// Machine time moves on by 1/60 s at every KeyPressed under the virtual
// clock (a frame of a program that polls once per frame: the poll waits for
// the frame's retrace, machine/retrace.cpp), so "wait 3s; Esc" arrives at
// about the 180th poll.  ReadKey under the virtual clock jumps to
// the next scripted key.  When no key can ever arrive (no window, script
// used up, no mouse script left), ReadKey ends the program with exit code 0,
// and so does a
// KeyPressed loop that has seen no key for kIdleHaltMicroseconds.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "machine/printable.h"

namespace orbex::machine {
namespace {

constexpr uint64_t kPollMicroseconds = detail::kFrameNanoseconds / 1000;
constexpr uint64_t kIdleHaltMicroseconds = 10000000;
constexpr int kBufferKeys = 16;

struct NamedKey {
    std::string_view name;
    uint16_t key;  // scan << 8 | ascii
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x011B},   {"enter", 0x1C0D}, {"space", 0x3920}, {"tab", 0x0F09},
    {"backspace", 0x0E08},
    {"f1", 0x3B00},    {"f2", 0x3C00},    {"f3", 0x3D00},    {"f4", 0x3E00},
    {"f5", 0x3F00},    {"f6", 0x4000},    {"f7", 0x4100},    {"f8", 0x4200},
    {"f9", 0x4300},    {"f10", 0x4400},
    {"up", 0x4800},    {"down", 0x5000},  {"left", 0x4B00},  {"right", 0x4D00},
    {"pgup", 0x4900},  {"pgdn", 0x5100},  {"home", 0x4700},  {"end", 0x4F00},
    {"ins", 0x5200},   {"del", 0x5300},
    {"+", 0x0D2B},     {"-", 0x0C2D},
};

// Scan codes of the letter keys a..z and the digit keys 0..9.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr uint8_t kDigitScans[10] = {0x0B, 0x02, 0x03, 0x04, 0x05,
                                     0x06, 0x07, 0x08, 0x09, 0x0A};

struct ScriptedKey {
    uint64_t atMicroseconds;
    uint16_t key;
};

struct Keyboard {
    std::mutex lock;                 // the buffer: the host thread pushes too
    uint16_t buffer[kBufferKeys] = {};
    int head = 0, count = 0;
    std::vector<ScriptedKey> script;
    size_t nextScripted = 0;
    uint16_t pendingScan = 0;        // second half of an extended key for ReadKey
    bool hasPendingScan = false;
    uint64_t lastKeyMicroseconds = 0;
    bool scriptStarted = false;      // the program has looked at the keyboard
    uint64_t scriptEpoch = 0;        // machine time of that first look
    std::atomic<bool> quit{false};
};

Keyboard g_keyboard;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool ParseKey(std::string_view name, uint16_t& key) {
    if (name.size() == 1) {
        unsigned char c = static_cast<unsigned char>(name[0]);
        if (std::isalpha(c)) {
            key = uint16_t(kLetterScans[std::tolower(c) - 'a'] << 8 | c);
            return true;
        }
        if (std::isdigit(c)) {
            key = uint16_t(kDigitScans[c - '0'] << 8 | c);
            return true;
        }
    }
    std::string lower = Lower(name);
    for (const NamedKey& k : kNamedKeys)
        if (k.name == lower) {
            key = k.key;
            return true;
        }
    return false;
}

}  // namespace

bool detail::ParseScriptTime(std::string_view text, uint64_t& microseconds) {
    double scale = 1e6;
    if (text.size() > 2 && Lower(text.substr(text.size() - 2)) == "ms") {
        scale = 1e3;
        text.remove_suffix(2);
    } else if (text.size() > 1 && (text.back() == 's' || text.back() == 'S')) {
        text.remove_suffix(1);
    }
    // Digits with an optional fraction, read by hand: not every C++ library
    // has floating-point from_chars.
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (whole.size() + fraction.size() == 0 || !digits(whole) || !digits(fraction) || whole.size() > 10)
        return false;
    double value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    double unit = 1;
    for (char c : fraction) value += (c - '0') * (unit /= 10);
    if (value > 1e9) return false;
    microseconds = uint64_t(value * scale + 0.5);
    return true;
}

namespace {

bool ParseItem(std::string_view item, uint64_t& now, std::vector<ScriptedKey>& out) {
    size_t space = item.find_first_of(" \t");
    if (space == std::string_view::npos) {
        uint16_t key;
        if (!ParseKey(item, key)) return false;
        out.push_back({now, key});
        return true;
    }
    std::string_view first = item.substr(0, space), rest = Trim(item.substr(space));
    uint64_t time;
    if (Lower(first) == "wait") {
        if (!detail::ParseScriptTime(rest, time)) return false;
        now += time;
        return true;
    }
    uint16_t key;
    if (!detail::ParseScriptTime(first, time) || !ParseKey(rest, key)) return false;
    now = time;
    out.push_back({now, key});
    return true;
}

std::vector<ScriptedKey> ParseScript(std::string_view script) {
    std::vector<ScriptedKey> keys;
    uint64_t now = 0;
    while (!script.empty()) {
        size_t cut = script.find_first_of(";,");
        std::string_view item = Trim(script.substr(0, cut));
        script = cut == std::string_view::npos ? std::string_view() : script.substr(cut + 1);
        if (item.empty()) continue;
        if (!ParseItem(item, now, keys))
            std::fprintf(stderr, "ORBEX_KEYS: cannot read \"%s\"; skipped\n", Printable(item).c_str());
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) {
                         return a.atMicroseconds < b.atMicroseconds;
                     });
    return keys;
}

// The script's clock starts at the program's first look at the keyboard,
// before that look's own poll moves machine time on; the idle time before
// a halt counts from there too.
void StartScriptClock() {
    auto& kb = g_keyboard;
    if (kb.scriptStarted) return;
    kb.scriptStarted = true;
    kb.scriptEpoch = kb.lastKeyMicroseconds = detail::NowMicroseconds();
}

// Machine time on the script's scale.
uint64_t ScriptNow() { return detail::NowMicroseconds() - g_keyboard.scriptEpoch; }

// Scripted mouse events count as input: the idle time before a halt runs
// from the last of them too.
void DeliverDueInput() {
    if (detail::MouseScriptDue(ScriptNow())) g_keyboard.lastKeyMicroseconds = detail::NowMicroseconds();
}

void DeliverDueKeys() {
    DeliverDueInput();
    const uint64_t now = ScriptNow();
    auto& kb = g_keyboard;
    while (kb.nextScripted < kb.script.size() && kb.script[kb.nextScripted].atMicroseconds <= now) {
        PushKey(kb.script[kb.nextScripted++].key);
        kb.lastKeyMicroseconds = detail::NowMicroseconds();
    }
}

bool PopKey(uint16_t& key) {
    std::lock_guard guard(g_keyboard.lock);
    if (g_keyboard.count == 0) return false;
    key = g_keyboard.buffer[g_keyboard.head];
    g_keyboard.head = (g_keyboard.head + 1) % kBufferKeys;
    --g_keyboard.count;
    return true;
}

bool BufferEmpty() {
    std::lock_guard guard(g_keyboard.lock);
    return g_keyboard.count == 0;
}

bool ScriptLeft() { return g_keyboard.nextScripted < g_keyboard.script.size(); }

[[noreturn]] void HaltNoMoreKeys() {
    std::fprintf(stderr, "Orbex machine: no more keys can arrive; ending the program\n");
    Halt(0);
}

void CheckQuit() {
    if (g_keyboard.quit.load()) Halt(0);
}

// One step of waiting for a key that has not come yet.
void WaitStep() {
    if (!KeysCanArrive()) HaltNoMoreKeys();
    bool virtualClock = CurrentConfig().clock == "virtual";
    uint64_t next = UINT64_MAX;
    if (ScriptLeft()) next = g_keyboard.script[g_keyboard.nextScripted].atMicroseconds;
    if (uint64_t mouse; detail::NextMouseScriptTime(mouse)) next = std::min(next, mouse);
    if (virtualClock && next != UINT64_MAX) {
        uint64_t now = ScriptNow();
        detail::AdvanceVirtualClock(next > now ? next - now : 0);
        return;
    }
    detail::AdvanceVirtualClock(kPollMicroseconds);
    if (detail::DisplayPaces()) {
        detail::DisplayWaitForRefresh();
        detail::RetraceNow();
        detail::DisplayYield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

uint16_t NextKeyWord() {
    StartScriptClock();
    for (;;) {
        CheckQuit();
        detail::UpdateBiosTicks();
        DeliverDueKeys();
        uint16_t key;
        if (PopKey(key)) {
            g_keyboard.lastKeyMicroseconds = detail::NowMicroseconds();
            return key;
        }
        WaitStep();
    }
}

}  // namespace

namespace detail {

void KeyboardBoot(std::string_view keyScript) {
    std::lock_guard guard(g_keyboard.lock);
    g_keyboard.head = g_keyboard.count = 0;
    g_keyboard.script = ParseScript(keyScript);
    g_keyboard.nextScripted = 0;
    g_keyboard.hasPendingScan = false;
    g_keyboard.lastKeyMicroseconds = 0;
    g_keyboard.scriptStarted = false;
    g_keyboard.scriptEpoch = 0;
    g_keyboard.quit = false;
}

void KeyboardShutdown() {
    std::lock_guard guard(g_keyboard.lock);
    g_keyboard.count = 0;
    g_keyboard.script.clear();
    g_keyboard.nextScripted = 0;
}

bool QuitRequested() { return g_keyboard.quit.load(); }

void KeyboardCheckQuit() { CheckQuit(); }

// A retrace wait is no look at the keyboard: until the program's first
// look the script's clock has not started, and no key is due.
void KeyboardFrame() {
    UpdateBiosTicks();
    if (!g_keyboard.scriptStarted) return;
    DeliverDueKeys();
    if (g_keyboard.hasPendingScan || !BufferEmpty()) return;
    uint64_t idle = NowMicroseconds() - g_keyboard.lastKeyMicroseconds;
    if (!KeysCanArrive() && idle >= kIdleHaltMicroseconds) HaltNoMoreKeys();
}

uint16_t WaitForKeyWord() { return NextKeyWord(); }

// As DOS's buffered console input: printable keys are echoed and kept,
// Backspace takes the last one back, Enter ends the line (echoed as CR LF);
// other keys are ignored, and so is what goes past the buffer's 127 keys.
std::string ReadKeyboardLine() {
    constexpr size_t kLineKeys = 127;
    constexpr uint8_t kEnter = 0x0D, kBackspace = 0x08;
    std::string line;
    for (;;) {
        const uint8_t ascii = uint8_t(NextKeyWord());
        if (ascii == kEnter) break;
        if (ascii == kBackspace) {
            if (line.empty()) continue;
            line.pop_back();
            ConsoleWrite("\b \b");
        } else if (ascii >= 0x20 && ascii != 0x7F && ascii != 0xE0 && line.size() < kLineKeys) {
            line.push_back(char(ascii));
            ConsoleWrite(std::string_view(&line.back(), 1));
        }
    }
    ConsoleWrite("\r\n");
    return line;
}

bool PeekKeyWord(uint16_t& key) {
    StartScriptClock();
    CheckQuit();
    UpdateBiosTicks();
    DeliverDueKeys();
    std::lock_guard guard(g_keyboard.lock);
    if (g_keyboard.count == 0) return false;
    key = g_keyboard.buffer[g_keyboard.head];
    return true;
}

}  // namespace detail

bool KeysCanArrive() {
    return ScriptLeft() || detail::MouseScriptLeft() || detail::DisplayDeliversKeys();
}

namespace detail {
bool ScriptClockStarted() { return g_keyboard.scriptStarted; }
uint64_t ScriptClockNow() { return g_keyboard.scriptStarted ? ScriptNow() : 0; }
void StartInputClock() { StartScriptClock(); }
}  // namespace detail

void PushKey(uint16_t scanAndAscii) {
    std::lock_guard guard(g_keyboard.lock);
    if (g_keyboard.count == kBufferKeys) return;  // full: the BIOS drops the key
    g_keyboard.buffer[(g_keyboard.head + g_keyboard.count) % kBufferKeys] = scanAndAscii;
    ++g_keyboard.count;
}

void RequestQuit() { g_keyboard.quit = true; }

// A frame's poll: the frame's retrace wait, unless the program has waited
// for one since the last poll (a flip at the retrace), which was the frame's.
bool KeyPressed() {
    StartScriptClock();
    if (!detail::TakeRetraceWaited()) {
        WaitForRetrace();
        detail::TakeRetraceWaited();
    } else {
        CheckQuit();
        if (detail::DisplayWaitsByYielding()) {
            detail::DisplayWaitForRefresh();
            detail::DisplayYield();
        }
        detail::KeyboardFrame();
    }
    return g_keyboard.hasPendingScan || !BufferEmpty();
}

uint8_t ReadKey() {
    if (g_keyboard.hasPendingScan) {
        g_keyboard.hasPendingScan = false;
        return uint8_t(g_keyboard.pendingScan);
    }
    uint16_t key = NextKeyWord();
    uint8_t ascii = uint8_t(key);
    if (ascii == 0 || ascii == 0xE0) {
        g_keyboard.pendingScan = key >> 8;
        g_keyboard.hasPendingScan = true;
        return 0;
    }
    return ascii;
}

}  // namespace orbex::machine
