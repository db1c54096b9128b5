// The machine's display and input: what shows the card's screen outside the
// machine and brings keys in.
//
// The machine knows no window system and writes no picture files.  A host
// registers the kinds of display it has (a window, a headless display that
// writes screenshots, ...); at boot the machine opens the one ORBEX_DISPLAY
// names, and talks to it only through Display.  Without any registered kind
// the machine runs with no display at all.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace orbex::machine {

class Display {
public:
    virtual ~Display() = default;
    // The program is about to leave graphics mode: the card still shows the
    // picture as it was.
    virtual void LeavingGraphics() {}
    // The machine shuts down; the card still shows its last picture.
    virtual void Shutdown() {}
    // Keys can come from this display (a window): a program waiting for a
    // key then waits for them instead of ending.
    virtual bool DeliversKeys() const { return false; }
    // Waits until the display's next refresh, so programs that wait for the
    // retrace (and poll the keyboard) once a frame run at the display's pace.
    virtual void WaitForRefresh() {}
    // A retrace has just latched the picture (PresentedScreen): called on the
    // program's thread.
    virtual void Retraced() {}
    // The display's waits are yields to its host (the page's event loop),
    // which the machine can make only on its direct way from the program's
    // poll, not from inside the BIOS.
    virtual bool WaitsByYielding() const { return false; }
    // The machine ends the program at once (a fault) and runs nothing else:
    // put back only what must not be left behind, such as a terminal's
    // settings.  Called on the faulting thread, after the fault's report.
    virtual void Abandon() {}
    // For a host whose own work runs only while the program gives way (the
    // event loop of a web page, where there are no threads): after each
    // refresh wait the machine yields to the host for this many milliseconds
    // (0: one turn of its loop).  Negative: no yield.
    virtual int YieldMilliseconds() const { return -1; }
};

struct DisplayOptions {
    std::string screenshotPath;  // ORBEX_SCREENSHOT; empty: no screenshots
    bool asked = false;          // named by ORBEX_DISPLAY rather than tried by auto
};

struct DisplayKind {
    std::string_view name;  // the ORBEX_DISPLAY value that asks for it
    // The display, or null when it cannot be had here (after saying why on
    // standard error when options.asked).
    std::unique_ptr<Display> (*open)(const DisplayOptions& options) = nullptr;
    // For auto: whether the display is worth trying here.  Null: auto never
    // picks it.  Kinds of higher priority are tried first.
    bool (*reachable)() = nullptr;
    int priority = 0;
    // Opened when the display asked for (or auto) cannot be had.
    bool fallback = false;
};

// While one lives, the machine's heap allocations (GlobalAllocFixed and the
// library's AllocBlock over it) come from a heap of the host's own beside
// the program's (ORBEX_MEMORY), and LargestFreeBlock/TotalFreeMemory speak
// of that one: the host encodes its screenshots there with the library's
// writer, so a program that filled its heap still gets its picture.  Blocks
// go back to the heap they came from whenever they are freed.  The
// program's thread only, like every heap call.
class HostHeapScope {
public:
    HostHeapScope();
    ~HostHeapScope();
    HostHeapScope(const HostHeapScope&) = delete;
    HostHeapScope& operator=(const HostHeapScope&) = delete;

private:
    bool previous_;
};

// Adds a kind of display (one of the same name is replaced).  Hosts
// register before the machine boots, usually from a static initialiser.
void RegisterDisplay(const DisplayKind& kind);
// True when a kind of this name is registered.
bool DisplayRegistered(std::string_view name);
// True when no kind is registered.
bool NoDisplayRegistered();

// The picture the card shows: the video state with the display start and
// line length that the last retrace latched (the video memory is read live).
// While a host holds one, no retrace latches a new picture, so a program
// that flips away from a page and draws into it waits until the host has
// read it.  Hold it only while reading the picture.
class PresentedScreen {
public:
    PresentedScreen();
    const VideoState& State() const { return state_; }

private:
    std::unique_lock<std::mutex> lock_;
    VideoState state_;
};

// Input that a display brings in; safe to call from the display's own thread.
void PushKey(uint16_t scanAndAscii);  // scan code << 8 | ASCII, into the BIOS buffer
void RequestQuit();                   // the window closed: the program halts at its next poll
// The pointer over the picture: its position in pixels of the mode shown
// (text modes: 8 per column and per row), absolute, and a button (0 left,
// 1 right, 2 middle) going down or up.
void MouseMoveTo(int32_t x, int32_t y);
void MouseButton(int button, bool down);
// True once the program has reset the mouse driver: a display that must ask
// its host for pointer events (the terminal) asks from then on.
bool MouseInUse();

}  // namespace orbex::machine
