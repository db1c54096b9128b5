/*
 * Tests the fatal text output, the saving and restoring of the text screen, the shared graphic
 * data buffer and some small helpers. A fatal message ends the program once it is flushed, so
 * those cases run as death tests: the child process registers a console dump or an exit procedure,
 * triggers the end, and the parent matches what reached stderr. The start-up failures boot their
 * own machine with too little memory, while the text screen cases work on a library the fixture
 * has started.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/graphics_core.h"
#include "support/library_fixture.h"
#include "video/vbe.h"

namespace orbex {
namespace {

using testing::DumpConsoleAtExit;
using GraphicsCoreTest = testing::LibraryTest;

// ---------------------------------------------------------------------------
// Fatal exit
// ---------------------------------------------------------------------------
void WriteInGraphicsMode(void (*write)()) {
    SetVbeMode(0x111, false);
    // Registered before write is called, because write does not come back once its text is
    // flushed.
    DumpConsoleAtExit();
    write();
}

TEST_F(GraphicsCoreTest, OneStatementIsOneMessageBetweenTheFixedLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WriteInGraphicsMode([] { FatalWriteLine("abc"); }), ::testing::ExitedWithCode(0),
                "\\[console\\]Orbex -- application error<CRLF>abc<CRLF>Quitting\\.\\.\\.<CRLF>"
                "\\[end\\]");
}

TEST_F(GraphicsCoreTest, PiecesOfOneStatementAndNoLineEndAdded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No CRLF stands between missing and Quitting: the statement form adds none, whereas
    // FatalWriteLine in the test above ends its text with one.
    EXPECT_EXIT(WriteInGraphicsMode([] { FatalStatement() << "Image " << -12 << " missing"; }),
                ::testing::ExitedWithCode(0),
                "application error<CRLF>Image -12 missingQuitting\\.\\.\\.<CRLF>\\[end\\]");
}

TEST_F(GraphicsCoreTest, AFullBufferFlushesAfter128Characters) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 127 x and the y make 128 characters and fill the buffer; that flush ends the program, so z
    // and what follows never reach the console.
    EXPECT_EXIT(WriteInGraphicsMode([] { FatalWrite(std::string(127, 'x') + "yz-never-shown"); }),
                ::testing::ExitedWithCode(0),
                "application error<CRLF>x{127}yQuitting\\.\\.\\.<CRLF>\\[end\\]");
}

TEST_F(GraphicsCoreTest, TheFlushSetsTextMode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Has no captures, so + can turn it into the plain function pointer handed to
    // SetExitProcedure. It prints the mode found at exit: 3, although 0x111 was set.
    static auto report = [] {
        std::fprintf(stderr, "[mode %u]\n", machine::CurrentVideoState().biosMode);
    };
    EXPECT_EXIT(
        {
            SetVbeMode(0x111, false);
            machine::SetExitProcedure(+report);  // replaces the chain: only the mode matters here
            FatalWrite("x");
        },
        ::testing::ExitedWithCode(0), "\\[mode 3\\]");
}

TEST_F(GraphicsCoreTest, TheFatalDeviceOpensForOutputOnly) {
    // A refused open returns 5 and leaves the device Closed, the state the ignored write below
    // depends on.
    EXPECT_EQ(OpenFatalTextDevice(TextFileMode::Input), 5);
    EXPECT_EQ(FatalTextDevice.mode, TextFileMode::Closed);
    FatalWrite("ignored while closed");  // a closed device takes nothing and returns
    EXPECT_EQ(OpenFatalTextDevice(TextFileMode::Output), 0);
    EXPECT_EQ(FatalTextDevice.bufferSize, 128);
    EXPECT_TRUE(FatalTextDevice.name.empty());
}

TEST(GraphicsCoreStartupTest, NoGraphicDataBufferEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    machine::Config config = testing::LibraryConfig();
    // 64 KiB cannot hold the 128 KiB buffer, so StartOrbex ends the program inside the child. The
    // machine is booted there too, since the fixture's normal start would need the memory.
    config.memoryBytes = 64 * 1024;
    EXPECT_EXIT(
        {
            testing::BootMachine(config);
            DumpConsoleAtExit();
            StartOrbex();
        },
        ::testing::ExitedWithCode(0),
        "\\[console\\]<CRLF>Error while allocating graphic data buffer<CRLF>Quitting\\.\\.\\.<CRLF>"
        "\\[end\\]");
}

TEST(GraphicsCoreStartupTest, NoRoomForTheSystemFontEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    machine::Config config = testing::LibraryConfig();
    // The 4096 bytes beyond the buffer's size let the buffer succeed and the font load fail, which
    // tells this message apart from the one above.
    config.memoryBytes = kGraphicDataBufferSize + 4096;  // the buffer, but not the glyphs
    EXPECT_EXIT(
        {
            testing::BootMachine(config);
            DumpConsoleAtExit();
            StartOrbex();
        },
        ::testing::ExitedWithCode(0),
        "\\[console\\]<CRLF>Error while loading system font: Out of memory<CRLF>"
        "Quitting\\.\\.\\.<CRLF>\\[end\\]");
}

// ---------------------------------------------------------------------------
// Text screen
// ---------------------------------------------------------------------------
uint8_t* TextScreen() { return HostPointer({0, machine::TextScreenSelector()}, 4000); }

TEST_F(GraphicsCoreTest, SaveAndRestoreBringBackPageModeAndCursor) {
    VideoBios(0x0200, 0, 0, 7u << 8 | 12);  // row 7, column 12
    // Two screen cells of character and attribute: H and i, both with attribute 7.
    std::memcpy(TextScreen(), "H\x07i\x07", 4);
    SaveTextScreen();
    EXPECT_TRUE(SavedTextScreen.saved);
    EXPECT_EQ(SavedTextScreen.pageSize, 4000);
    ASSERT_TRUE(SetVbeMode(0x111, false));
    // Wipes the two cells, so the final comparison can hold only if the restore wrote them back.
    std::memset(TextScreen(), 0, 4);
    RestoreTextScreen();
    EXPECT_FALSE(SavedTextScreen.saved);
    EXPECT_EQ(SavedTextScreen.contents, 0);
    machine::VideoState state = machine::CurrentVideoState();
    EXPECT_EQ(state.biosMode, 3);
    EXPECT_EQ(state.cursorRow, 7);
    EXPECT_EQ(state.cursorColumn, 12);
    EXPECT_EQ(std::memcmp(TextScreen(), "H\x07i\x07", 4), 0);
}

TEST_F(GraphicsCoreTest, EightLineCharactersComeBack) {
    VideoBios(0x1112);  // 8 x 8 font: 50 lines
    // Makes sure the 8-line font is really active; otherwise the checks below would say nothing
    // about restoring it.
    ASSERT_EQ(machine::CurrentVideoState().charHeight, 8);
    SaveTextScreen();
    EXPECT_EQ(SavedTextScreen.charHeight, 8);
    SetVbeMode(0x111, false);
    RestoreTextScreen();
    EXPECT_EQ(machine::CurrentVideoState().charHeight, 8);
}

TEST_F(GraphicsCoreTest, OnlyTheFirstSaveCountsAndEmptyRestoresDoNothing) {
    ASSERT_TRUE(SetVbeMode(0x111, false));
    RestoreTextScreen();  // nothing saved: no mode change
    DiscardTextScreen();
    EXPECT_EQ(machine::CurrentVideoState().biosMode, 0x111);
    // Back to text mode, so that there is a text page to save.
    SetBiosVideoMode(kTextMode);
    TextScreen()[0] = 'A';
    SaveTextScreen();
    TextScreen()[0] = 'B';
    // Moves the cursor to column 3 between the two saves. After the restore the column is 0 and
    // the cell holds A, so both come from the first save.
    VideoBios(0x0200, 0, 0, 3);
    SaveTextScreen();  // keeps the first state
    RestoreTextScreen();
    EXPECT_EQ(TextScreen()[0], 'A');
    EXPECT_EQ(machine::CurrentVideoState().cursorColumn, 0);

    // Equal free memory before and after shows that discarding gives back what the save allocated.
    const uint32_t freeBefore = machine::TotalFreeMemory();
    SaveTextScreen();
    DiscardTextScreen();
    EXPECT_FALSE(SavedTextScreen.saved);
    EXPECT_EQ(machine::TotalFreeMemory(), freeBefore);
}

// ---------------------------------------------------------------------------
// Shared blocks and helpers
// ---------------------------------------------------------------------------
TEST_F(GraphicsCoreTest, GraphicDataBufferCovers128KiB) {
    EXPECT_EQ(GraphicDataBuffer.offset, 0u);
    EXPECT_NO_MACHINE_FAULT(HostPointer(GraphicDataBuffer, kGraphicDataBufferSize));
    // Offset kGraphicDataBufferSize is the first byte outside, so the selector's limit ends
    // exactly with the buffer.
    EXPECT_MACHINE_FAULT(HostPointer({kGraphicDataBufferSize, GraphicDataBuffer.selector}, 1));
}

TEST(GraphicsCoreHelpersTest, SwapsBitsAndText) {
    uint32_t value;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Goes through memory in both directions, so the check is on byte positions and holds for
    // either byte order of the host: 1 2 3 4 becomes 4 3 2 1.
    std::memcpy(&value, bytes, 4);
    ByteSwap32(value);
    uint8_t swapped[4];
    std::memcpy(swapped, &value, 4);
    EXPECT_EQ(swapped[0], 4);
    EXPECT_EQ(swapped[3], 1);
    uint32_t a = 1, b = 2;
    SwapLong(a, b);
    EXPECT_EQ(a, 2u);
    uint16_t c = 3, d = 4;
    SwapWord(c, d);
    EXPECT_EQ(d, 3);
    EXPECT_EQ(IntToText(0), "0");
    // Written as a difference because 2147483648 does not fit an int. This value has no positive
    // counterpart, so a conversion that simply negates its input would overflow here.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    EXPECT_TRUE(TestBit(0x80000000u, 31));
    EXPECT_FALSE(TestBit(0x7FFFFFFFu, 31));
}

}  // namespace
}  // namespace orbex
