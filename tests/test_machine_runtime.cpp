// The machine's processor profiles, interval timer, keyboard, BIOS
// interrupts, exit procedures, random generator, console and files.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::machine {
namespace {

using testing::DefaultConfig;
using testing::MachineTest;

Config WithKeys(const char* keys) {
    Config c = DefaultConfig();
    c.keys = keys;
    return c;
}

// Assembles the little-endian tick count at offset 6Ch of the BIOS data area. It only reads what
// is stored there, so tests that merely advance the virtual clock call UpdateBiosTicks first.
uint32_t TickWord() {
    const uint8_t* p = Resolve(BiosDataSelector(), 0x6C, 4);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// CPUID gives the vendor name in the order EBX, EDX, ECX. The thirteenth byte stays zero and ends
// the string, and registers of zero give an empty name.
std::string Vendor(const CpuidResult& r) {
    char text[13] = {};
    std::memcpy(text, &r.ebx, 4);
    std::memcpy(text + 4, &r.edx, 4);
    std::memcpy(text + 8, &r.ecx, 4);
    return text;
}

// --- Processor ------------------------------------------------------------------

TEST(MachineCpu, ProfilesAnswerLikeTheirProcessors) {
    struct Case {
        const char* profile;
        bool ac, id, fpu;
        const char* vendor;
        uint32_t leaf1Eax;
        bool mmx, threeDNow, tsc;
        // The default lets the other rows leave this out; only "c3" has the Centaur range.
        uint32_t centaurRange = 0;  // function 0xC0000000 EAX
    };
    const Case cases[] = {
        {"386", false, false, false, "", 0, false, false, false},
        {"486", true, false, true, "", 0, false, false, false},
        {"pentium", true, true, true, "GenuineIntel", 0x525, false, false, true},
        {"mmx", true, true, true, "GenuineIntel", 0x543, true, false, true},
        {"k6-2", true, true, true, "AuthenticAMD", 0x58C, true, true, true},
        {"k5", true, true, true, "AuthenticAMD", 0x501, false, true, true},
        {"6x86mx", true, true, true, "CyrixInstead", 0x602, true, true, true},
        {"c3", true, true, true, "CentaurHauls", 0x691, true, false, true, 0xC0000000},
        {"p3", true, true, true, "GenuineIntel", 0x672, true, false, true},
        {"6x86", true, true, true, "CyrixInstead", 0x524, false, false, false},
        {"winchip", true, true, true, "CentaurHauls", 0x541, true, false, true},
        {"u5s", true, true, false, "UMC UMC UMC ", 0x423, false, false, false},
        {"nx586", true, true, false, "NexGenDriven", 0x506, false, false, false},
    };
    for (const Case& c : cases) {
        Config config = DefaultConfig();
        config.cpu = c.profile;
        // Each pass boots over the machine of the pass before, and one Shutdown after the loop is
        // enough.
        Boot(config);
        SCOPED_TRACE(c.profile);
        EXPECT_EQ(CanToggleEflagsAc(), c.ac);
        EXPECT_EQ(CanToggleEflagsId(), c.id);
        EXPECT_EQ(HasFpu(), c.fpu);
        EXPECT_EQ(Vendor(Cpuid(0)), c.vendor);
        EXPECT_EQ(Cpuid(1).eax, c.leaf1Eax);
        // In function 1, EDX bit 23 reports MMX and bit 4 the time stamp counter. In function
        // 0x80000001, EDX bit 31 reports 3DNow!. Profiles without CPUID are asked as well and must
        // answer zeros.
        EXPECT_EQ((Cpuid(1).edx >> 23) & 1, c.mmx ? 1u : 0u);
        EXPECT_EQ((Cpuid(1).edx >> 4) & 1, c.tsc ? 1u : 0u);
        EXPECT_EQ(Cpuid(0x80000001).edx >> 31, c.threeDNow ? 1u : 0u);
        EXPECT_EQ(Cpuid(0xC0000000).eax, c.centaurRange);
        EXPECT_EQ(ReadTimeStampCounter() != 0, c.tsc);
    }
    Shutdown();
}

TEST(MachineCpu, TimeStampCounterFollowsVirtualTime) {
    for (auto [profile, mhz] : {std::pair{"pentium", 200u}, {"k6-2", 300u}, {"host", 500u}}) {
        Config config = DefaultConfig();
        config.cpu = profile;
        Boot(config);
        uint64_t t0 = ReadTimeStampCounter();
        detail::AdvanceVirtualClock(1000);
        uint64_t t1 = ReadTimeStampCounter();
        // The clock's microseconds times the megahertz give cycles: for "pentium" this is 1001 *
        // 200 = 200200.
        EXPECT_EQ(t1 - t0, (1000u + 1u) * mhz) << profile;  // the read itself takes 1 us
    }
    Shutdown();
}

// A calibration loop costs the profile's cycles per pass at its clock rate,
// on either clock; the host clock runs ahead of the host's by that much.
// (Under the host clock the host's own time passes as well: it is measured
// around the loop, however long a busy host took.)
TEST(MachineCpu, CountDownIsChargedAtTheProfilesRate) {
    using HostClock = std::chrono::steady_clock;
    for (const char* clock : {"virtual", "host"}) {
        for (auto [profile, microseconds] : {std::pair{"386", 69696u}, {"486", 14242u}}) {
            Config config = DefaultConfig();
            config.cpu = profile;
            config.clock = clock;
            Boot(config);
            const auto hostBefore = HostClock::now();
            uint64_t before = detail::NowMicroseconds();
            CountDown(20000);
            uint64_t charged = detail::NowMicroseconds() - before;
            const auto hostTook = std::chrono::ceil<std::chrono::microseconds>(HostClock::now() - hostBefore);
            const uint64_t hostPassed = clock == std::string("host") ? uint64_t(hostTook.count()) : 0;
            EXPECT_GE(charged, microseconds) << profile << " " << clock;
            EXPECT_LE(charged, microseconds + hostPassed + 1) << profile << " " << clock;
        }
    }
    Shutdown();
}

// --- Interval timer ----------------------------------------------------------------

class MachineTimer : public MachineTest {};

// Channel 0 delivers the low byte first and then the high byte. The first read is a statement of
// its own because the operands of | have no fixed order of evaluation.
uint16_t ReadCount() {
    uint8_t low = InPort(0x40);
    return uint16_t(low | InPort(0x40) << 8);
}

TEST_F(MachineTimer, LatchedCountHoldsAndMatchesTheTickWord) {
    // 0x34 selects channel 0, low byte then high byte, as a rate generator. A divisor of 0 stands
    // for 65536, the largest the counter can take.
    OutPort(0x43, 0x34);
    OutPort(0x40, 0);
    OutPort(0x40, 0);  // divisor 65536
    detail::AdvanceVirtualClock(1000000);
    // Writing 0 to port 0x43 latches the count of channel 0. The tick word is read before the
    // clock moves on, so that both describe the same moment.
    OutPort(0x43, 0x00);
    uint32_t ticks = TickWord();
    detail::AdvanceVirtualClock(5000);  // the latch keeps the count
    uint16_t count = ReadCount();
    // 1 s = 1193181 clocks = 18 whole periods and 13533 clocks into the 19th.
    EXPECT_EQ(ticks, 18u);
    // The counter runs downwards, so the clocks elapsed are 65536 - count, and the expected count
    // is 65536 - 13533 = 52003. The modulo makes a count of 0 mean nothing elapsed and not a whole
    // period.
    EXPECT_EQ(uint32_t((65536 - count) % 65536), 1193181u - 18u * 65536u);
    // Unlatched, the count has moved on by the 5 ms and the two port reads.
    uint16_t later = ReadCount();
    // 5 ms are about 5966 clocks. Added to 13533 they stay below 65536, so the counter does not
    // wrap between the two reads and the plain difference holds.
    EXPECT_NEAR(double(count - later), 0.005 * kPitHz, 10.0);
}

TEST_F(MachineTimer, ReprogrammingKeepsTheTickCount) {
    detail::AdvanceVirtualClock(2000000);
    // The ticks of the old divisor are brought into the word and checked before the channel is
    // programmed anew. Two seconds are 36.4 periods of 65536 clocks, hence 36.
    detail::UpdateBiosTicks();
    EXPECT_EQ(TickWord(), 36u);
    OutPort(0x43, 0x34);
    OutPort(0x40, uint8_t(1193 & 0xFF));
    OutPort(0x40, uint8_t(1193 >> 8));  // about 1000 Hz
    detail::AdvanceVirtualClock(1000000);
    detail::UpdateBiosTicks();
    // The word goes on from 36 and counts periods of the new length: 1193181 / 1193 is about 1000
    // in the second that follows.
    EXPECT_NEAR(double(TickWord()), 36.0 + 1000.0, 2.0);
}

TEST_F(MachineTimer, PitTimeIsMonotonicUnderTheVirtualClock) {
    // Joins the tick word and the latched count into one time in timer clocks. Interrupts are off
    // between the two reads so that they belong together; a wrap seen in the count but not in the
    // word would set the time back by 65536.
    auto pitTime = [] {
        DisableInterrupts();
        OutPort(0x43, 0);
        uint64_t ticks = TickWord();
        uint16_t count = ReadCount();
        EnableInterrupts();
        return ticks * 65536 + (65536 - count) % 65536;
    };
    uint64_t previous = pitTime();
    for (int i = 0; i < 200000; ++i) {  // crosses a few wraps of channel 0
        uint64_t now = pitTime();
        // The time must grow strictly, so the calls themselves have to cost virtual time; nothing
        // else here advances the clock.
        ASSERT_GT(now, previous) << i;
        previous = now;
    }
}

TEST(MachineClock, HostClockTickWordMovesOnItsOwn) {
    Config config = DefaultConfig();
    config.clock = "host";
    Boot(config);
    // The word is read through a pointer resolved once, and the loop calls nothing of the machine,
    // so the machine has to update the memory by itself. volatile makes the compiler read it again
    // on each pass.
    const volatile uint8_t* word = Resolve(BiosDataSelector(), 0x6C, 4);
    uint8_t first = word[0];
    for (int i = 0; i < 20000 && word[0] == first; ++i) usleep(100);  // up to 2 s
    EXPECT_NE(word[0], first);
    Shutdown();
}

// --- Keyboard --------------------------------------------------------------------

TEST(MachineKeyboard, ScriptedEscArrivesAfterAbout180Polls) {
    Boot(WithKeys("wait 3s; Esc"));
    // Counting starts at 1 because the call that finds the key does not reach the increment. 180
    // polls for 3 s mean that a poll advances the virtual clock by about a sixtieth of a second.
    int polls = 1;
    while (!KeyPressed()) ++polls;
    EXPECT_NEAR(polls, 180, 1);
    EXPECT_EQ(ReadKey(), 27);
    EXPECT_FALSE(KeyPressed());
    Shutdown();
}

// Start-up before the first look at the keyboard takes what the processor
// needs (seconds of calibration on a 386): the script's times begin at that
// look, so one script meets every processor at the same moment.
TEST(MachineKeyboard, ScriptTimesCountFromTheFirstLookAtTheKeyboard) {
    for (const char* clock : {"virtual", "host"}) {
        SCOPED_TRACE(clock);
        Config config = WithKeys("wait 200ms; Esc");
        config.clock = clock;
        Boot(config);
        detail::ChargeMachineTime(3500000000u);
        // The key is due 200 ms after the first look: the look that finds
        // it ends after that, the look before it began before that (however
        // long a busy host kept the loop from looking).
        const uint64_t firstLook = detail::NowMicroseconds();
        bool pressed = KeyPressed();
        const uint64_t firstLookEnded = detail::NowMicroseconds();
        uint64_t lastEmptyLook = firstLook;
        while (!pressed) {
            const uint64_t look = detail::NowMicroseconds();
            pressed = KeyPressed();
            if (!pressed) lastEmptyLook = look;
        }
        EXPECT_GE(detail::NowMicroseconds() - firstLook, 200000u);
        EXPECT_LT(lastEmptyLook - firstLookEnded, 200000u);
        Shutdown();
    }
}

TEST(MachineKeyboard, ReadKeyWaitsForTheNextScriptedKey) {
    Boot(WithKeys("2.5s Enter, 4s a; F1, Up ; Q, 7, +"));
    EXPECT_EQ(ReadKey(), 13);
    // ReadKey itself moves the virtual clock on to the time of the scripted key, as nothing else
    // here advances it.
    EXPECT_GE(detail::NowMicroseconds(), 2500000u);
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_GE(detail::NowMicroseconds(), 4000000u);
    // An extended key takes two reads, a zero and then its scan code: 0x3B for F1 and 0x48 for Up.
    // Five keys thus give seven bytes.
    const uint8_t rest[] = {0, 0x3B, 0, 0x48, 'Q', '7', '+'};
    for (uint8_t expected : rest) EXPECT_EQ(ReadKey(), expected);
    Shutdown();
}

// Times are decimal numbers read without the C++ library's floating-point
// parser (the web build's library has none).
TEST(MachineKeyboard, ScriptTimesAreDecimalSecondsOrMilliseconds) {
    const struct {
        const char* time;
        // A time without a unit is in seconds, the unit may be in capitals, and digits may be
        // missing on one side of the point. 0.4 us is below the clock's resolution and becomes 0.
        uint64_t microseconds;
    } cases[] = {{"250ms", 250000}, {"1.25", 1250000}, {".5s", 500000}, {"3.S", 3000000},
                 {"0.5ms", 500},    {"7s", 7000000},   {"0.0000004s", 0}};
    for (const auto& c : cases) {
        Boot(WithKeys((std::string(c.time) + " x").c_str()));
        EXPECT_EQ(ReadKey(), 'x') << c.time;
        // The clock starts again at each boot, so its reading after the key is the item's own
        // time, give or take 2 us.
        EXPECT_NEAR(double(detail::NowMicroseconds()), double(c.microseconds), 2) << c.time;
        Shutdown();
    }
    for (const char* bad : {"1e3s", "-1s", "1.2.3s", "s", ".ms", "99999999999s", "inf"}) {
        ::testing::internal::CaptureStderr();
        // The unreadable item is dropped together with its key, so the first key to arrive is the
        // "y" of the next item. If the time were accepted in part, "x" would come instead.
        Boot(WithKeys((std::string(bad) + " x; 9s y").c_str()));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadKey(), 'y') << bad;
        EXPECT_NE(errors.find("cannot read"), std::string::npos) << bad;
        Shutdown();
    }
}

TEST(MachineKeyboard, ReadKeyEndsTheProgramWhenNoKeyCanArrive) {
    // The second ReadKey finds the script used up. The program must end normally, with exit code
    // 0, and not wait for ever.
    EXPECT_EXIT(
        {
            Boot(WithKeys("1s x"));
            ReadKey();
            ReadKey();
        },
        ::testing::ExitedWithCode(0), "no more keys");
}

TEST(MachineKeyboard, PollingWithoutKeysEndsAfterAnIdleWhile) {
    // The first 599 polls must return without a key, and the text printed after them proves that
    // the program was still alive. The endless loop can then end only through the machine itself.
    // Exit code 3 marks a key that should not exist.
    EXPECT_EXIT(
        {
            Boot(DefaultConfig());
            for (int i = 0; i < 599; ++i)
                if (KeyPressed()) std::exit(3);
            std::fprintf(stderr, "still running\n");
            for (;;) KeyPressed();
        },
        ::testing::ExitedWithCode(0), "still running(.|\n)*no more keys");
}

TEST(MachineKeyboard, QuitRequestHaltsAtTheNextPoll) {
    // A key is still due at 100 s, so the end cannot come from an exhausted script. Exit code 3
    // would mean that KeyPressed returned in spite of the request.
    EXPECT_EXIT(
        {
            Boot(WithKeys("100s x"));
            machine::RequestQuit();
            KeyPressed();
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MachineKeyboard, UnreadableScriptItemsAreSkipped) {
    ::testing::internal::CaptureStderr();
    Boot(WithKeys("bogus; 1s z; wait x; 2q Esc"));
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"bogus\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"wait x\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("\"2q Esc\""), std::string::npos) << errors;
    // The readable item among the bad ones still plays, so one mistake does not cost the whole
    // script.
    EXPECT_EQ(ReadKey(), 'z');
    Shutdown();
}

TEST(MachineKeyboard, BiosKeyboardInterrupt) {
    Boot(WithKeys("1s F2; 1s b"));
    RealModeRegisters regs{};
    // Function 1 of interrupt 16h only looks at the next key and sets the zero flag, 0x40, when
    // there is none. Function 0 takes the key. Each call needs AX loaded again, because the answer
    // is returned there.
    regs.eax = 0x0100;
    ASSERT_TRUE(SimulateRealModeInterrupt(0x16, regs));
    EXPECT_TRUE(regs.flags & 0x40) << "no key yet";
    detail::AdvanceVirtualClock(1000000);
    regs.eax = 0x0100;
    SimulateRealModeInterrupt(0x16, regs);
    EXPECT_FALSE(regs.flags & 0x40);
    EXPECT_EQ(regs.eax & 0xFFFF, 0x3C00u);
    regs.eax = 0x0000;
    SimulateRealModeInterrupt(0x16, regs);
    // The key is the same as in the look before, so looking did not remove it. F2 has scan code
    // 3Ch and no character, hence the zero low byte.
    EXPECT_EQ(regs.eax & 0xFFFF, 0x3C00u);
    regs.eax = 0x0000;
    SimulateRealModeInterrupt(0x16, regs);
    // Scan code 30h in the high byte and the character "b", 62h, in the low byte.
    EXPECT_EQ(regs.eax & 0xFFFF, 0x3062u);
    EXPECT_FALSE(SimulateRealModeInterrupt(0x21, regs));
    Shutdown();
}

TEST_F(MachineTimer, TimeOfDayInterruptReturnsTheTickCount) {
    detail::AdvanceVirtualClock(60ull * 60 * 1000000);  // an hour: 65543 ticks
    RealModeRegisters regs{};
    ASSERT_TRUE(SimulateRealModeInterrupt(0x1A, regs));
    // The count comes in two halves, the high word in CX and the low word in DX. An hour is chosen
    // because 65543 = 1 * 65536 + 7 needs both.
    uint32_t ticks = (regs.ecx & 0xFFFF) << 16 | (regs.edx & 0xFFFF);
    // The product is just above 2^32, so it is formed from a 64-bit factor before the division.
    EXPECT_EQ(ticks, uint32_t(3600ull * kPitHz / 65536));
    EXPECT_EQ(ticks, TickWord());
}

// --- Exit procedures -------------------------------------------------------------

ExitProcedure g_previous;
void Second() { std::fprintf(stderr, "second code %d\n", ExitCode()); }
void First() {
    std::fprintf(stderr, "first\n");
    // Puts back the procedure that was installed before this one. The chain goes on with it, which
    // is how the "second" line comes after "first".
    SetExitProcedure(g_previous);
}

InterruptHandler g_videoBios = nullptr;
int g_hookedCalls = 0;

// Counts the call and passes the same registers on to the saved BIOS handler. Its return value is
// handed back, so the caller still learns whether the interrupt was served.
bool CountingHook(RealModeRegisters& regs) {
    ++g_hookedCalls;
    return g_videoBios(regs);
}

TEST(MachineRuntime, InterruptVectorsCanBeHookedAndEachBootRestoresThem) {
    testing::BootMachine(DefaultConfig());
    // The original handler must be saved before the hook goes in, since the hook calls it through
    // this variable.
    g_videoBios = GetRealModeInterruptVector(0x10);
    ASSERT_NE(g_videoBios, nullptr);
    SetRealModeInterruptVector(0x10, CountingHook);
    RealModeRegisters regs{};
    regs.eax = 0x0F00;  // current video mode, through the hook to the BIOS
    EXPECT_TRUE(SimulateRealModeInterrupt(0x10, regs));
    // Function 0Fh returns the current mode in AL, and the machine boots in text mode 3. The right
    // answer shows that the hook passed the call on.
    EXPECT_EQ(regs.eax & 0xFF, 3u);
    EXPECT_EQ(g_hookedCalls, 1);
    EXPECT_EQ(GetRealModeInterruptVector(0x21), nullptr);
    EXPECT_FALSE(SimulateRealModeInterrupt(0x21, regs));  // no DOS behind 21h

    testing::BootMachine(DefaultConfig());
    EXPECT_EQ(GetRealModeInterruptVector(0x10), g_videoBios);
    regs.eax = 0x0F00;
    EXPECT_TRUE(SimulateRealModeInterrupt(0x10, regs));
    // The count stays at 1 because the second boot removed the hook; the interrupt just made went
    // straight to the BIOS.
    EXPECT_EQ(g_hookedCalls, 1);
    Shutdown();
}

TEST(MachineRuntime, HaltRunsTheExitChainNewestFirst) {
    // Second is installed first and read back into g_previous before First replaces it. First runs
    // first because it is the newest, and Second still sees the code 7 given to Halt.
    EXPECT_EXIT(
        {
            Boot(DefaultConfig());
            SetExitProcedure(Second);
            g_previous = GetExitProcedure();
            SetExitProcedure(First);
            Halt(7);
        },
        ::testing::ExitedWithCode(7), "first\nsecond code 7\n");
}

void ReportError() {
    std::fprintf(stderr, "error address %d\n", int(RunErrorRaised()));
}

TEST(MachineRuntime, RunErrorReportsAfterTheChain) {
    // EXPECT_EXIT compares only standard error, so standard output is redirected there to bring
    // the runtime's message into the match. That works only with console capture turned off, as
    // captured text would not reach the descriptor.
    EXPECT_EXIT(
        {
            Config config = DefaultConfig();
            config.captureConsole = false;
            Boot(config);
            dup2(2, 1);  // the runtime's message goes to standard output
            SetExitProcedure(ReportError);
            RunError(201);
        },
        ::testing::ExitedWithCode(201), "error address 1\nRuntime error 201 at 0000:0000.");
}

TEST_F(MachineTimer, RandomFollowsTheLinearCongruence) {
    EXPECT_EQ(RandomSeed(), 0u);
    const uint32_t expected[] = {0, 31, 861, 202, 272, 671};
    for (uint32_t e : expected) EXPECT_EQ(Random(1000), e);
    RandomSeed() = 12345;
    // With a range of 0xFFFFFFFF a result lies one below the new seed, so these values expose
    // almost the whole state: the last is 2377737156 and the seed left behind 2377737157. The
    // small range above shows only the top of it.
    const uint32_t wide[] = {1655067933u, 1242767766u, 342459379u, 2377737156u};
    for (uint32_t e : wide) EXPECT_EQ(Random(0xFFFFFFFFu), e);
    EXPECT_EQ(RandomSeed(), 2377737157u);
    EXPECT_EQ(Random(0), 0u);
    Randomize();
    uint32_t seed = RandomSeed();
    // The boot puts the virtual clock back to its start, so Randomize finds the same time and must
    // set the same seed.
    Boot(DefaultConfig());
    Randomize();
    EXPECT_EQ(RandomSeed(), seed) << "the virtual clock repeats";
}

// --- Console -----------------------------------------------------------------------

TEST(MachineConsole, CapturesOutputAndReadsGivenInput) {
    Config config = DefaultConfig();
    // The first line ends with CR LF and the second with the end of the text. Neither ending may
    // show in the result, and the unfinished last line still counts as a line.
    config.stdinText = "first\r\nsecond";
    Boot(config);
    ConsoleWrite("Orbex\r\n");
    EXPECT_EQ(testing::TakeConsole(), "Orbex\r\n");
    std::string line;
    EXPECT_TRUE(ConsoleReadLine(line));
    EXPECT_EQ(line, "first");
    EXPECT_TRUE(ConsoleReadLine(line));
    EXPECT_EQ(line, "second");
    EXPECT_FALSE(ConsoleReadLine(line));
    Shutdown();
}

// Standard input replaced by a pipe holding `text` while the object lives.
class PipedStandardInput {
public:
    // The text is written before anyone reads it, so it must fit into the pipe's buffer or the
    // write would block. Closing the write end lets the reader see the end of the input after the
    // last byte.
    explicit PipedStandardInput(const std::string& text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), ssize_t(text.size()));
        close(fds[1]);
        // A duplicate keeps the original standard input open while the pipe takes its descriptor;
        // the destructor puts it back.
        saved_ = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
    }
    ~PipedStandardInput() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        // The end-of-file state stays set in stdin and in std::cin after the pipe has run dry.
        // Without clearing it, later reads would fail even on the restored input.
        clearerr(stdin);
        std::cin.clear();
    }

