// Seams between the machine's own parts (memory, video card, timer,
// keyboard, runtime, display).  Not for the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

// Hosts without threads (WebAssembly without its thread support) have no
// tick thread: the BIOS tick word moves whenever the program touches the
// timer or the keyboard.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define ORBEX_MACHINE_NO_THREADS 1
#endif

namespace orbex::machine::detail {

// --- memory (machine/memory.cpp) ---------------------------------------------
// Linear layout: conventional memory 0..0x10FFFF (BIOS data area at 0x400,
// video window at 0xA0000, text screen at 0xB8000), the global heap above
// 0x00400000, the frame buffer at kFrameBufferPhysical (identity-mapped).
void MemoryBoot(uint32_t heapBytes, uint32_t videoMemoryBytes);
void MemoryShutdown();
uint8_t* VideoMemory();            // the card's memory, videoMemoryBytes long
uint32_t VideoMemorySize();
// Makes the 64 KiB window at `windowLinear` (0xA0000 or 0xB0000) show video
// memory from `videoOffset` on (page aligned), or plain memory again when
// videoOffset is kWindowUnmapped.  Writes through the window land in video
// memory and are seen through the frame buffer at once (shared pages).
inline constexpr uint32_t kWindowUnmapped = 0xFFFFFFFFu;
void MapVideoWindow(uint32_t windowLinear, uint32_t videoOffset);
// The same for a bank switch, without remapping: selectors into the window
// resolve into video memory at the new offset at once, the window's
// conventional-memory view (LinearToHost) follows when it is next looked at.
void SwitchVideoWindow(uint32_t windowLinear, uint32_t videoOffset);
// How many times a window's conventional-memory view has been made since
// boot (each a remap, or a copy in the copied form); whether the views
// follow a switch only when looked through (the mapped form) or at once.
uint64_t WindowViewsMade();
bool WindowViewsFollowWhenLooked();

// --- video BIOS and card (machine/video_*.cpp) ------------------------------
void VideoBoot(std::string_view cardProfile);
void VideoShutdown();
bool VideoBiosInterrupt(RealModeRegisters& regs);   // interrupt 10h
void TextScreenWrite(std::string_view text);         // teletype output of the console

// --- timer (machine/timer.cpp) ----------------------------------------------
void TimerBoot(bool virtualClock);
uint64_t NowMicroseconds();        // machine time since boot (virtual or host)
uint64_t NowNanoseconds();
void AdvanceVirtualClock(uint64_t microseconds);  // no-op on the host clock
// What one reading of a clock costs under the virtual clock: a time-stamp
// counter read, or an interval-timer reading (two port reads).
inline constexpr uint64_t kCounterReadNanoseconds = 1000;
static_assert(kCounterReadNanoseconds % 1000 == 0);  // whole microseconds, even halves
// Machine time taken by work the machine does not run in real time: moves
// the virtual clock on, or puts the host clock ahead of the host's.
void ChargeMachineTime(uint64_t nanoseconds);
void UpdateBiosTicks();            // writes 0040:006C from machine time

// --- keyboard (machine/keyboard.cpp) -----------------------------------------
void KeyboardBoot(std::string_view keyScript);
bool QuitRequested();
void KeyboardCheckQuit();          // the window closed: halts
// A frame's keyboard work: the tick word, the scripted keys that are due,
// and the end of a program that has waited 10 s of machine time for a key
// that cannot come.
void KeyboardFrame();

// The clock of the key and mouse scripts: machine time since the program's
// first look at the keyboard (0 before it).  ParseScriptTime reads a script
// time ("3s", "2.5s", "250ms"; no unit: seconds) into microseconds.
bool ScriptClockStarted();
uint64_t ScriptClockNow();
void StartInputClock();
bool ParseScriptTime(std::string_view text, uint64_t& microseconds);

// --- mouse (machine/mouse.cpp) -------------------------------------------------
void MouseBoot(std::string_view mouseScript);
void MouseShutdown();
bool MouseInterrupt(RealModeRegisters& regs);   // interrupt 33h
// Applies the scripted mouse events due at script time `now`; true when any was.
bool MouseScriptDue(uint64_t now);
bool MouseScriptLeft();
// The script time of the next scripted mouse event; false when none is left.
bool NextMouseScriptTime(uint64_t& at);

// --- the retrace clock (machine/retrace.cpp) ----------------------------------
// A frame of the card's refresh: 60 a second, and what a keyboard poll has
// always moved the virtual clock by.
inline constexpr uint64_t kFrameNanoseconds = 16666000;
void RetraceBoot();
// A retrace at once (a wait that has ended).
void RetraceNow();
// The retraces that the schedule says have come since the last one, noticed
// now: called where the program touches the hardware.
void RetraceCatchUp();
// The wait of WaitForRetrace and the keyboard poll: the display's refresh,
// a frame of virtual time, the retrace.
void RetraceWaitForPoll();
// 4F07h with BL=80h: the wait for the retrace that shows the start just
// set.  Inside the BIOS a display whose waits are yields is not waited for.
void RetraceWaitInBios();
// The input status register at 3DAh.
uint8_t InputStatus();
// True once after each retrace wait of the program (the poll that follows
// a wait does not wait again).
bool TakeRetraceWaited();
// The display start and line length as they are now become the picture:
// what a monitor shows after its next retrace, for the last screenshot.
void LatchLastPicture();

// --- processor (machine/cpu.cpp) ----------------------------------------------
void CpuBoot(std::string_view cpuProfile, bool virtualClock);
std::vector<std::string_view> CpuProfileNames();  // "host" and the profiles, as ORBEX_CPU takes them

// --- timer and keyboard, continued -------------------------------------------
void TimerShutdown();              // stops the tick thread of the host clock
void KeyboardShutdown();
uint16_t WaitForKeyWord();         // interrupt 16h AH=0: scan << 8 | ascii, waits
bool PeekKeyWord(uint16_t& key);   // interrupt 16h AH=1: false when the buffer is empty
// A line typed on the keyboard, echoed on the console; ends the program when
// no key can arrive before its Enter.
std::string ReadKeyboardLine();

// --- runtime (machine/runtime.cpp, machine/files.cpp) ----------------------------
void RuntimeBoot(const Config& config);
void FilesShutdown();              // closes what the program left open

// --- the drive's files (machine/drive_open.cpp) --------------------------------
// Opens the host file `path` of the drive (the directory `drive`, "" for
// the current one) with open(2) `flags`, as long as it is a regular file
// that lies in the drive once its symbolic links are followed; -1 with
// errno set otherwise: EXDEV for a name that leads out of the drive,
// EISDIR or ENXIO for a directory or another file that is not regular.
int OpenInDrive(const std::string& drive, const std::string& path, int flags);

// --- host files (machine/output_file.cpp) --------------------------------------
// Sets SIGXFSZ to be ignored unless someone chose its action: a file grown
// past the host's file-size limit (ulimit -f) then fails with EFBIG, which
// the machine reports, instead of ending the process with a core dump.
void IgnoreFileSizeSignal();

// --- the display (machine/display.cpp; the kinds come from the host) ---------
void DisplayBoot(std::string_view name, std::string_view screenshotPath);
std::vector<std::string_view> DisplayNames();     // the registered kinds, sorted
void DisplayShutdown();            // the display's last screenshot
void DisplayLeavingGraphics();     // before text mode replaces a graphics picture
bool DisplayDeliversKeys();        // a window is open
bool DisplayPaces();               // its refresh paces the program (keys can come from it)
void DisplayWaitForRefresh();      // pacing: the display's next refresh
bool DisplayWaitsByYielding();     // the display's waits are yields to its host (the page)
void DisplayYield();               // the yield that follows a wait, where the display has one
void DisplayRetraced();            // a retrace has latched the picture
void DisplayAbandon();             // the program ends at once (a fault)

}  // namespace orbex::machine::detail
