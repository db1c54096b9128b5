// Start step of the timing unit: channel 0 of the interval timer back to
// the standard 18.2 Hz tick, then the processor identified.
#include "core/startup.h"
#include "machine/machine.h"
#include "timing/cpu_info.h"

namespace orbex {
namespace {

constexpr uint8_t kChannel0Mode2 = 0x34;  // channel 0, low then high byte, mode 2, binary

}  // namespace

void TimingStartup() {
    machine::OutPort(machine::kPitCommandPort, kChannel0Mode2);
    machine::OutPort(machine::kPitChannel0Port, 0);  // divisor 65536
    machine::OutPort(machine::kPitChannel0Port, 0);
    IdentifyCpu(CpuInfo);
}

}  // namespace orbex
