// Text from outside shown in diagnostics (machine/printable.h).
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "machine/printable.h"
#include "support/machine_fixture.h"

namespace orbex::machine {
namespace {

TEST(MachinePrintable, ControlBytesAreEscapedTextIsKept) {
    using namespace std::string_literals;
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"images\\map08.png", "images\\map08.png"},        // DOS names keep their backslashes
        {"\x1b[2J\x1b]0;title\x07", "\\e[2J\\e]0;title\\x07"},  // clear screen, window title
        {"a\rb\nc\td", "a\\rb\\nc\\td"},
        {"nul\0end"s, "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x96\xbc", "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x96\xbc"},  // UTF-8
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},               // U+009B, the one-character CSI
        {"\x9b" "2J", "\\x9b2J"},                        // a lone byte that is not UTF-8
        {"\xe0\x80\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\xe0\\x80\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},
        {"cut \xe6\x97", "cut \\xe6\\x97"},             // a sequence cut short
    };
    for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// The machine's own lines show a hostile name escaped.
TEST(MachinePrintable, FileNamesAndSettingsAreShownEscaped) {
    testing::BootMachine(testing::DefaultConfig());
    DosFile file;
    FileBindName(file, "\x1b[2Jgone.png");
    ::testing::internal::CaptureStderr();
    FileOpen(file);
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
    EXPECT_NE(report.find("cannot open \"\\e[2Jgone.png\""), std::string::npos) << report;
    Shutdown();

    setenv("ORBEX_CLOCK", "\x1b[31mred", 1);
    ::testing::internal::CaptureStderr();
    Config::FromEnvironment();
    report = ::testing::internal::GetCapturedStderr();
    unsetenv("ORBEX_CLOCK");
    EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
    EXPECT_NE(report.find("\"\\e[31mred\""), std::string::npos) << report;
}

}  // namespace
}  // namespace orbex::machine
