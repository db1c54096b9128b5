// Machine time and the programmable interval timer (ports 40h-43h).
//
// Machine time is either the host's monotonic clock or, with the virtual
// clock, a counter that only moves when the program looks at the hardware:
// every port read advances it by kPortReadNanoseconds, every time-stamp
// counter read and keyboard poll by their own steps.  A busy wait on the
// timer therefore always ends, and the same run gives the same results.
// A reading of the interval timer (a latch and two byte reads) costs what a
// reading of the time-stamp counter does, 1 us: a program that paces itself
// on either counter sees the same machine time pass, whichever the
// processor has.
// Work that the machine charges instead of doing in real time (the delay
// calibration loop) moves either clock on; the host clock then runs ahead
// of the host's own by what was charged.
//
// Only channel 0 is modelled.  Its count is derived from machine time; every
// mode counts like mode 2 (the rate generator): from the reload value down
// to 1, then the reload value again.  The BIOS tick count at 0040:006C is the
// number of whole periods since boot, carried across reprogramming.  While
// interrupts are off the tick word stands still, as the pending timer
// interrupt would leave it, except that latching the count brings it to the
// latched moment: a latched count and the tick word read after it always
// describe the same instant, also when the counter wraps in between.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "machine/internal.h"
#include "machine/machine.h"

namespace orbex::machine {
namespace {

constexpr uint64_t kPortReadNanoseconds = detail::kCounterReadNanoseconds / 2;
constexpr auto kTickThreadPeriod = std::chrono::milliseconds(2);
constexpr uint32_t kBiosTickCount = 0x46C;  // linear: 0040:006C
constexpr uint8_t kLatchChannel0 = 0x00;    // command: channel 0, access 0

struct Channel0 {
    uint32_t reload = 65536;
    uint64_t epochClocks = 0;    // machine time of the last reload, in PIT clocks
    uint64_t ticksAtEpoch = 0;
    uint8_t access = 3;          // 1 low byte, 2 high byte, 3 low then high
    bool readHigh = false;       // read flip-flop
    bool writeHigh = false;      // write flip-flop
    uint8_t lowWritten = 0;
    bool latched = false;
    uint16_t latch = 0;
};

struct Timer {
    bool virtualClock = false;
    std::chrono::steady_clock::time_point bootTime;
    std::atomic<uint64_t> virtualNs{0};
    std::atomic<uint64_t> chargedNs{0};  // host clock: charged work
    std::atomic<bool> interruptsEnabled{true};
    std::mutex lock;             // channel 0 and the tick word
    Channel0 channel;
    std::thread tickThread;
    std::atomic<bool> stopThread{false};
};

Timer g_timer;

uint64_t NowNanoseconds() {
    if (g_timer.virtualClock) return g_timer.virtualNs.load(std::memory_order_relaxed);
    auto elapsed = std::chrono::steady_clock::now() - g_timer.bootTime;
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) +
           g_timer.chargedNs.load(std::memory_order_relaxed);
}

uint64_t NowClocks() {
    return uint64_t((unsigned __int128)NowNanoseconds() * kPitHz / 1000000000u);
}

// Under g_timer.lock.
uint16_t CurrentCount(uint64_t clocks) {
    const Channel0& c = g_timer.channel;
    uint64_t elapsed = clocks - c.epochClocks;
    return uint16_t(c.reload - elapsed % c.reload);  // 65536 reads as 0
}

// Under g_timer.lock.
void StoreTicks(uint64_t clocks) {
    const Channel0& c = g_timer.channel;
    uint32_t ticks = uint32_t(c.ticksAtEpoch + (clocks - c.epochClocks) / c.reload);
    uint8_t* word = LinearToHost(kBiosTickCount, 4);
    // The tick thread and the program share this word, as the timer
    // interrupt and the program do; the store itself must not tear.
    __atomic_store_n(reinterpret_cast<uint32_t*>(word), ticks, __ATOMIC_RELAXED);
}

void Reload(uint16_t value) {
    Channel0& c = g_timer.channel;
    uint64_t clocks = NowClocks();
    c.ticksAtEpoch += (clocks - c.epochClocks) / c.reload;
    c.epochClocks = clocks;
    c.reload = value ? value : 65536;
}

void Command(uint8_t value) {
    if (value >> 6 != 0) return;  // channels 1 and 2, read-back: not modelled
    Channel0& c = g_timer.channel;
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {
        if (!c.latched) {
            uint64_t clocks = NowClocks();
            c.latched = true;
            c.latch = CurrentCount(clocks);
            StoreTicks(clocks);
        }
        return;
    }
    c.access = access;
    c.readHigh = c.writeHigh = false;
    c.latched = false;
}

void WriteCount(uint8_t value) {
    Channel0& c = g_timer.channel;
    switch (c.access) {
        case 1: Reload(value); break;
        case 2: Reload(uint16_t(value << 8)); break;
        default:
            if (!c.writeHigh) {
                c.lowWritten = value;
                c.writeHigh = true;
            } else {
                c.writeHigh = false;
                Reload(uint16_t(c.lowWritten | value << 8));
            }
    }
}

uint8_t ReadCount() {
    Channel0& c = g_timer.channel;
    uint16_t count = c.latched ? c.latch : CurrentCount(NowClocks());
    bool high = c.access == 2 || (c.access == 3 && c.readHigh);
    if (c.access == 3) c.readHigh = !c.readHigh;
    if (c.latched && (c.access != 3 || !c.readHigh)) c.latched = false;
    return uint8_t(high ? count >> 8 : count);
}

[[maybe_unused]] void TickThread() {
    while (!g_timer.stopThread.load()) {
        std::this_thread::sleep_for(kTickThreadPeriod);
        std::lock_guard guard(g_timer.lock);
        if (g_timer.interruptsEnabled.load()) StoreTicks(NowClocks());
    }
}

}  // namespace

