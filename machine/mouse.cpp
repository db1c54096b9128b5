// The mouse: a driver behind interrupt 33h, the pointer a display brings in,
// and the mouse script.
//
// The driver keeps the pointer in pixels of the mode shown, clamped to its
// ranges (0007h/0008h), the three buttons, their press and release counts
// with the position of the last of each, and the motion in mickeys since the
// last 000Bh.  Reset centres the pointer until a display or the script
// has placed it.  Displays give absolute positions (the pointer over the
// picture), so the driver never drifts from the host's pointer; a position
// the program sets (0004h) holds until the pointer moves again.  Mickeys
// are the pixels moved times the mickey ratio (000Fh) over 8; the
// sensitivity (001Ah) is kept and reported but scales nothing, as an
// absolute pointer has nothing to scale.  The driver draws no cursor: in a
// VBE mode the program draws its own, so 0001h/0002h only count.
//
// Mouse script (ORBEX_MOUSE): items separated by ';' or ',', each one of
//   move X Y         the pointer moves to pixel (X, Y)
//   press BUTTON     BUTTON (left, right, middle) goes down
//   release BUTTON   and up
//   wait TIME        the script's current time moves on by TIME
//   TIME ACTION      ACTION (one of the first three) at TIME, which becomes
//                    the current time
// on the clock of the key script (machine/keyboard.cpp): machine time from
// the program's first look at the keyboard, TIME written as there.
// Example: "move 100 200; press left; wait 100ms; move 150 200; release left".
// "none" instead of a script takes the driver away: reset reports none.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "machine/printable.h"

