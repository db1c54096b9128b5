// Processor identification, clock measurement, the interval timer and the
// stopwatch, on the machine's processor profiles and the virtual clock.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/cpu_features.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/library_fixture.h"
#include "timing/cpu_info.h"
#include "timing/rounding.h"
#include "timing/stopwatch.h"

namespace orbex {
namespace {

using testing::LibraryConfig;
using testing::StartLibrary;

class TimingTest : public testing::MachineTest {
protected:
    void Start(const std::string& cpu, const std::string& clock = "virtual") {
        machine::Config config = LibraryConfig("vbe2", cpu);
        config.clock = clock;
        StartLibrary(config);
    }
};

TEST(NearestRating, WalksToTheClosestEntryAndKeepsTheFirstOfATie) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {198, 200}, {170, 166}, {1000, 800}, {800, 800}, {801, 800}, {299, 300}, {333, 333},
        {683, 700},  // 700 and 666 are as close: the walk stops at the first
        {58, 66},    // 66 and 50 likewise
        {12, 16},   {8, 16},    {7, 0},     {0, 0},     {28, 30},   {83, 90},
    };
    for (auto [measured, rating] : cases) EXPECT_EQ(NearestRating(measured), rating) << measured;
}

TEST(TimingRounding, HalvesGoToTheEvenNeighbourAndNothingOverflows) {
    using timing_detail::RoundedMicroseconds;
    using timing_detail::RoundedQuotient;
    const struct {
        int64_t numerator, denominator, quotient;
    } cases[] = {
        {5, 2, 2}, {7, 2, 4}, {-5, 2, -2}, {-7, 2, -4}, {5, -2, -2}, {1, 3, 0},
        {2, 3, 1}, {9, 1, 9}, {12345, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundedQuotient(c.numerator, c.denominator), c.quotient)
            << c.numerator << " / " << c.denominator;
    EXPECT_EQ(RoundedMicroseconds(machine::kPitHz, machine::kPitHz), 1000000);
    EXPECT_EQ(RoundedMicroseconds(5000, machine::kPitHz), 4190);  // 4190.48
    // Ticks times a million leaves 64 bits long before the result does.
    const int64_t ticks = int64_t(1) << 62;
    const __int128 exact = (__int128(ticks) * 1000000 + machine::kPitHz / 2) / machine::kPitHz;
    EXPECT_EQ(RoundedMicroseconds(ticks, machine::kPitHz), int64_t(exact));
    EXPECT_EQ(RoundedMicroseconds(1, 0), 0);
}

// What each profile's CPUID answers imply, and the start-up feature word of
// the library core.  The two agree on MMX and 3DNow! everywhere but on the
// K5: the core reads the 3DNow! bit as the processor gives it, the
// identification ignores it on an AMD part of model 0.
TEST_F(TimingTest, EveryProfileIdentifiesAsItsProcessor) {
    struct Case {
        const char* cpu;
        const char* vendorText;
        uint8_t family, model, stepping, vendor;
        uint32_t features, rated, cpuFeatures;
    } cases[] = {
        {"386", "Unknown", 3, 0xFF, 0xFF, CpuVendorUnknown, 0x00, 33, 0},
        {"486", "Unknown", 4, 0xFF, 0xFF, CpuVendorUnknown, 0x01, 66, 0},
        {"pentium", "GenuineIntel", 5, 2, 5, CpuVendorIntel, 0x07, 200, 0},
        {"mmx", "GenuineIntel", 5, 4, 3, CpuVendorIntel, 0x0F, 233, kCpuMmx},
        {"k6-2", "AuthenticAMD", 5, 8, 12, CpuVendorAmd, 0x2F, 300, kCpuMmx | kCpu3DNow},
        {"k5", "AuthenticAMD", 5, 0, 1, CpuVendorAmd, 0x07, 75, kCpuMmx | kCpu3DNow},
        {"6x86mx", "CyrixInstead", 6, 0, 2, CpuVendorCyrix, 0x3F, 166, kCpuMmx | kCpu3DNow},
        {"c3", "CentaurHauls", 6, 9, 1, CpuVendorCentaur, 0x4F, 800, kCpuMmx},
        {"p3", "GenuineIntel", 6, 7, 2, CpuVendorIntel, 0xCF, 500, kCpuMmx},
        {"6x86", "CyrixInstead", 5, 2, 4, CpuVendorCyrix, 0x03, 150, 0},
        {"winchip", "CentaurHauls", 5, 4, 1, CpuVendorUnknown, 0x0F, 200, kCpuMmx},
        {"u5s", "UMC UMC UMC ", 4, 2, 3, CpuVendorUmc, 0x02, 40, 0},
        {"nx586", "NexGenDriven", 5, 0, 6, CpuVendorNexGen, 0x02, 100, 0},
    };
    for (const Case& c : cases) {
        Start(c.cpu);
        SCOPED_TRACE(c.cpu);
        EXPECT_EQ(CpuInfo.vendorText.View(), c.vendorText);
        EXPECT_EQ(CpuInfo.family, c.family);
        EXPECT_EQ(CpuInfo.model, c.model);
        EXPECT_EQ(CpuInfo.stepping, c.stepping);
        EXPECT_EQ(CpuInfo.vendor, c.vendor);
        EXPECT_EQ(CpuInfo.features, c.features);
        EXPECT_EQ(CpuInfo.clockMHz, c.rated);
        EXPECT_EQ(CpuInfo.ratedMHz, c.rated);
        EXPECT_EQ(CpuFeatures, c.cpuFeatures);
        if (c.cpu != std::string("k5")) {
            EXPECT_EQ((CpuFeatures & kCpuMmx) != 0, (CpuInfo.features & kCpuInfoMmx) != 0);
            EXPECT_EQ((CpuFeatures & kCpu3DNow) != 0, (CpuInfo.features & kCpuInfo3DNow) != 0);
        }
    }
}

TEST_F(TimingTest, AnAmdModelZeroNeverGets3DNowWhateverItAnswers) {
    Start("k5");
    EXPECT_NE(machine::Cpuid(0x80000001).edx >> 31, 0u);
    EXPECT_GE(machine::Cpuid(0x80000000).eax, 0x80000001u);
    EXPECT_EQ(CpuInfo.features & kCpuInfo3DNow, 0u);
}

TEST_F(TimingTest, OnlyTheProcessorWithASerialNumberFillsIt) {
    Start("p3");
    const std::array<uint8_t, 12> serial = {0x72, 0x06, 0, 0,  // function 1 EAX
                                            0xE5, 0xF1, 0xB6, 0x00, 0x4D, 0x3C, 0x2B, 0x1A};
    EXPECT_EQ(CpuInfo.serial, serial);
    Start("mmx");
    EXPECT_EQ(CpuInfo.serial, (std::array<uint8_t, 12>{}));
}

TEST_F(TimingTest, HasFeaturesNeedsEveryBitOfBothWords) {
    Start("p3");
    EXPECT_TRUE(HasFeatures(0, kCpuInfoCpuid | kCpuInfoTsc));
    EXPECT_TRUE(HasFeatures(0, 0));
    EXPECT_FALSE(HasFeatures(0, kCpuInfoCpuid | kCpuInfo3DNow));
    EXPECT_FALSE(HasFeatures(1, kCpuInfoCpuid));
}

// The delay loop is charged at the profile's rate under the host clock too:
// machine time runs ahead of the host's instead of the program waiting.
TEST_F(TimingTest, TheDelayLoopMeasuresTheProfileUnderTheHostClock) {
    for (const char* cpu : {"386", "486"}) {
        Start(cpu, "host");
        EXPECT_EQ(CpuInfo.ratedMHz, cpu == std::string("386") ? 33u : 66u) << cpu;
    }
}

TEST_F(TimingTest, TheHostProfileReadsTheHostProcessor) {
    Start("host", "host");
    const machine::CpuidResult leaf0 = machine::Cpuid(0);
    std::string vendor(12, ' ');
    std::memcpy(vendor.data(), &leaf0.ebx, 4);
    std::memcpy(vendor.data() + 4, &leaf0.edx, 4);
    std::memcpy(vendor.data() + 8, &leaf0.ecx, 4);
    EXPECT_EQ(CpuInfo.vendorText.View(), vendor);
    EXPECT_TRUE(HasFeatures(0, kCpuInfoFpu | kCpuInfoCpuid | kCpuInfoTsc | kCpuInfoMmx));
    EXPECT_GT(CpuInfo.clockMHz, 100u);
    EXPECT_EQ(CpuInfo.ratedMHz, NearestRating(CpuInfo.clockMHz));
}

TEST_F(TimingTest, NoTimePassingGivesAZeroClock) {
    Start("486");
    EXPECT_EQ(MeasureClockLoop(0), 0u);
    Stopwatch watch;
    watch.useTsc = 1;
    watch.frequency = 0;
    watch.Start();
    watch.Stop();
    EXPECT_EQ(watch.TotalMicroseconds(), 0);
}

TEST_F(TimingTest, StartupPutsChannel0BackToTheStandardTick) {
    machine::Boot(LibraryConfig("vbe2", "486"));
    machine::OutPort(0x43, 0x34);
    machine::OutPort(0x40, 0xE8);
    machine::OutPort(0x40, 0x03);  // divisor 1000
    StartOrbex();
    const int64_t before = PitTime();
    machine::detail::AdvanceVirtualClock(1000000);
    EXPECT_NEAR(double(PitTime() - before), double(machine::kPitHz), 4.0);
}

// --- The interval timer --------------------------------------------------------

TEST_F(TimingTest, PitTimeFollowsMachineTimeAcrossTheWraps) {
    Start("486");
    int64_t previous = PitTime();
    const int64_t first = previous;
    for (int i = 0; i < 200000; ++i) {  // 1 us a reading: three wraps of channel 0
        const int64_t now = PitTime();
        ASSERT_GT(now, previous) << i;
        previous = now;
    }
    EXPECT_GT(previous - first, 3 * 65536);
}

// Under the host clock the tick thread updates the tick word on its own;
// with interrupts off it must not move between the latch and its read.
TEST_F(TimingTest, PitTimeNeverGoesBackUnderTheHostClock) {
    Start("486", "host");
    int64_t previous = PitTime();
    const int64_t end = previous + 4 * 65536;  // about 220 ms
    while (previous < end) {
        const int64_t now = PitTime();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

// --- The stopwatch ------------------------------------------------------------

// A frame loop as the programs run it, paced on a stopwatch: every profile's
// stopwatch follows machine time, whichever counter it reads, and the same
// loop takes the same machine time on all of them.
TEST_F(TimingTest, AStopwatchOnEachCounterKeepsMachineTime) {
    constexpr int kFrames = 600;
    constexpr uint64_t kFrameMicroseconds = 16667;
    uint64_t loopTime = 0;
    for (const char* cpu : {"386", "486", "u5s", "6x86", "pentium", "mmx", "k6-2", "host"}) {
        Start(cpu);
        SCOPED_TRACE(cpu);
        Stopwatch watch;
        EXPECT_EQ(watch.useTsc, HasFeatures(0, kCpuInfoTsc));
        const uint64_t begin = machine::detail::NowMicroseconds();
        watch.Start();
        for (int frame = 0; frame < kFrames; ++frame) {
            machine::detail::AdvanceVirtualClock(kFrameMicroseconds);
            const int64_t lap = watch.LapMicroseconds();
            const uint64_t passed = machine::detail::NowMicroseconds() - begin;
            ASSERT_NEAR(double(lap), double(passed), 2.0) << frame;  // the reads and rounding
        }
        const uint64_t took = machine::detail::NowMicroseconds() - begin;
        if (loopTime == 0) loopTime = took;
        EXPECT_EQ(took, loopTime);
    }
}

// Under the host clock too, after the seconds the calibration loop charged
// on a processor without a time-stamp counter.  (On the time-stamp counter a
// stopwatch is as exact as the measured clock rate, which the host's
// scheduling can disturb, as interrupts do on a real machine.)
TEST_F(TimingTest, AStopwatchOnTheTimerKeepsMachineTimeUnderTheHostClock) {
    for (const char* cpu : {"386", "486"}) {
        Start(cpu, "host");
        SCOPED_TRACE(cpu);
        Stopwatch watch;
        auto now = [] { return double(machine::detail::NowMicroseconds()); };
        const double before = now();
        watch.Start();
        const double begin = now();
        while (now() - begin < 20000) {
        }
        const double end = now();
        const double lap = double(watch.LapMicroseconds());
        const double after = now();
        EXPECT_GE(lap, end - begin - 2);  // the reads and rounding
        EXPECT_LE(lap, after - before + 2);
    }
}

// Exposes the conversion of counter ticks.
struct OpenStopwatch : Stopwatch {
    using Stopwatch::ToMicroseconds;
};

TEST_F(TimingTest, TheStopwatchUsesTheTimeStampCounterOnlyWhereThereIsOne) {
    Start("mmx");
    Stopwatch tsc;
    EXPECT_EQ(tsc.useTsc, 1);
    EXPECT_EQ(tsc.frequency, 233u);
    Start("486");
    Stopwatch pit;
    EXPECT_EQ(pit.useTsc, 0);
    EXPECT_EQ(pit.frequency, machine::kPitHz);
    EXPECT_EQ(pit.Resolution(), 0.000001);
}

// A time-stamp counter whose clock is unknown would make every wait endless.
TEST_F(TimingTest, AnUnmeasuredClockFallsBackToTheTimer) {
    Start("mmx");
    CpuInfo.clockMHz = 0;
    Stopwatch watch;
    EXPECT_EQ(watch.useTsc, 0);
    watch.Delay(1);
    EXPECT_FALSE(watch.IsRunning());
}

TEST_F(TimingTest, TwoRunsAddUpAndALapAfterStopCountsFromZero) {
    for (const char* cpu : {"pentium", "486"}) {
        Start(cpu);
        SCOPED_TRACE(cpu);
        OpenStopwatch watch;
        EXPECT_FALSE(watch.IsRunning());
        watch.Start();
        EXPECT_TRUE(watch.IsRunning());
        machine::detail::AdvanceVirtualClock(1000);
        EXPECT_NEAR(double(watch.LapMicroseconds()), 1000.0, 4.0);
        watch.Stop();
        EXPECT_FALSE(watch.IsRunning());
        machine::detail::AdvanceVirtualClock(50000);  // not counted
        watch.Start();
        machine::detail::AdvanceVirtualClock(2000);
        watch.Stop();
        EXPECT_NEAR(double(watch.TotalMicroseconds()), 3000.0, 8.0);
        // start is 0 after Stop: the lap is the counter's whole value.
        const int64_t lap = watch.LapMicroseconds();
        EXPECT_NEAR(double(lap), double(watch.ToMicroseconds(watch.ReadCounter())), 4.0);
        watch.Reset();
        EXPECT_EQ(watch.TotalMicroseconds(), 0);
        EXPECT_EQ(watch.start, 0);
    }
}

TEST_F(TimingTest, DelayWaitsOnTheStopwatchsOwnCounterAndLeavesItReset) {
    for (const char* cpu : {"pentium", "486", "386"}) {
        Start(cpu);
        SCOPED_TRACE(cpu);
        OpenStopwatch watch;
        const int64_t before = watch.ReadCounter();
        watch.Delay(10);
        const int64_t waited = watch.ToMicroseconds(watch.ReadCounter() - before);
        EXPECT_GE(waited, 10000);
        EXPECT_LE(waited, 10010);
        EXPECT_FALSE(watch.IsRunning());
        EXPECT_EQ(watch.start, 0);
        EXPECT_EQ(watch.accumulated, 0);
    }
}

TEST_F(TimingTest, WaitUntilCountsFromTheLastStart) {
    Start("pentium");
    OpenStopwatch watch;
    watch.Start();
    const int64_t started = watch.start;
    machine::detail::AdvanceVirtualClock(3000);
    watch.WaitUntil(10);
    const int64_t waited = watch.ToMicroseconds(watch.ReadCounter() - started);
    EXPECT_GE(waited, 10000);
    EXPECT_LE(waited, 10010);
    EXPECT_EQ(watch.accumulated, 0);
    watch.WaitUntil(10);  // not started: the lap is the whole counter, no wait
    EXPECT_FALSE(watch.IsRunning());
}

}  // namespace
}  // namespace orbex