private:
    int saved_ = -1;
};

// The console's line input reads the keyboard as DOS does: the key script
// answers it (typed keys echoed, Backspace taking one back, other keys
// ignored); redirected standard input gives the lines only when no key can
// come, and only then does the input end.
TEST(MachineConsole, ReadsLinesFromTheKeyboardBeforeRedirectedInput) {
    struct Case {
        const char* keys;
        const char* piped;
        std::vector<std::string> lines;
        const char* echo;
    };
    // In the first row "h, i" is typed, Backspace takes back the "i" and echoes as back, space,
    // back, and Left is ignored, which leaves "ho x". In the second row Backspace finds an empty
    // line and echoes nothing. Lines from the pipe are not echoed, as the last two rows show.
    const Case cases[] = {
        {"h, i, Backspace, o, Left, Space, x, Enter, wait 2s; y, Enter", "", {"ho x", "y"},
         "hi\b \bo x\r\ny\r\n"},
        {"Backspace, Esc, F1, Enter", "", {""}, "\r\n"},
        {"a, Enter", "piped\r\n", {"a", "piped"}, "a\r\n"},
        {"", "first\nsecond\n", {"first", "second"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // The pipe is put in place before the boot and outlives Shutdown, so the machine sees it
        // for its whole run.
        PipedStandardInput input(c.piped);
        Boot(WithKeys(c.keys));
        std::string line;
        for (const std::string& expected : c.lines) {
            EXPECT_TRUE(ConsoleReadLine(line));
            EXPECT_EQ(line, expected);
        }
        EXPECT_EQ(testing::TakeConsole(), c.echo);
        EXPECT_FALSE(ConsoleReadLine(line)) << "the piped input has ended";
        Shutdown();
    }
}

// With no window, no key left and nothing redirected, no line can ever
// come: the program ends, as a wait for a key does.
TEST(MachineConsoleDeathTest, ReadingWhenNoKeyCanComeEndsTheProgram) {
    // The script types "a" but no Enter, and standard input is closed before the boot, so the line
    // can never be completed. Exit code 3 would mean that ConsoleReadLine returned.
    EXPECT_EXIT(
        {
            close(STDIN_FILENO);
            Boot(WithKeys("a"));
            std::string line;
            ConsoleReadLine(line);
            std::exit(3);
        },
        ::testing::ExitedWithCode(0), "no more keys can arrive");
}

// --- Configuration -----------------------------------------------------------------

TEST(MachineConfig, ReadsTheEnvironment) {
    setenv("ORBEX_MEMORY", "512K", 1);
    setenv("ORBEX_CPU", "k6-2", 1);
    setenv("ORBEX_KEYS", "1s Esc", 1);
    setenv("ORBEX_DRIVE", "/tmp", 1);
    Config c = Config::FromEnvironment();
    EXPECT_EQ(c.drive, "/tmp");
    EXPECT_EQ(c.memoryBytes, 512u << 10);
    EXPECT_EQ(c.cpu, "k6-2");
    EXPECT_EQ(c.keys, "1s Esc");
    // The second round gives three values that must be refused and one valid clock. Each refused
    // variable falls back to its default and is named on standard error.
    setenv("ORBEX_MEMORY", "12Q", 1);
    setenv("ORBEX_CPU", "z80", 1);
    setenv("ORBEX_CLOCK", "virtual", 1);
    setenv("ORBEX_DRIVE", "/dev/null", 1);  // not a directory
    ::testing::internal::CaptureStderr();
    c = Config::FromEnvironment();
    std::string errors = ::testing::internal::GetCapturedStderr();
    // "12Q" has an unknown unit. The whole value is dropped, its number included, and the default
    // of 64 MiB applies.
    EXPECT_EQ(c.memoryBytes, 64u << 20);
    EXPECT_EQ(c.cpu, "host");
    EXPECT_EQ(c.clock, "virtual");
    EXPECT_NE(errors.find("ORBEX_CPU"), std::string::npos);
    EXPECT_NE(errors.find("ORBEX_MEMORY"), std::string::npos);
    EXPECT_NE(errors.find("ORBEX_DRIVE"), std::string::npos);
    EXPECT_EQ(c.drive, "");
}

// A refused value says what is wrong with it and what is used instead.
TEST(MachineConfig, RefusedValuesSayWhatIsWrongAndWhatIsUsed) {
    struct Case {
        const char* name;
        const char* value;
        std::string said;  // after "NAME: "
    };
    const std::string memoryDefault = "; using the default, 64M\n";
    const Case cases[] = {
        {"ORBEX_CARD", "vbe3",
         "unknown value \"vbe3\"; the values are vbe2, vbe12, split, vbe15 and none; using the default, vbe2\n"},
        {"ORBEX_CLOCK", "fast", "unknown value \"fast\"; the values are host and virtual; using the default, host\n"},
        {"ORBEX_CPU", "z80",
         "unknown value \"z80\"; the values are host, 386, 486, pentium, mmx, k6-2, k5, 6x86mx, c3, p3, 6x86, "
         "winchip, u5s and nx586; using the default, host\n"},
        {"ORBEX_MEMORY", "10K", "\"10K\" is out of range: the heap can be 64K to 3000M" + memoryDefault},
        {"ORBEX_MEMORY", "4G", "\"4G\" is out of range: the heap can be 64K to 3000M" + memoryDefault},
        {"ORBEX_MEMORY", "123456789012345678901234567890",
         "\"123456789012345678901234567890\" is out of range: the heap can be 64K to 3000M" + memoryDefault},
        {"ORBEX_MEMORY", "12Q",
         "\"12Q\" is not a size: the heap takes bytes, with K, M or G after the number, from 64K to 3000M" +
             memoryDefault},
        {"ORBEX_DRIVE", "/nonexistent",
         "\"/nonexistent\" is not a directory (No such file or directory); using the current directory\n"},
        {"ORBEX_DRIVE", "/dev/null", "\"/dev/null\" is not a directory; using the current directory\n"},
    };
    for (const char* name : {"ORBEX_CARD", "ORBEX_CLOCK", "ORBEX_CPU", "ORBEX_MEMORY", "ORBEX_DRIVE", "ORBEX_DISPLAY",
                             "ORBEX_WIDE"})
        unsetenv(name);  // each case alone
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        setenv(c.name, c.value, 1);
        ::testing::internal::CaptureStderr();
        const Config config = Config::FromEnvironment();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.name) + ": " + c.said);
        unsetenv(c.name);
        EXPECT_EQ(config.memoryBytes, Config{}.memoryBytes);
        EXPECT_EQ(config.drive, Config{}.drive);
    }
    setenv("ORBEX_MEMORY", "1g", 1);
    EXPECT_EQ(Config::FromEnvironment().memoryBytes, 1u << 30);
    unsetenv("ORBEX_MEMORY");
}

