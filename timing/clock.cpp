// Measuring the processor's clock against the interval timer, and the
// standard ratings it is reported by.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "machine/machine.h"
#include "timing/cpu_info.h"
#include "timing/rounding.h"
#include "timing/stopwatch.h"

namespace orbex {
namespace {

using timing_detail::RoundedMicroseconds;
using timing_detail::RoundedQuotient;

constexpr int kMeasurements = 5;
constexpr int kLoopRuns = 10;       // the fastest of these runs counts
constexpr int kMaxTscAttempts = 20;
constexpr int64_t kSyncClocks = 50;      // to start on a fresh timer count
constexpr int64_t kWindowClocks = 5000;  // about 4.2 ms
constexpr int kSettleCount = 2000;

constexpr std::array<uint32_t, 36> kRatings = {
    800, 750, 700, 666, 600, 533, 500, 450, 433, 400, 380, 366, 350, 333, 300, 266, 240, 233,
    225, 200, 180, 166, 150, 133, 120, 100, 90,  75,  66,  50,  40,  33,  30,  25,  16,  0};
static_assert(kRatings.back() == 0 && kRatings.front() == 800);

// Busy counting between the timer reads, as the measurement has always
// done; volatile so that the compiler keeps it.
void Settle() {
    volatile int count = kSettleCount;
    while (count > 0) count = count - 1;
}

// Within one third of a MHz of the mean of the three.
bool Agrees(int64_t m, int64_t sum) { return std::llabs(3 * m - sum) <= 1; }

}  // namespace

uint32_t DelayLoopCost(uint8_t family) {
    switch (family) {
        case 3: return 115;
        case 4: return 47;
        case 5: return 43;
        default: return family < 3 ? 115 : 38;  // later families as the latest known
    }
}

uint32_t NearestRating(uint32_t mhz) {
    size_t i = 0;
    auto distance = [mhz](uint32_t rating) { return std::llabs(int64_t(mhz) - int64_t(rating)); };
    while (i + 1 < kRatings.size() && distance(kRatings[i + 1]) < distance(kRatings[i])) ++i;
    return kRatings[i];
}

// Cycles per microsecond over a window of the timer, repeated until the
// last three results agree (or 21 attempts were made).
uint32_t MeasureClockTsc() {
    int64_t m0 = 0, m1 = 0, m2 = 0, sum = 0;
    for (int attempts = 1;; ++attempts) {
        Settle();
        m2 = m1;
        m1 = m0;
        const int64_t t0 = PitTime();
        int64_t c0 = 0;
        do c0 = ReadTsc();
        while (PitTime() - t0 < kSyncClocks);
        Settle();
        const int64_t start = PitTime();
        int64_t c1 = 0, now = 0;
        do {
            c1 = ReadTsc();
            now = PitTime();
        } while (now - start < kWindowClocks);
        const int64_t microseconds = RoundedMicroseconds(now - start, machine::kPitHz);
        m0 = RoundedQuotient(c1 - c0, microseconds);
        sum = m0 + m1 + m2;
        if (attempts > kMaxTscAttempts || (Agrees(m0, sum) && Agrees(m1, sum) && Agrees(m2, sum)))
            break;
    }
    return uint32_t(std::max<int64_t>(0, RoundedQuotient(sum, 3)));
}

// The fastest of ten runs of the calibration loop; `cycles` is what the
// whole loop costs the processor.
uint32_t MeasureClockLoop(uint32_t cycles) {
    int64_t smallest = INT64_MAX;
    for (int run = 0; run < kLoopRuns; ++run) {
        const int64_t t0 = PitTime();
        machine::CountDown(kCalibrationPasses);
        smallest = std::min(smallest, PitTime() - t0);
    }
    const int64_t microseconds = RoundedMicroseconds(std::max<int64_t>(0, smallest), machine::kPitHz);
    return uint32_t(RoundedQuotient(cycles, microseconds));
}

uint32_t MeasureClock(uint8_t family, uint32_t features) {
    const bool tsc = (features & (kCpuInfoCpuid | kCpuInfoTsc)) == (kCpuInfoCpuid | kCpuInfoTsc);
    uint64_t total = 0;
    for (int i = 0; i < kMeasurements; ++i)
        total += tsc ? MeasureClockTsc() : MeasureClockLoop(DelayLoopCost(family) * kCalibrationPasses);
    return uint32_t(total / kMeasurements);
}

}  // namespace orbex
