// Booting and shutting down the machine, and the real-mode interrupts that
// the machine answers itself (the keyboard and time-of-day BIOS; the mouse
// driver's 33h is machine/mouse.cpp's).
#include <array>
#include <cstdlib>

#include "machine/internal.h"
#include "machine/machine.h"

namespace orbex::machine {
namespace {

// The card's memory: enough for 1280 x 1024 at 24 bits and every mode below.
constexpr uint32_t kVideoMemoryBytes = 4u << 20;
constexpr uint16_t kZeroFlag = 1u << 6;

Config g_config;
bool g_booted = false;

uint8_t High(uint32_t reg) { return uint8_t(reg >> 8); }
void SetAx(RealModeRegisters& regs, uint16_t ax) { regs.eax = (regs.eax & 0xFFFF0000u) | ax; }

// Interrupt 16h: 00h/10h read a key (waits), 01h/11h key status (ZF set
// when none waits, AX the key otherwise), 02h/12h shift flags (none held).
void KeyboardBios(RealModeRegisters& regs) {
    switch (High(regs.eax)) {
        case 0x00:
        case 0x10: SetAx(regs, detail::WaitForKeyWord()); break;
        case 0x01:
        case 0x11: {
            uint16_t key = 0;
            bool waiting = detail::PeekKeyWord(key);
            regs.flags = uint16_t(waiting ? regs.flags & ~kZeroFlag : regs.flags | kZeroFlag);
            if (waiting) SetAx(regs, key);
            break;
        }
        case 0x02:
        case 0x12: regs.eax &= ~0xFFu; break;
        default: break;
    }
}

// Interrupt 1Ah function 00h: CX:DX = ticks since midnight (here: since
// boot), AL = 0 (midnight not passed).
void TimeOfDayBios(RealModeRegisters& regs) {
    if (High(regs.eax) != 0x00) return;
    detail::UpdateBiosTicks();
    uint32_t ticks;
    const uint8_t* word = LinearToHost(0x46C, 4);
    ticks = uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
            uint32_t(word[3]) << 24;
    regs.ecx = (regs.ecx & 0xFFFF0000u) | (ticks >> 16);
    regs.edx = (regs.edx & 0xFFFF0000u) | (ticks & 0xFFFF);
    regs.eax &= ~0xFFu;
}

bool KeyboardVector(RealModeRegisters& regs) {
    KeyboardBios(regs);
    return true;
}

bool TimeOfDayVector(RealModeRegisters& regs) {
    TimeOfDayBios(regs);
    return true;
}

std::array<InterruptHandler, 256> g_vectors{};

void ResetVectors() {
    g_vectors.fill(nullptr);
    g_vectors[0x10] = detail::VideoBiosInterrupt;
    g_vectors[0x16] = KeyboardVector;
    g_vectors[0x1A] = TimeOfDayVector;
}

}  // namespace

void Boot(const Config& config) {
    Shutdown();
    // A program that returns from main instead of halting still leaves the
    // machine in order: its threads stopped, the last screenshot written.
    static const bool shutdownAtExit = std::atexit([] { Shutdown(); }) == 0;
    (void)shutdownAtExit;
    g_config = config;
    // The memory files below and the program's files report a file-size
    // limit as an error rather than ending the process.
    detail::IgnoreFileSizeSignal();
    ResetVectors();
    bool virtualClock = config.clock == "virtual";
    detail::MemoryBoot(config.memoryBytes, kVideoMemoryBytes);
    detail::VideoBoot(config.card);
    detail::CpuBoot(config.cpu, virtualClock);
    detail::TimerBoot(virtualClock);
    detail::RetraceBoot();
    detail::KeyboardBoot(config.keys);
    detail::MouseBoot(config.mouse);
    detail::RuntimeBoot(config);
    detail::DisplayBoot(config.display, config.screenshot);
    g_booted = true;
}

void Shutdown() {
    if (!g_booted) return;
    g_booted = false;
    detail::DisplayShutdown();
    detail::TimerShutdown();
    detail::KeyboardShutdown();
    detail::MouseShutdown();
    detail::FilesShutdown();
    detail::VideoShutdown();
    detail::MemoryShutdown();
}

bool IsBooted() { return g_booted; }
const Config& CurrentConfig() { return g_config; }

bool SimulateRealModeInterrupt(uint8_t number, RealModeRegisters& regs) {
    InterruptHandler handler = g_vectors[number];
    return handler != nullptr && handler(regs);
}

InterruptHandler GetRealModeInterruptVector(uint8_t number) { return g_vectors[number]; }
void SetRealModeInterruptVector(uint8_t number, InterruptHandler handler) {
    g_vectors[number] = handler;
}

}  // namespace orbex::machine