// --- Files -------------------------------------------------------------------------

// The drive is the folder "drive" of a temporary directory, which is also
// the current directory; the temporary directory itself is outside it.
class MachineFiles : public MachineTest {
protected:
    Config Configure() override {
        Config config = DefaultConfig();
        config.drive = drive_;
        return config;
    }
    // The drive's folder is made before the base class sets the machine up with it. Making it the
    // current directory lets the tests create host files by relative names.
    void SetUp() override {
        ASSERT_EQ(mkdir(drive_.c_str(), 0755), 0);
        MachineTest::SetUp();
        // On success getcwd returns the buffer it was given, so comparing the pointers checks the
        // call.
        ASSERT_EQ(getcwd(previous_, sizeof previous_), previous_);
        ASSERT_EQ(chdir(drive_.c_str()), 0);
    }
    // The old directory is restored here, before the members are destroyed, so the process is no
    // longer inside the temporary directory when that goes away.
    void TearDown() override {
        MachineTest::TearDown();
        EXPECT_EQ(chdir(previous_), 0);
    }
    // The ASSERT macros need a function returning void. A failure leaves only this helper, and the
    // calling test goes on.
    static void WriteHost(const std::string& path, const std::string& text) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
        close(fd);
    }
    // Reads at most 64 bytes, which is enough for the texts used here. A file that cannot be
    // opened gives "(missing)", which differs from the empty string of an empty file; a failed
    // read counts as no bytes.
    static std::string ReadHost(const std::string& path) {
        std::string text(64, '\0');
        int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return "(missing)";
        text.resize(size_t(std::max<ssize_t>(read(fd, text.data(), text.size()), 0)));
        close(fd);
        return text;
    }
    // The order of these members matters: dir_ is built from temporary_ and drive_ from dir_, and
    // members are initialised as declared.
    testing::TemporaryDirectory temporary_{"orbex-files"};
    const std::string dir_ = temporary_.path();
    const std::string drive_ = dir_ + "/drive";
    char previous_[4096];
};

