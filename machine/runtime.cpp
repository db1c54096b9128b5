// Runtime services: the console, exit procedures, Halt and run-time errors,
// and the random generator.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "machine/internal.h"
#include "machine/machine.h"

namespace orbex::machine {
namespace {

struct Runtime {
    std::string capture;
    bool captureConsole = false;
    bool useStdinText = false;
    std::string stdinText;
    size_t stdinPosition = 0;
    ExitProcedure exitProcedure = nullptr;
    int exitCode = 0;
    bool runErrorRaised = false;
    uint32_t randomSeed = 0;
};

Runtime g_runtime;

bool NextLine(std::string_view text, size_t& position, std::string& line) {
    if (position >= text.size()) return false;
    size_t end = text.find('\n', position);
    if (end == std::string_view::npos) end = text.size();
    line.assign(text.substr(position, end - position));
    position = end + 1;
    return true;
}

}  // namespace

namespace detail {
void RuntimeBoot(const Config& config) {
    g_runtime = {};
    g_runtime.captureConsole = config.captureConsole;
    g_runtime.useStdinText = !config.stdinText.empty();
    g_runtime.stdinText = config.stdinText;
}
}  // namespace detail

// --- Console -------------------------------------------------------------------

void ConsoleWrite(std::string_view text) {
    if (g_runtime.captureConsole) {
        g_runtime.capture.append(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    if (IsBooted()) detail::TextScreenWrite(text);
}

// Standard input stands in for the keyboard only when it was redirected (a
// pipe, a file, /dev/null): a terminal's keys are not the machine's.
bool StandardInputRedirected() {
    struct stat st;
    return fstat(STDIN_FILENO, &st) == 0 && !isatty(STDIN_FILENO);
}

// The console reads the machine's keyboard, as DOS does: Enter in the window
// or from the key script answers it.  Without a window and with the script
// used up, a redirected standard input gives the lines.
bool ConsoleReadLine(std::string& line) {
    bool got;
    if (g_runtime.useStdinText) {
        got = NextLine(g_runtime.stdinText, g_runtime.stdinPosition, line);
    } else if (KeysCanArrive() || !StandardInputRedirected()) {
        line = detail::ReadKeyboardLine();
        return true;
    } else {
        got = bool(std::getline(std::cin, line));
    }
    if (!got) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

std::string& ConsoleCapture() { return g_runtime.capture; }

// --- Exit procedures and Halt ------------------------------------------------------

ExitProcedure GetExitProcedure() { return g_runtime.exitProcedure; }
void SetExitProcedure(ExitProcedure procedure) { g_runtime.exitProcedure = procedure; }

void Halt(int exitCode) {
    g_runtime.exitCode = exitCode;
    // Each procedure may install another (its predecessor); the chain ends
    // when the variable stays empty.  A Halt inside a procedure runs the rest
    // of the chain itself, as the runtime's would.
    while (ExitProcedure procedure = g_runtime.exitProcedure) {
        g_runtime.exitProcedure = nullptr;
        procedure();
    }
    if (g_runtime.runErrorRaised) {
        ConsoleWrite("Runtime error " + std::to_string(g_runtime.exitCode) + " at 0000:0000.\r\n");
    }
    Shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(g_runtime.exitCode);
}

void RunError(int errorNumber) {
    g_runtime.runErrorRaised = true;
    Halt(errorNumber);
}

bool RunErrorRaised() { return g_runtime.runErrorRaised; }
int ExitCode() { return g_runtime.exitCode; }

// --- Random generator ----------------------------------------------------------------

uint32_t& RandomSeed() { return g_runtime.randomSeed; }

void Randomize() {
    // The time of day in hundredths of a second, as DOS reports it; under the
    // virtual clock the day starts at boot, so runs repeat.
    uint64_t hundredths;
    if (CurrentConfig().clock == "virtual") {
        hundredths = detail::NowMicroseconds() / 10000;
    } else {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        hundredths = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() /
                              10 % 8640000);
    }
    g_runtime.randomSeed = uint32_t(hundredths);
}

uint32_t Random(uint32_t range) {
    g_runtime.randomSeed = g_runtime.randomSeed * 134775813u + 1u;
    return uint32_t((uint64_t(g_runtime.randomSeed) * range) >> 32);
}

}  // namespace orbex::machine
