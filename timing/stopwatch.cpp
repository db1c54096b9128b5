#include "timing/stopwatch.h"

#include <cmath>

#include "timing/cpu_info.h"
#include "timing/rounding.h"

namespace orbex {

using timing_detail::RoundedMicroseconds;
using timing_detail::RoundedQuotient;

// A time-stamp counter whose clock was not measured cannot be turned into
// microseconds, and a wait on it would never end: such a processor counts
// on the interval timer.
Stopwatch::Stopwatch() {
    useTsc = HasFeatures(0, kCpuInfoCpuid | kCpuInfoTsc) && CpuInfo.clockMHz != 0;
    frequency = useTsc ? CpuInfo.clockMHz : machine::kPitHz;
    Reset();
}

void Stopwatch::Reset() {
    running = 0;
    start = 0;
    accumulated = 0;
}

void Stopwatch::Start() {
    running = 1;
    start = ReadCounter();
}

void Stopwatch::Stop() {
    accumulated += ReadCounter() - start;
    running = 0;
    start = 0;
}

int64_t Stopwatch::TotalMicroseconds() { return ToMicroseconds(accumulated); }
int64_t Stopwatch::LapMicroseconds() { return ToMicroseconds(ReadCounter() - start); }
double Stopwatch::Resolution() { return 0.000001; }
bool Stopwatch::IsRunning() { return running != 0; }

void Stopwatch::Delay(uint32_t milliseconds) {
    Start();
    WaitForLap(milliseconds);
}

void Stopwatch::WaitUntil(uint32_t milliseconds) { WaitForLap(milliseconds); }

int64_t Stopwatch::ReadCounter() { return useTsc ? ReadTsc() : PitTime(); }

int64_t Stopwatch::ToMicroseconds(int64_t ticks) const {
    return useTsc ? RoundedQuotient(ticks, frequency) : RoundedMicroseconds(ticks, frequency);
}

// The target is in units of the results, so a stopwatch of another
// resolution waits as long.
void Stopwatch::WaitForLap(uint32_t milliseconds) {
    const auto target = int64_t(std::nearbyint(milliseconds / Resolution() / 1000.0));
    while (LapMicroseconds() < target) {
    }
    Stop();
    Reset();
}

}  // namespace orbex
