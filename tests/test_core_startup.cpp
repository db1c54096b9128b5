/*
 * Starts the library on simulated machines with different processors, video cards and settings,
 * and checks what it prints, which routines it binds, which driver it picks and what it leaves at
 * exit. Most tests pass a configuration to StartLibrary and then read the console text and the
 * library's globals, such as CpuFeatures, RasterRoutines and ActiveDriver. A new start rebinds
 * those globals, so a test saves what it wants to compare before starting again. The driver
 * registry is tested by itself with made-up drivers, and the exit code in child processes, because
 * it ends the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cpu_features.h"
#include "core/graphics_core.h"
#include "core/library.h"
#include "draw/raster_routines.h"
#include "draw/spans.h"
#include "pixel/row_converter.h"
#include "pixel/simd_wide.h"
#include "support/library_fixture.h"
#include "transfer/rows.h"
#include "transfer/transfer.h"
#include "video/vbe.h"

namespace orbex {
namespace {

using testing::LibraryConfig;
using testing::StartLibrary;
using testing::TakeConsole;

// The tests call StartLibrary themselves with their own configurations, several of them more than
// once, and the machine is shut down once after the last start.
class StartupTest : public testing::MachineTest {
protected:
    void TearDown() override { machine::Shutdown(); }
};

// The start-up text begins with this whatever the processor or card, so a change of the banner has
// to be made here too.
constexpr const char* kBanner = "\r\nOrbex b2.0917.BP\r\n";

TEST_F(StartupTest, ProcessorProfilesGiveTheirFeatureLine) {
    struct Case {
        const char* cpu;
        const char* line;
        uint32_t features;
    } cases[] = {
        {"386", "", 0},  // no CPUID: EFLAGS bit 21 cannot be toggled
        {"pentium", "", 0},
        {"mmx", "MMX extension detected\r\n", kCpuMmx},
        {"k6-2", "3DNow! extension detected\r\n", kCpuMmx | kCpu3DNow},
    };
    for (const Case& c : cases) {
        StartLibrary(LibraryConfig("vbe2", c.cpu));
        // The console is compared as a whole, so an extra line fails as well. On the k6-2 both
        // feature bits are set, but just the 3DNow! line is printed.
        EXPECT_EQ(TakeConsole(), std::string(kBanner) + c.line +
                                     "Registered drivers: 1\r\nWorking drivers   : 1\r\n")
            << c.cpu;
        EXPECT_EQ(CpuFeatures, c.features) << c.cpu;
    }
}

TEST_F(StartupTest, FeaturesBindTheRasterRoutinesOnce) {
    StartLibrary(LibraryConfig("vbe2", "386"));
    // A copy of the pointer, because the next start writes the table anew. The last start, on a
    // pentium, must bring this routine back and not leave the MMX form bound.
    const RowRoutine plain = RasterRoutines.CopyRow;
    const SpanRoutine plainFill8 = RasterRoutines.FillSpan8;
    StartLibrary(LibraryConfig("vbe2", "mmx"));
    EXPECT_NE(RasterRoutines.CopyRow, plain);
    // Entries without an MMX form keep their plain routine.
    EXPECT_EQ(RasterRoutines.FillSpan8, plainFill8);
    StartLibrary(LibraryConfig("vbe2", "pentium"));
    EXPECT_EQ(RasterRoutines.CopyRow, plain);
}

// ORBEX_WIDE=off keeps the 128-bit forms in every table that has wide ones;
// the default binds the wide forms exactly where the host has them.
TEST_F(StartupTest, WideSettingChoosesTheFormsOfEveryTable) {
    // Asked before the first start of this test, since after a start with the setting off the same
    // function answers false, as the first check in the loop expects.
    const bool hostWide = simd::wide::HostHasWideVectors();
    for (const char* setting : {"auto", "off"}) {
        machine::Config config = LibraryConfig("vbe2", "mmx");
        config.wide = setting;
        StartLibrary(config);
        // On a host without wide vectors both settings expect the narrower forms, so the test
        // holds on either kind of host.
        const bool wide = hostWide && std::string(setting) == "auto";
        EXPECT_EQ(simd::wide::HostHasWideVectors(), wide) << setting;
        EXPECT_EQ(RasterRoutines.FillSpan16, wide ? FillSpan16Wide : FillSpan16Mmx) << setting;
        EXPECT_EQ(TransferRoutines.AddRow32, wide ? AddRow32MmxWide : AddRow32Mmx) << setting;
        EXPECT_EQ(RowConverterRoutines.Narrow32To16, wide ? Narrow32To16Wide : Narrow32To16)
            << setting;
        // A processor without MMX: the plain table's fills, which store the
        // same bytes in every form.
        config.cpu = "pentium";
        // The configuration still carries the wide setting and differs in the processor alone, so
        // wide fills are expected here even without MMX.
        StartLibrary(config);
        EXPECT_EQ(RasterRoutines.FillSpan8, wide ? FillSpan8Wide : FillSpan8) << setting;
        EXPECT_EQ(RasterRoutines.RunFillSpan16, wide ? FillSpan16Wide : FillSpan16) << setting;
    }
}

TEST_F(StartupTest, NoWorkingCardWarnsAndWaitsForOneLine) {
    machine::Config config = LibraryConfig("none", "386");
    // The empty first line answers the prompt; the second must still be there to read afterwards.
    config.stdinText = "\nnext line\n";
    StartLibrary(config);
    EXPECT_EQ(TakeConsole(), std::string(kBanner) +
                                 "Registered drivers: 1\r\n"
                                 "Working drivers   : 0\r\n"
                                 "*** WARNING ***\r\n"
                                 "Orbex -- Error while initializing video drivers\r\n"
                                 "No supported card detected. Please install a VESA 1.2+ driver to\r\n"
                                 "work with GFX modes in Orbex.\r\n"
                                 "Press enter to continue...\r\n");
    std::string line;
    ASSERT_TRUE(machine::ConsoleReadLine(line));
    EXPECT_EQ(line, "next line");  // exactly one line was read
    EXPECT_EQ(ActiveDriver, nullptr);
    for (const ModeList& list : ActiveModeTable.lists) EXPECT_EQ(list.count, 0);
}

TEST_F(StartupTest, EachCardProfileStartsWithItsDriverState) {
    struct Case {
        const char* card;
        uint16_t working;
        const char* versionText;
        uint32_t capabilities;
    } cases[] = {{"vbe2", 1, "2.0", 0x0F}, {"vbe12", 1, "1.2", 0x0D}, {"split", 1, "2.0", 0x0F},
                 {"vbe15", 1, "2.0", 0x0F}, {"none", 0, "", 0x0D}};
    for (const Case& c : cases) {
        StartLibrary(LibraryConfig(c.card));
        // The driver is registered whatever the card, so the first count stays 1 and the card
        // decides just the second.
        const std::string counts = std::string("Registered drivers: 1\r\nWorking drivers   : ") +
                                   (c.working ? "1" : "0") + "\r\n";
        const std::string console = TakeConsole();
        EXPECT_EQ(console.substr(0, std::strlen(kBanner)), kBanner) << c.card;
        EXPECT_NE(console.find(counts), std::string::npos) << c.card;
        EXPECT_EQ(console.find("*** WARNING ***") != std::string::npos, c.working == 0) << c.card;
        EXPECT_EQ(registeredDriverCount, 1) << c.card;
        EXPECT_EQ(workingDriverCount, c.working) << c.card;
        EXPECT_EQ(VbeDriver.standardVersionText.View(), c.versionText) << c.card;
        EXPECT_EQ(VbeDriver.capabilities, c.capabilities) << c.card;
        EXPECT_EQ(ActiveDriver, c.working ? &VbeDriver : nullptr) << c.card;
        // The 15-bit list is the sample taken of the mode table: filled when a card works, empty
        // when none does.
        EXPECT_EQ(ActiveModeTable.lists[ModeList15].count != 0, c.working == 1) << c.card;
    }
}

// Drivers whose detection says what the test wants.
Driver FakeDriver(uint8_t priority, bool works) {
    Driver driver;
    driver.priority = priority;
    // The plus turns a captureless lambda into a function pointer. Without it the two arms would
    // be different closure types, for which the conditional finds no common type.
    driver.Detect = works ? +[]() -> uint16_t { return 1; } : +[]() -> uint16_t { return 0; };
    return driver;
}

TEST(DriverRegistryTest, HighestPriorityWinsAndTiesGoToTheLastRegistered) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, bool>> drivers;  // in registration order
        int expected;                                   // index, -1 = none
        uint16_t working;
    } cases[] = {
        {"priority 2 registered last", {{1, true}, {2, true}}, 1, 2},
        {"priority 2 registered first", {{2, true}, {1, true}}, 0, 2},
        {"equal priorities", {{1, true}, {1, true}}, 1, 2},
        {"higher priority but broken", {{1, true}, {5, false}}, 0, 1},
        {"none works", {{1, false}, {2, false}}, -1, 0},
    };
    for (const Case& c : cases) {
        // The registry is global, so drivers of the case before would still count without this.
        ResetLibraryState();
        std::vector<Driver> drivers;
        for (auto [priority, works] : c.drivers) drivers.push_back(FakeDriver(priority, works));
        // The vector is filled before the first registration, because adding to it could move the
        // drivers and leave registered addresses dangling. Drivers that do not work are accepted
        // too: they count as registered but not as working.
        for (Driver& driver : drivers) EXPECT_TRUE(RegisterDriver(&driver));
        EXPECT_EQ(registeredDriverCount, c.drivers.size()) << c.name;
        EXPECT_EQ(workingDriverCount, c.working) << c.name;
        EXPECT_EQ(ChooseActiveDriver(), c.expected < 0 ? nullptr : &drivers[c.expected])
            << c.name;
    }
    // The last case's drivers are destroyed by now, so the registry must not keep their addresses
    // for later tests.
    ResetLibraryState();
}

// LibraryExit runs in the exit chain; an exit procedure installed before the
// library starts runs after it and reports what it left.
void ReportExitState() {
    // Written to stderr, because that is the output EXPECT_EXIT matches.
    std::fprintf(stderr, "[mode %u font %u buffer %u]\n", machine::CurrentVideoState().biosMode,
                 SystemFont.dataSelector, GraphicDataBuffer.selector);
}

void StartInGraphicsModeAndEnd(bool runError) {
    testing::BootMachine(LibraryConfig());
    machine::SetExitProcedure(ReportExitState);
    StartOrbex();
    // 0x111 is 273, the mode the report must still show after a normal end. If it cannot be set,
    // the function returns without ending the process, and the death test fails.
    ASSERT_TRUE(SetVbeMode(0x111, false));
    // The run-time error ends the process with code 204, so Halt is reached just in the normal
    // case.
    if (runError) machine::RunError(204);
    machine::Halt(0);
}

TEST(LibraryExitTest, FreesTheCoreBlocksAndLeavesTheModeAfterANormalEnd) {
    // This style runs the test again in a fresh child process, so the library starts there without
    // state from the tests before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(StartInGraphicsModeAndEnd(false), ::testing::ExitedWithCode(0),
                "\\[mode 273 font 0 buffer 0\\]");
}

TEST(LibraryExitTest, SetsTextModeAfterARunTimeError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Mode 3 has replaced 273 here, while the font and buffer selectors are 0 after both kinds of
    // end.
    EXPECT_EXIT(StartInGraphicsModeAndEnd(true), ::testing::ExitedWithCode(204),
                "\\[mode 3 font 0 buffer 0\\]");
}

}  // namespace
}  // namespace orbex