TEST_F(MachineFiles, DosNamesMatchIgnoringCase) {
    ASSERT_EQ(mkdir("Images", 0755), 0);
    int fd = open("Images/MAP08.PNG", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "png!", 4), 4);
    close(fd);
    DosFile file;
    FileBindName(file, "images\\map08.png");
    FileOpen(file);
    ASSERT_EQ(LastIoResult(), 0);
    // The array is one byte longer than the read and starts as zeros, so the text is terminated.
    char text[5] = {};
    FileBlockRead(file, text, 4, nullptr);
    EXPECT_STREQ(text, "png!");
    FileClose(file);
    // The same file is named once more from the root of drive C:, with other capitals in both
    // parts.
    FileBindName(file, "C:\\IMAGES\\Map08.png");
    FileOpen(file);
    EXPECT_EQ(LastIoResult(), 0);
    FileClose(file);
}

// Attributes are asked quietly, through the drive as opens go: a regular
// file has them, a missing one, a folder and a name that leads out of the
// drive give 0 and the error an open would.
TEST_F(MachineFiles, AttributesWithoutAnOpenOrItsReport) {
    WriteHost("Here.png", "x");
    WriteHost("locked.png", "x");
    ASSERT_EQ(chmod("locked.png", 0444), 0);
    ASSERT_EQ(mkdir("dir", 0755), 0);
    WriteHost(dir_ + "/outside.png", "x");
    ASSERT_EQ(symlink((dir_ + "/outside.png").c_str(), "out.png"), 0);
    struct Case {
        const char* name;
        uint16_t attributes;
        int error;
    };
    const bool root = geteuid() == 0;  // root writes read-only files too
    const Case cases[] = {
        {"here.PNG", kFileArchive, 0},
        {"locked.png", uint16_t(kFileArchive | (root ? 0 : kFileReadOnly)), 0},
        {"missing.png", 0, 2},
        {"nodir\\x.png", 0, 3},
        {"dir", 0, 5},
        {"out.png", 0, 3},  // as its open: the link leads out of the drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile file;
        FileBindName(file, c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(FileAttributes(file), c.attributes);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(LastIoResult(), c.error);
        EXPECT_FALSE(file.isOpen);
    }
}

TEST_F(MachineFiles, ErrorNumbers) {
    ASSERT_EQ(mkdir("dir", 0755), 0);
    struct Case {
        const char* name;
        int error;
        std::string report;  // the line on standard error, after the folder
    };
    const Case opens[] = {
        {"missing.png", 2, "missing.png (file not found)"},
        {"nodir\\x.png", 3, "nodir/x.png (path not found)"},
        {"DIR\\sub\\x.png", 3, "dir/sub/x.png (path not found)"},
        {"dir", 5, "dir (access denied)"},
    };
    // The first file not found also says where names are looked for.
    std::string hint =
        "Orbex machine: names are looked for in drive C:, the directory ORBEX_DRIVE names; the demos run from "
        "the repository's root, or with ORBEX_DRIVE naming it\n";
    for (const Case& c : opens) {
        DosFile file;
        FileBindName(file, c.name);
        ::testing::internal::CaptureStderr();
        FileOpen(file);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastIoResult(), c.error) << c.name;
        EXPECT_FALSE(file.isOpen);
        EXPECT_EQ(report, "Orbex machine: cannot open \"" + std::string(c.name) + "\": looked for " + drive_ + "/" +
                              c.report + "\n" + hint);
        hint.clear();
    }
    DosFile other;
    FileBindName(other, "D:\\x.png");
    ::testing::internal::CaptureStderr();
    FileOpen(other);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Orbex machine: cannot open \"D:\\x.png\": the machine has only drive C: (path not found)\n");
    EXPECT_EQ(LastIoResult(), 3);
    EXPECT_EQ(LastIoResult(), 0) << "LastIoResult clears";

    DosFile file;
    FileBindName(file, "short.bin");
    FileClose(file);
    EXPECT_EQ(LastIoResult(), 103);
    uint8_t buffer[16] = {};
    FileBlockRead(file, buffer, 4, nullptr);
    EXPECT_EQ(LastIoResult(), 103);
    EXPECT_EQ(FileSize(file), 0u);
    EXPECT_EQ(LastIoResult(), 103);

    FileCreate(file);
    FileBlockWrite(file, "abcdef", 6, nullptr);
    FileSeek(file, 2);
    uint32_t moved = 0;
    FileBlockRead(file, buffer, 10, &moved);
    EXPECT_EQ(moved, 4u);
    EXPECT_EQ(LastIoResult(), 0) << "short read with a count is no error";
    FileSeek(file, 2);
    FileBlockRead(file, buffer, 10, nullptr);
    EXPECT_EQ(LastIoResult(), 100);
    FileSeek(file, 100);
    EXPECT_EQ(FilePosition(file), 100u);
    FileSeek(file, 3);
    FileTruncate(file);
    EXPECT_EQ(FileSize(file), 3u);
    FileClose(file);
    EXPECT_EQ(LastIoResult(), 0);

    FileOpenMode() = 0;  // read only
    FileOpen(file);
    FileBlockWrite(file, "x", 1, nullptr);
    EXPECT_EQ(LastIoResult(), 5);
    FileClose(file);
    FileOpenMode() = 3;
    FileOpen(file);
    EXPECT_EQ(LastIoResult(), 12);
}

