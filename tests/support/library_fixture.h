// A booted virtual PC with the library started, for tests.
//
// LibraryTest boots the machine of MachineTest (headless, virtual clock,
// captured console) and runs the whole start sequence, StartOrbex().  The
// console input holds one empty line, so the start-up's wait for Enter on a
// machine without a working video driver returns at once.  A test that needs
// another card or processor overrides Configure(), or calls StartLibrary()
// with its own config (a second start in one process works too).
//
//   class NoCardTest : public orbex::testing::LibraryTest {
//       orbex::machine::Config Configure() override {
//           return orbex::testing::LibraryConfig("none", "host");
//       }
//   };
#pragma once

#include <string>

#include "core/startup.h"
#include "support/machine_fixture.h"

namespace orbex::testing {

// DefaultConfig() with the given card and processor profiles and one line
// of console input.
inline machine::Config LibraryConfig(std::string card = "vbe2", std::string cpu = "host") {
    machine::Config config = DefaultConfig();
    config.card = std::move(card);
    config.cpu = std::move(cpu);
    config.stdinText = "\n";
    return config;
}

// Boots (or re-boots) the machine and starts the library on it.
inline void StartLibrary(const machine::Config& config) {
    BootMachine(config);
    StartOrbex();
}

class LibraryTest : public MachineTest {
protected:
    machine::Config Configure() override { return LibraryConfig(); }
    void SetUp() override {
        MachineTest::SetUp();
        StartOrbex();
    }
};

}  // namespace orbex::testing

#include <cstdio>

namespace orbex::testing {

// The console text with its line ends spelled out: "<CRLF>", "<LF>", "<CR>".
inline std::string SpellLineEnds(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "\r\n") {
            out += "<CRLF>";
            ++i;
        } else if (text[i] == '\n') {
            out += "<LF>";
        } else if (text[i] == '\r') {
            out += "<CR>";
        } else {
            out += text[i];
        }
    }
    return out;
}

// For death tests of the fatal exit: clears the captured console and adds an
// exit procedure (run first, as the newest) that prints the console written
// since then to standard error as "[console]...[end]" with spelled line
// ends, so EXPECT_EXIT can match it.
inline machine::ExitProcedure& ConsoleDumpPrevious() {
    static machine::ExitProcedure previous = nullptr;
    return previous;
}
inline void DumpConsoleAtExit() {
    machine::ConsoleCapture().clear();
    ConsoleDumpPrevious() = machine::GetExitProcedure();
    machine::SetExitProcedure([] {
        std::string text = "[console]" + SpellLineEnds(machine::ConsoleCapture()) + "[end]\n";
        std::fputs(text.c_str(), stderr);
        machine::SetExitProcedure(ConsoleDumpPrevious());
    });
}

}  // namespace orbex::testing
