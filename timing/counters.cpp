// The interval timer and the time-stamp counter as the timing unit reads
// them.
#include "machine/machine.h"
#include "memory/memory.h"
#include "timing/stopwatch.h"

namespace orbex {
namespace {

constexpr uint8_t kLatchChannel0 = 0x00;
constexpr uint32_t kBiosTickOffset = 0x6C;  // 0040:006C, 32 bits
constexpr int64_t kPitPeriod = 65536;

uint32_t ReadTickCount() {
    const uint8_t* word = machine::Resolve(machine::BiosDataSelector(), kBiosTickOffset, 4);
    return uint32_t(word[0]) | uint32_t(word[1]) << 8 | uint32_t(word[2]) << 16 |
           uint32_t(word[3]) << 24;
}

}  // namespace

// With interrupts off the tick count cannot move between the latch and its
// read, so the count and the ticks describe the same moment.  The real
// timer wants a short pause between the two byte reads; the machine's ports
// need none.
int64_t PitTime() {
    machine::DisableInterrupts();
    machine::OutPort(machine::kPitCommandPort, kLatchChannel0);
    uint32_t ticks = ReadTickCount();
    uint8_t low = machine::InPort(machine::kPitChannel0Port);
    uint8_t high = machine::InPort(machine::kPitChannel0Port);
    machine::EnableInterrupts();
    int64_t count = int64_t(low) | int64_t(high) << 8;
    return int64_t(ticks) * kPitPeriod + (kPitPeriod - count) % kPitPeriod;
}

int64_t ReadTsc() { return int64_t(machine::ReadTimeStampCounter()); }

}  // namespace orbex