// Names that climb above the root stay at the root, for reading and for
// writing; another drive letter and a host path name nothing.
TEST_F(MachineFiles, NamesStayInsideTheDrive) {
    WriteHost(dir_ + "/secret.txt", "secret");
    // In each name the steps above the root are dropped, which leaves "secret.txt" in the root of
    // the drive. The last name passes through a directory that does not exist, yet the answer is
    // still 2 and not 3.
    const char* climbing[] = {"..\\..\\secret.txt", "C:\\..\\..\\secret.txt", "\\..\\..\\secret.txt",
                              "c:..\\..\\secret.txt", "../secret.txt", "images\\..\\..\\secret.txt"};
    for (const char* name : climbing) {
        SCOPED_TRACE(name);
        DosFile file;
        FileBindName(file, name);
        FileOpen(file);
        EXPECT_EQ(LastIoResult(), 2) << "the drive's root has no secret.txt";
        FileCreate(file);
        ASSERT_EQ(LastIoResult(), 0);
        // The file's content is the name itself, so the check below knows which round wrote it.
        FileBlockWrite(file, name, uint32_t(std::strlen(name)), nullptr);
        FileClose(file);
        EXPECT_EQ(ReadHost(drive_ + "/secret.txt"), name);
        EXPECT_EQ(ReadHost(dir_ + "/secret.txt"), "secret");
        // The file is removed so that the next name starts again with error 2.
        ASSERT_EQ(unlink((drive_ + "/secret.txt").c_str()), 0);
    }
    const std::string outside = dir_ + "/secret.txt";
    // The first two names ask for drive D:, and the third is an absolute path of the host. Opening
    // and creating must both give 3, and the file outside must keep its text.
    for (const std::string& name : {std::string("D:..\\..\\secret.txt"), std::string("d:\\secret.txt"), outside}) {
        SCOPED_TRACE(name);
        DosFile file;
        FileBindName(file, name);
        FileOpen(file);
        EXPECT_EQ(LastIoResult(), 3);
        FileCreate(file);
        EXPECT_EQ(LastIoResult(), 3);
        EXPECT_FALSE(file.isOpen);
    }
    EXPECT_EQ(ReadHost(dir_ + "/secret.txt"), "secret");
}

