// The retrace clock as a program sees it: the input status register at
// 3DAh, the display start functions of 4F07h and the line length of 4F06h,
// and the picture that the displays are shown (what the last retrace
// latched).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::testing {
namespace {

using machine::RealModeRegisters;
using MachineRetrace = MachineTest;

constexpr uint16_t kMode640x480x16 = 0x111;
constexpr uint64_t kFrameMicroseconds = machine::detail::kFrameNanoseconds / 1000;

uint16_t Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    RealModeRegisters r{};
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    EXPECT_TRUE(machine::SimulateRealModeInterrupt(0x10, r));
    return uint16_t(r.eax);
}

uint64_t Now() { return machine::detail::NowMicroseconds(); }
bool InRetrace() { return machine::InPort(machine::kInputStatusPort) & machine::kInputStatusRetrace; }

// Reads 3DAh until the retrace begins; the machine time it began at.
uint64_t NextRetraceStart() {
    while (InRetrace()) {}
    while (!InRetrace()) {}
    return Now();
}

machine::Config WithCard(const char* card) {
    machine::Config config = DefaultConfig();
    config.card = card;
    return config;
}

TEST_F(MachineRetrace, StatusPortShowsARetraceEveryFrameOfVirtualTime) {
    uint64_t start = NextRetraceStart();
    const uint64_t count = machine::RetraceCount();
    for (int frame = 1; frame <= 10; ++frame) {
        // The retrace lasts two lines of 525, blanked all along.
        uint32_t retraceReads = 0;
        while (true) {
            const uint8_t status = machine::InPort(machine::kInputStatusPort);
            if (!(status & machine::kInputStatusRetrace)) break;
            EXPECT_TRUE(status & machine::kInputStatusDisplayDisabled);
            ++retraceReads;
        }
        EXPECT_NEAR(double(Now() - start), 2.0 * kFrameMicroseconds / 525, 2.0);
        EXPECT_GT(retraceReads, 0u);
        const uint64_t next = NextRetraceStart();
        EXPECT_NEAR(double(next - start), double(kFrameMicroseconds), 1.0) << "frame " << frame;
        start = next;
    }
    EXPECT_EQ(machine::RetraceCount(), count + 10) << "each retrace the port shows is one of the clock";
}

// Frames that pass while the program looks elsewhere are retraces all the
// same: the count moves by each, and the schedule keeps to its frames.
TEST_F(MachineRetrace, FramesPassedUnseenAreCountedEach) {
    const uint64_t start = NextRetraceStart();
    const uint64_t count = machine::RetraceCount();
    machine::detail::AdvanceVirtualClock(3 * kFrameMicroseconds + kFrameMicroseconds / 2);
    EXPECT_EQ(machine::RetraceCount(), count + 3);
    EXPECT_NEAR(double(NextRetraceStart() - start), 4.0 * kFrameMicroseconds, 1.0);
}

// A reading of the retrace count and the machine time on either side of it:
// the count is that of some moment between the two.
struct CountReading {
    uint64_t from, count, to;
};

CountReading ReadRetraceCount() {
    CountReading r;
    r.from = machine::detail::NowNanoseconds();
    r.count = machine::RetraceCount();
    r.to = machine::detail::NowNanoseconds();
    return r;
}

TEST_F(MachineRetrace, StatusPortFollowsHostTimeUnderTheHostClock) {
    machine::Config config = DefaultConfig();
    config.clock = "host";
    BootMachine(config);
    const CountReading first = ReadRetraceCount();
    // A busy host may keep the loop from running through many retraces
    // (each lasts 63 us): it goes on until it has seen one begin.
    constexpr uint64_t kLeast = 150'000'000, kMost = 30'000'000'000;
    uint32_t starts = 0;
    bool was = InRetrace();
    for (uint64_t passed = 0; (passed < kLeast || starts == 0) && passed < kMost;
         passed = machine::detail::NowNanoseconds() - first.to) {
        const bool is = InRetrace();
        starts += is && !was;
        was = is;
    }
    const CountReading last = ReadRetraceCount();
    // The clock counts the frames that passed, whether or not the loop saw
    // each retrace: the retraces on the frame grid between the two readings.
    const uint64_t counted = last.count - first.count;
    EXPECT_GE(counted, (last.from - first.to) / machine::detail::kFrameNanoseconds);
    EXPECT_LE(counted, (last.to - first.from) / machine::detail::kFrameNanoseconds + 1);
    EXPECT_GE(counted, kLeast / machine::detail::kFrameNanoseconds);
    EXPECT_LE(starts, counted);
    EXPECT_GE(starts, 1u);

    // Headless, a wait for the retrace does not wait: 60 of them take far
    // less than the second they would take paced.  (A paced run can never
    // be that fast, so a run slowed by a busy host may be tried again.)
    using Clock = std::chrono::steady_clock;
    Clock::duration fastest = Clock::duration::max();
    for (int attempt = 0; attempt < 3 && fastest >= std::chrono::milliseconds(500); ++attempt) {
        const auto waits = Clock::now();
        for (int i = 0; i < 60; ++i) machine::WaitForRetrace();
        fastest = std::min(fastest, Clock::now() - waits);
    }
    EXPECT_LT(fastest, std::chrono::milliseconds(500));
}

