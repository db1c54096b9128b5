/*
 * Pins down how an error code becomes text and what the default report does with it. The lookup
 * tests feed plain table indices and then codes with importance bits added, and need no started
 * library. The report tests use the LibraryTest fixture, since start-up installs the hook they
 * look at and the report writes to the machine's console.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "support/library_fixture.h"

namespace orbex {
namespace {

using testing::DumpConsoleAtExit;
using testing::LibraryTest;

TEST(ErrorMessageTest, EveryIndexHasItsText) {
    const char* expected[] = {
        "No error occured", "File not found", "Format not supported", "File error",
        "Unexpected end of file", "Out of memory", "Disk full",
        "Color resolution not supported", "Generic error", "File doesn't contain data",
        "Image has got wrong size", "Image too large", "Object not opened",
        "Object is memory locked", "Memory allocation error",
        "Function not supported by device", "File write error", "Device error",
        "Device not found", "Palette expected", "Internal data buffer too small for process",
        "Command exceeds maximum range"};
    for (uint16_t index = 0; index < 22; ++index) {
        EXPECT_EQ(ErrorMessage(index), expected[index]) << index;
        // The importance bits do not change the message.
        EXPECT_EQ(ErrorMessage(0x2000 | index), expected[index]) << index;
    }
}

TEST(ErrorMessageTest, IndicesPastTheTableGiveGenericError) {
    // The table ends at index 21, so 22 is the first one past it; 0x1016 is the same index (0x16 =
    // 22) with importance 1 on top.
    for (ErrorCode code : {ErrorCode{22}, ErrorCode{0x1016}, ErrorCode{0xFF}, ErrorCode{0xF0FF}}) {
        EXPECT_EQ(ErrorMessage(code), "Generic error") << code;
    }
}

// The importance is the top four bits: 0 and 1 have texts of their own, and the tested values 2, 3
// and 15 share Fatal.
TEST(ErrorMessageTest, ImportanceTexts) {
    struct Case {
        ErrorCode code;
        const char* text;
    } cases[] = {{0x000A, "No reason to stop program"}, {0x1003, "Middle"},
                 {0x2005, "Fatal"}, {0x3001, "Fatal"}, {0xF000, "Fatal"}};
    for (const Case& c : cases) EXPECT_EQ(ImportanceText(c.code), c.text) << c.code;
}

TEST(ErrorMessageTest, CodesNameTheirMessages) {
    EXPECT_EQ(ErrorMessage(kErrorColorResolution), "Color resolution not supported");
    EXPECT_EQ(ErrorMessage(kErrorFile), "File error");
    EXPECT_EQ(ErrorMessage(kErrorOutOfMemory), "Out of memory");
    EXPECT_EQ(ErrorMessage(kErrorLocked), "Object is memory locked");
}

using ErrorReportTest = LibraryTest;

TEST_F(ErrorReportTest, StartupInstallsTheDefaultReportAndHooksCanReplaceIt) {
    EXPECT_EQ(ErrorReportHook, &DefaultErrorReport);
    static ErrorCode seen = 0;
    SetErrorReportHook([](ErrorCode code) { seen = code; });
    ErrorReportHook(0x1004);
    EXPECT_EQ(seen, 0x1004);
}

TEST_F(ErrorReportTest, ZeroWritesNothing) {
    // Empties the console first, so that start-up output cannot be taken for a write by the
    // report.
    testing::TakeConsole();
    DefaultErrorReport(0);
    EXPECT_EQ(testing::TakeConsole(), "");
}

TEST_F(ErrorReportTest, NonzeroCodeEndsTheProgramWithTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The report does not return, so the console dump has to be registered before it. 0x1003
    // splits into importance 1, Middle, and index 3, File error; the exit code is 0 all the same.
    EXPECT_EXIT(
        {
            DumpConsoleAtExit();
            DefaultErrorReport(0x1003);
        },
        ::testing::ExitedWithCode(0),
        "\\[console\\]Orbex -- application error<CRLF>"
        "Importance: <LF><CR>Middle<LF><CR>File error<CRLF>"
        "Quitting\\.\\.\\.<CRLF>\\[end\\]");
}

}  // namespace
}  // namespace orbex