// Symbolic links in the drive work while they lead to files in it; one
// that leads out of it (relative, absolute, through a linked directory, or
// dangling towards a file a create would make out there) is "path not
// found", and nothing outside is read or made.
TEST_F(MachineFiles, SymbolicLinksLeadNowhereOutsideTheDrive) {
    ASSERT_EQ(mkdir((dir_ + "/outside").c_str(), 0755), 0);
    WriteHost(dir_ + "/outside/secret.txt", "secret");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    WriteHost("sub/data.txt", "data");
    const std::pair<const char*, std::string> links[] = {
        {"up.txt", "../outside/secret.txt"},       {"abs.txt", dir_ + "/outside/secret.txt"},
        {"outdir", "../outside"},                  {"dangling.txt", "../outside/made.txt"},
        {"danglingabs.txt", dir_ + "/made.txt"},   {"inner.txt", "sub/data.txt"},
        {"absinner.txt", drive_ + "/sub/data.txt"}, {"subdir", "sub"},
        {"newinner.txt", "sub/made.txt"},          {"loop.txt", "loop.txt"},
    };
    for (const auto& [name, target] : links) ASSERT_EQ(symlink(target.c_str(), name), 0) << name;
    struct Case {
        const char* name;
        int openError, createError;  // LastIoResult of FileOpen, FileCreate
    };
    const Case cases[] = {
        {"up.txt", 3, 3},          {"abs.txt", 3, 3},        {"outdir\\secret.txt", 3, 3},
        {"dangling.txt", 3, 3},    {"danglingabs.txt", 3, 3}, {"loop.txt", 5, 5},
        {"inner.txt", 0, 0},       {"absinner.txt", 0, 0},   {"subdir\\data.txt", 0, 0},
        {"newinner.txt", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosFile file;
        FileBindName(file, c.name);
        ::testing::internal::CaptureStderr();
        FileOpen(file);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastIoResult(), c.openError);
        EXPECT_EQ(file.isOpen, c.openError == 0);
        if (c.openError == 3) {
            EXPECT_NE(report.find("leads out of the drive"), std::string::npos) << report;
        }
        if (file.isOpen) FileClose(file);
        ::testing::internal::CaptureStderr();
        FileCreate(file);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(LastIoResult(), c.createError);
        if (file.isOpen) {
            FileBlockWrite(file, "new", 3, nullptr);
            FileClose(file);
        }
    }
    EXPECT_EQ(ReadHost(dir_ + "/outside/secret.txt"), "secret");
    struct stat st;
    EXPECT_NE(lstat((dir_ + "/outside/made.txt").c_str(), &st), 0) << "made outside";
    EXPECT_NE(lstat((dir_ + "/made.txt").c_str(), &st), 0) << "made outside";
    EXPECT_EQ(ReadHost("sub/data.txt"), "new");
    EXPECT_EQ(ReadHost("sub/made.txt"), "new") << "a dangling link inside makes its target";
}