namespace detail {

void TimerBoot(bool virtualClock) {
    TimerShutdown();
    std::lock_guard guard(g_timer.lock);
    g_timer.virtualClock = virtualClock;
    g_timer.bootTime = std::chrono::steady_clock::now();
    g_timer.virtualNs = 0;
    g_timer.chargedNs = 0;
    g_timer.interruptsEnabled = true;
    g_timer.channel = {};
    StoreTicks(0);
    g_timer.stopThread = false;
#ifndef ORBEX_MACHINE_NO_THREADS
    if (!virtualClock) g_timer.tickThread = std::thread(TickThread);
#endif
}

void TimerShutdown() {
    if (!g_timer.tickThread.joinable()) return;
    g_timer.stopThread = true;
    g_timer.tickThread.join();
}

uint64_t NowMicroseconds() { return NowNanoseconds() / 1000; }
uint64_t NowNanoseconds() { return orbex::machine::NowNanoseconds(); }

void AdvanceVirtualClock(uint64_t microseconds) {
    if (g_timer.virtualClock) g_timer.virtualNs.fetch_add(microseconds * 1000);
}

void ChargeMachineTime(uint64_t nanoseconds) {
    if (g_timer.virtualClock)
        g_timer.virtualNs.fetch_add(nanoseconds);
    else
        g_timer.chargedNs.fetch_add(nanoseconds);
}

void UpdateBiosTicks() {
    std::lock_guard guard(g_timer.lock);
    StoreTicks(NowClocks());
}

}  // namespace detail

void OutPort(uint16_t port, uint8_t value) {
    std::lock_guard guard(g_timer.lock);
    if (port == kPitCommandPort) Command(value);
    if (port == kPitChannel0Port) WriteCount(value);
    // A latch has stored the tick word of its own moment; a later one would
    // not match the latched count.
    bool latch = port == kPitCommandPort && (value & 0xF0) == kLatchChannel0;
    if (g_timer.interruptsEnabled.load() && !latch) StoreTicks(NowClocks());
}

uint8_t InPort(uint16_t port) {
    if (g_timer.virtualClock) g_timer.virtualNs.fetch_add(kPortReadNanoseconds);
    if (port == kInputStatusPort) return detail::InputStatus();
    detail::RetraceCatchUp();
    std::lock_guard guard(g_timer.lock);
    uint8_t value = port == kPitChannel0Port ? ReadCount() : 0xFF;
    if (g_timer.interruptsEnabled.load()) StoreTicks(NowClocks());
    return value;
}

// Under the lock, so that the tick thread never stores a tick word after the
// program has turned interrupts off and latched the count.
void DisableInterrupts() {
    std::lock_guard guard(g_timer.lock);
    g_timer.interruptsEnabled = false;
}
void EnableInterrupts() {
    std::lock_guard guard(g_timer.lock);
    g_timer.interruptsEnabled = true;
    StoreTicks(NowClocks());  // the pending timer interrupt
}

}  // namespace orbex::machine