namespace orbex::machine {
namespace {

constexpr int kButtons = 3;
constexpr uint16_t kInstalled = 0xFFFF;
constexpr uint16_t kVersion = 0x0800;    // 8.00, BCD: major in BH, minor in BL
constexpr uint16_t kPs2NoIrq = 0x0400;   // CH 4 = PS/2 mouse, CL 0 = its IRQ
constexpr int32_t kDefaultHorizontalRatio = 8;   // mickeys per 8 pixels
constexpr int32_t kDefaultVerticalRatio = 16;
constexpr uint16_t kDefaultSensitivity = 50;
constexpr uint16_t kMaxSensitivity = 100;

enum class Action : uint8_t { kMove, kPress, kRelease };

struct ScriptedEvent {
    uint64_t atMicroseconds;
    Action action;
    int32_t x, y;  // kMove: the position; else x is the button
};

struct Tally {
    uint16_t count = 0;
    int16_t x = 0, y = 0;  // where the last one happened
};

struct Mouse {
    std::mutex lock;  // displays bring input in from their own threads
    bool present = true;
    bool inUse = false;  // the program has reset the driver
    int32_t x = 0, y = 0;
    int32_t minX = 0, maxX = 639, minY = 0, maxY = 199;
    uint16_t buttons = 0;
    Tally presses[kButtons], releases[kButtons];
    int32_t mickeysX = 0, mickeysY = 0;
    int32_t sub8X = 0, sub8Y = 0;  // eighths of a mickey not yet counted
    int32_t ratioX = kDefaultHorizontalRatio, ratioY = kDefaultVerticalRatio;
    uint16_t sensitivity[3] = {kDefaultSensitivity, kDefaultSensitivity, kDefaultSensitivity};
    int16_t shown = -1;  // the show counter: visible at 0
    bool hasPointer = false;         // a display or the script has placed the pointer
    int32_t pointerX = 0, pointerY = 0;  // its last absolute position
    std::vector<ScriptedEvent> script;
    size_t nextScripted = 0;
};

Mouse g_mouse;

uint16_t Low16(uint32_t reg) { return uint16_t(reg); }
void Set16(uint32_t& reg, uint16_t value) { reg = (reg & 0xFFFF0000u) | value; }
int16_t Saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

// Under the lock.
void ClampPosition(Mouse& m) {
    m.x = std::clamp(m.x, m.minX, m.maxX);
    m.y = std::clamp(m.y, m.minY, m.maxY);
}

// Reset's ranges: the mode's pixels in a graphics mode, the 640 x 200 of
// the text screen's cells (8 per column and row) otherwise.
void DefaultRanges(Mouse& m) {
    const VideoState video = CurrentVideoState();
    m.minX = m.minY = 0;
    m.maxX = video.graphics ? video.width - 1 : 639;
    m.maxY = video.graphics ? video.height - 1 : 199;
}

void ResetDriver(Mouse& m) {
    DefaultRanges(m);
    // An absolute pointer stays where it is; without one, the centre.
    m.x = m.hasPointer ? m.pointerX : (m.minX + m.maxX + 1) / 2;
    m.y = m.hasPointer ? m.pointerY : (m.minY + m.maxY + 1) / 2;
    ClampPosition(m);
    for (int b = 0; b < kButtons; ++b) m.presses[b] = m.releases[b] = Tally{};
    m.mickeysX = m.mickeysY = m.sub8X = m.sub8Y = 0;
    m.ratioX = kDefaultHorizontalRatio;
    m.ratioY = kDefaultVerticalRatio;
    m.shown = -1;
    m.inUse = true;
}

// Mickeys for a motion of (dx, dy) pixels at the current ratios, eighths kept.
void CountMickeys(Mouse& m, int32_t dx, int32_t dy) {
    const int64_t eighthsX = int64_t(dx) * m.ratioX + m.sub8X;
    const int64_t eighthsY = int64_t(dy) * m.ratioY + m.sub8Y;
    m.mickeysX = int32_t(std::clamp<int64_t>(m.mickeysX + eighthsX / 8, INT32_MIN / 2, INT32_MAX / 2));
    m.mickeysY = int32_t(std::clamp<int64_t>(m.mickeysY + eighthsY / 8, INT32_MIN / 2, INT32_MAX / 2));
    m.sub8X = int32_t(eighthsX % 8);
    m.sub8Y = int32_t(eighthsY % 8);
}

void MoveLocked(Mouse& m, int32_t x, int32_t y) {
    if (m.hasPointer) CountMickeys(m, x - m.pointerX, y - m.pointerY);
    m.hasPointer = true;
    m.pointerX = x;
    m.pointerY = y;
    m.x = x;
    m.y = y;
    ClampPosition(m);
}

void ButtonLocked(Mouse& m, int button, bool down) {
    if (button < 0 || button >= kButtons) return;
    const uint16_t bit = uint16_t(1u << button);
    if (bool(m.buttons & bit) == down) return;
    m.buttons = uint16_t(down ? m.buttons | bit : m.buttons & ~bit);
    Tally& tally = down ? m.presses[button] : m.releases[button];
    if (tally.count < UINT16_MAX) ++tally.count;
    tally.x = int16_t(m.x);
    tally.y = int16_t(m.y);
}

// 0005h/0006h: AX the buttons, BX the count (then cleared), CX/DX where the
// last one was.  A button number the driver lacks counts nothing.
void ReportTally(Mouse& m, RealModeRegisters& regs, Tally* tallies) {
    const uint16_t button = Low16(regs.ebx);
    Set16(regs.eax, m.buttons);
    if (button >= kButtons) {
        Set16(regs.ebx, 0);
        Set16(regs.ecx, uint16_t(m.x));
        Set16(regs.edx, uint16_t(m.y));
        return;
    }
    Tally& tally = tallies[button];
    Set16(regs.ebx, tally.count);
    Set16(regs.ecx, uint16_t(tally.x));
    Set16(regs.edx, uint16_t(tally.y));
    tally.count = 0;
}

void SetRange(int32_t& low, int32_t& high, uint32_t cx, uint32_t dx) {
    const int32_t a = int16_t(Low16(cx)), b = int16_t(Low16(dx));
    low = std::min(a, b);
    high = std::max(a, b);
}

void Driver(Mouse& m, RealModeRegisters& regs) {
    switch (Low16(regs.eax)) {
        case 0x0000:
        case 0x0021:
            ResetDriver(m);
            Set16(regs.eax, kInstalled);
            Set16(regs.ebx, kButtons);
            break;
        case 0x0001: m.shown = int16_t(std::min<int>(m.shown + 1, 0)); break;
        case 0x0002: m.shown = int16_t(std::max<int>(m.shown - 1, INT16_MIN)); break;
        case 0x0003:
            Set16(regs.ebx, m.buttons);
            Set16(regs.ecx, uint16_t(m.x));
            Set16(regs.edx, uint16_t(m.y));
            break;
        case 0x0004:
            m.x = int16_t(Low16(regs.ecx));
            m.y = int16_t(Low16(regs.edx));
            ClampPosition(m);
            break;
        case 0x0005: ReportTally(m, regs, m.presses); break;
        case 0x0006: ReportTally(m, regs, m.releases); break;
        case 0x0007: SetRange(m.minX, m.maxX, regs.ecx, regs.edx); ClampPosition(m); break;
        case 0x0008: SetRange(m.minY, m.maxY, regs.ecx, regs.edx); ClampPosition(m); break;
        case 0x000B:
            Set16(regs.ecx, uint16_t(Saturate16(m.mickeysX)));
            Set16(regs.edx, uint16_t(Saturate16(m.mickeysY)));
            m.mickeysX = m.mickeysY = 0;
            break;
        case 0x000F:
            // A ratio of 0 would count no motion at all: at least 1.
            m.ratioX = std::max<int32_t>(1, int16_t(Low16(regs.ecx)));
            m.ratioY = std::max<int32_t>(1, int16_t(Low16(regs.edx)));
            break;
        case 0x001A:
            m.sensitivity[0] = std::min(Low16(regs.ebx), kMaxSensitivity);
            m.sensitivity[1] = std::min(Low16(regs.ecx), kMaxSensitivity);
            m.sensitivity[2] = std::min(Low16(regs.edx), kMaxSensitivity);
            break;
        case 0x001B:
            Set16(regs.ebx, m.sensitivity[0]);
            Set16(regs.ecx, m.sensitivity[1]);
            Set16(regs.edx, m.sensitivity[2]);
            break;
        case 0x0024:
            Set16(regs.ebx, kVersion);
            Set16(regs.ecx, kPs2NoIrq);
            break;
        default: break;  // the functions the driver lacks change nothing
    }
}

// --- the script ------------------------------------------------------------------

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The next word of `s`, which loses it.
std::string_view Word(std::string_view& s) {
    s = Trim(s);
    const size_t end = std::min(s.find_first_of(" \t"), s.size());
    std::string_view word = s.substr(0, end);
    s = Trim(s.substr(end));
    return word;
}

bool Equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

bool ParseCoordinate(std::string_view text, int32_t& value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && value >= INT16_MIN && value <= INT16_MAX;
}

bool ParseButton(std::string_view name, int32_t& button) {
    constexpr std::string_view kNames[kButtons] = {"left", "right", "middle"};
    for (int b = 0; b < kButtons; ++b)
        if (Equal(name, kNames[b])) {
            button = b;
            return true;
        }
    return false;
}

bool ParseAction(std::string_view text, uint64_t at, std::vector<ScriptedEvent>& out) {
    const std::string_view verb = Word(text);
    ScriptedEvent event{at, Action::kMove, 0, 0};
    if (Equal(verb, "move")) {
        if (!ParseCoordinate(Word(text), event.x) || !ParseCoordinate(Word(text), event.y)) return false;
    } else if (Equal(verb, "press") || Equal(verb, "release")) {
        event.action = Equal(verb, "press") ? Action::kPress : Action::kRelease;
        if (!ParseButton(Word(text), event.x)) return false;
    } else {
        return false;
    }
    if (!text.empty()) return false;
    out.push_back(event);
    return true;
}

bool ParseItem(std::string_view item, uint64_t& now, std::vector<ScriptedEvent>& out) {
    std::string_view rest = item;
    const std::string_view first = Word(rest);
    uint64_t time;
    if (Equal(first, "wait")) {
        if (!detail::ParseScriptTime(rest, time)) return false;
        now += time;
        return true;
    }
    if (detail::ParseScriptTime(first, time)) {
        if (!ParseAction(rest, time, out)) return false;
        now = time;
        return true;
    }
    return ParseAction(item, now, out);
}

std::vector<ScriptedEvent> ParseScript(std::string_view script) {
    std::vector<ScriptedEvent> events;
    uint64_t now = 0;
    while (!script.empty()) {
        const size_t cut = script.find_first_of(";,");
        const std::string_view item = Trim(script.substr(0, cut));
        script = cut == std::string_view::npos ? std::string_view() : script.substr(cut + 1);
        if (item.empty()) continue;
        if (!ParseItem(item, now, events))
            std::fprintf(stderr, "ORBEX_MOUSE: cannot read \"%s\"; skipped\n", Printable(item).c_str());
    }
    std::stable_sort(events.begin(), events.end(), [](const ScriptedEvent& a, const ScriptedEvent& b) {
        return a.atMicroseconds < b.atMicroseconds;
    });
    return events;
}

// Under the lock.
bool DeliverDue(Mouse& m, uint64_t now) {
    bool any = false;
    while (m.nextScripted < m.script.size() && m.script[m.nextScripted].atMicroseconds <= now) {
        const ScriptedEvent& e = m.script[m.nextScripted++];
        if (e.action == Action::kMove) MoveLocked(m, e.x, e.y);
        else ButtonLocked(m, e.x, e.action == Action::kPress);
        any = true;
    }
    return any;
}

bool MouseVector(RealModeRegisters& regs) { return detail::MouseInterrupt(regs); }

}  // namespace

namespace detail {

void MouseBoot(std::string_view mouseScript) {
    Mouse& m = g_mouse;
    std::lock_guard guard(m.lock);
    m.present = mouseScript != "none";
    m.script = m.present ? ParseScript(mouseScript) : std::vector<ScriptedEvent>{};
    m.nextScripted = 0;
    m.inUse = m.hasPointer = false;
    m.buttons = 0;
    m.sensitivity[0] = m.sensitivity[1] = m.sensitivity[2] = kDefaultSensitivity;
    ResetDriver(m);
    m.inUse = false;
    SetRealModeInterruptVector(0x33, MouseVector);
}

void MouseShutdown() {
    std::lock_guard guard(g_mouse.lock);
    g_mouse.script.clear();
    g_mouse.nextScripted = 0;
    g_mouse.inUse = false;
}

// Without a driver the vector leads to a bare return: every register stays
// as it was, so reset's AX of 0 says "none".
bool MouseInterrupt(RealModeRegisters& regs) {
    if (!g_mouse.present) return true;
    if (QuitRequested()) Halt(0);
    std::lock_guard guard(g_mouse.lock);
    // Before the program's first look at the keyboard the script's clock
    // has not started: nothing of it has happened yet (a reset then would
    // lose what it did).
    if (ScriptClockStarted()) DeliverDue(g_mouse, ScriptClockNow());
    Driver(g_mouse, regs);
    return true;
}

bool MouseScriptDue(uint64_t now) {
    std::lock_guard guard(g_mouse.lock);
    return DeliverDue(g_mouse, now);
}

bool MouseScriptLeft() {
    std::lock_guard guard(g_mouse.lock);
    return g_mouse.nextScripted < g_mouse.script.size();
}

bool NextMouseScriptTime(uint64_t& at) {
    std::lock_guard guard(g_mouse.lock);
    if (g_mouse.nextScripted >= g_mouse.script.size()) return false;
    at = g_mouse.script[g_mouse.nextScripted].atMicroseconds;
    return true;
}

}  // namespace detail

void MouseMoveTo(int32_t x, int32_t y) {
    std::lock_guard guard(g_mouse.lock);
    MoveLocked(g_mouse, x, y);
}

void MouseButton(int button, bool down) {
    std::lock_guard guard(g_mouse.lock);
    ButtonLocked(g_mouse, button, down);
}

bool MouseInUse() {
    std::lock_guard guard(g_mouse.lock);
    return g_mouse.present && g_mouse.inUse;
}

}  // namespace orbex::machine