// The display start and line length reach the picture at a retrace: at
// once with the retrace form, at the next retrace otherwise.
TEST_F(MachineRetrace, DisplayStartAndLineLengthShowFromTheNextRetrace) {
    ASSERT_EQ(Int10(0x4F02, 0x4000 | kMode640x480x16), machine::kVbeOk);
    uint64_t before = Now();
    uint64_t count = machine::RetraceCount();
    ASSERT_EQ(Int10(0x4F07, 0x80, 0, 480), machine::kVbeOk);
    EXPECT_EQ(Now() - before, kFrameMicroseconds) << "the retrace form waits a frame";
    EXPECT_EQ(machine::RetraceCount(), count + 1);
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 480u) << "and shows the start at once";

    before = Now();
    ASSERT_EQ(Int10(0x4F07, 0x00, 0, 960), machine::kVbeOk);
    EXPECT_LT(Now() - before, 10u) << "the plain form does not wait";
    EXPECT_EQ(machine::CurrentVideoState().displayStartY, 960u);
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 480u) << "the retrace has not come";
    ASSERT_EQ(Int10(0x4F06, 0x00, 1024), machine::kVbeOk);
    EXPECT_EQ(machine::PresentedVideoState().bytesPerLine, 1280u);
    NextRetraceStart();
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 960u) << "a retrace the port saw";
    EXPECT_EQ(machine::PresentedVideoState().bytesPerLine, 2048u);

    ASSERT_EQ(Int10(0x4F07, 0x00, 0, 0), machine::kVbeOk);
    machine::WaitForRetrace();
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 0u);
    // A mode set shows its own picture at once.
    ASSERT_EQ(Int10(0x4F07, 0x00, 0, 100), machine::kVbeOk);
    ASSERT_EQ(Int10(0x4F02, 0x4000 | kMode640x480x16), machine::kVbeOk);
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 0u);
    EXPECT_EQ(machine::PresentedVideoState().bytesPerLine, 1280u);
}

// A program that flips at the retrace and then polls the keyboard spends
// one frame, not two: the poll takes the flip's retrace as the frame's.
TEST_F(MachineRetrace, PollAfterARetraceWaitDoesNotWaitAgain) {
    ASSERT_EQ(Int10(0x4F02, 0x4000 | kMode640x480x16), machine::kVbeOk);
    const uint64_t start = Now();
    machine::KeyPressed();
    EXPECT_EQ(Now() - start, kFrameMicroseconds);
    ASSERT_EQ(Int10(0x4F07, 0x80, 0, 480), machine::kVbeOk);
    machine::KeyPressed();
    EXPECT_EQ(Now() - start, 2 * kFrameMicroseconds);
    machine::WaitForRetrace();
    machine::KeyPressed();
    machine::KeyPressed();
    EXPECT_EQ(Now() - start, 4 * kFrameMicroseconds);
}

TEST_F(MachineRetrace, StartAndLengthFormsOfEachCard) {
    struct Case {
        const char* card;
        uint16_t mode;
        uint16_t atRetrace, lengthInBytes;  // AX of 4F07h BL=80h and 4F06h BL=2
    };
    const Case cases[] = {
        {"vbe2", 0x111, machine::kVbeOk, machine::kVbeOk},
        {"split", 0x111, machine::kVbeOk, machine::kVbeOk},
        {"vbe15", 0x111, machine::kVbeOk, machine::kVbeOk},
        {"vbe12", 0x111, machine::kVbeFailed, machine::kVbeFailed},
        {"none", 0, 0x4F07, 0x4F06},  // no VBE: AX comes back as it went
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        BootMachine(WithCard(c.card));
        if (c.mode) {
            ASSERT_EQ(Int10(0x4F02, c.mode), machine::kVbeOk);
        }
        EXPECT_EQ(Int10(0x4F07, 0x80, 0, 8), c.atRetrace);
        EXPECT_EQ(Int10(0x4F06, 0x02, 2048), c.lengthInBytes);
        if (!c.mode) continue;
        EXPECT_EQ(Int10(0x4F07, 0x00, 0, 16), machine::kVbeOk);
        EXPECT_EQ(Int10(0x4F06, 0x00, 1024), machine::kVbeOk) << "lengths in pixels everywhere";
        // Beyond video memory: a line too long for the mode's lines, a
        // start whose picture would leave the memory.
        EXPECT_EQ(Int10(0x4F06, 0x00, 4096), machine::kVbeNotInHardware);
        EXPECT_EQ(Int10(0x4F07, 0x00, 0, 2000), machine::kVbeFailed);
        EXPECT_EQ(machine::CurrentVideoState().bytesPerLine, 2048u) << "refusals change nothing";
        EXPECT_EQ(machine::CurrentVideoState().displayStartY, 16u);
    }
}

// What the displays are told: a retrace on the program's thread, once each.
struct CountingDisplay final : machine::Display {
    static inline int retraces = 0;
    void Retraced() override {
        ++retraces;
        machine::PresentedScreen screen;  // the picture can be read from the hook
        (void)screen;
    }
};

TEST(MachineRetraceDisplay, EveryRetraceReachesTheDisplay) {
    machine::RegisterDisplay({.name = "counting", .open = [](const machine::DisplayOptions&) {
                                  return std::unique_ptr<machine::Display>(new CountingDisplay);
                              }});
    machine::Config config = DefaultConfig();
    config.display = "counting";
    BootMachine(config);
    const uint64_t count = machine::RetraceCount();
    CountingDisplay::retraces = 0;
    machine::KeyPressed();
    machine::WaitForRetrace();
    machine::KeyPressed();  // (takes the wait's retrace)
    NextRetraceStart();
    EXPECT_EQ(machine::RetraceCount() - count, 3u);
    EXPECT_EQ(CountingDisplay::retraces, 3);
    machine::Shutdown();
}

}  // namespace
}  // namespace orbex::testing