// A drive that may be searched but not listed still opens the files it
// names (the opens start from the drive's directory without reading it).
TEST_F(MachineFiles, DriveThatCannotBeListedStillOpensItsFiles) {
    WriteHost("data.txt", "data");
    EXPECT_EXIT(
        {
            chmod(dir_.c_str(), 0711);
            chmod(drive_.c_str(), 0311);
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);  // root lists anything
            DosFile file;
            FileBindName(file, "data.txt");
            FileOpenMode() = 0;  // read only: the file is not the other user's to write
            FileOpen(file);
            _exit(LastIoResult() == 0 && file.isOpen ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    chmod(drive_.c_str(), 0755);
}

// A FIFO (or any file that is not a regular one) is refused at once, for
// reading and for creating: an open of a FIFO without a writer would wait
// forever.
TEST_F(MachineFiles, FifosAndDevicesAreRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    ASSERT_EQ(symlink("pipe", "pipelink"), 0);
    alarm(20);  // a blocked open ends the test instead of hanging it
    for (const char* name : {"pipe", "PIPELINK"}) {
        SCOPED_TRACE(name);
        DosFile file;
        FileBindName(file, name);
        ::testing::internal::CaptureStderr();
        for (uint8_t mode : {0, 1, 2}) {  // read only (which would wait), write only, both
            FileOpenMode() = mode;
            FileOpen(file);
            EXPECT_EQ(LastIoResult(), 5) << "mode " << int(mode);
        }
        FileCreate(file);
        EXPECT_EQ(LastIoResult(), 5);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(file.isOpen);
        EXPECT_NE(report.find("(access denied: not a regular file)"), std::string::npos) << report;
    }
    alarm(0);
}

// A write past the host's file-size limit is a full disk to the program,
// not the end of the process.
TEST_F(MachineFiles, WritePastTheFileSizeLimitIsDiskFull) {
    DosFile file;
    FileBindName(file, "big.bin");
    FileCreate(file);
    ASSERT_EQ(LastIoResult(), 0);
    const std::string block(8192, 'x');
    {
        testing::FileSizeLimit limit(4096);
        FileBlockWrite(file, block.data(), uint32_t(block.size()), nullptr);
        EXPECT_EQ(LastIoResult(), 101);
    }
    FileClose(file);
    struct stat st;
    ASSERT_EQ(stat("big.bin", &st), 0);
    EXPECT_EQ(st.st_size, 4096);
}

// A file is made only in a directory that exists: a missing directory or a
// file in the path is "path not found", and nothing is created.
TEST_F(MachineFiles, MissingDirectoriesAreNotCreated) {
    WriteHost("plain", "x");
    ASSERT_EQ(mkdir("Sub", 0755), 0);
    // The names cover two missing levels, one missing level, a plain file used as a directory, and
    // a missing directory below one that exists.
    for (const char* name : {"new\\dir\\x.txt", "new\\x.txt", "plain\\x.txt", "sub\\new\\x.txt"}) {
        SCOPED_TRACE(name);
        DosFile file;
        FileBindName(file, name);
        FileCreate(file);
        EXPECT_EQ(LastIoResult(), 3);
        FileOpen(file);
        EXPECT_EQ(LastIoResult(), 3);
        EXPECT_FALSE(file.isOpen);
    }
    struct stat st;
    // lstat does not follow links, so an entry of any kind under this name would be found.
    EXPECT_NE(lstat("new", &st), 0) << "no file named after the missing directory";
    EXPECT_NE(lstat("Sub/new", &st), 0);
    EXPECT_EQ(ReadHost("plain"), "x");
    DosFile file;
    FileBindName(file, "SUB\\x.txt");  // the directory found ignoring case
    FileCreate(file);
    EXPECT_EQ(LastIoResult(), 0);
    FileClose(file);
    // The empty string means that the file exists and is empty. The path is given in the host's
    // spelling, so the file must have landed in the existing "Sub".
    EXPECT_EQ(ReadHost("Sub/x.txt"), "");
}

}  // namespace
}  // namespace orbex::machine
