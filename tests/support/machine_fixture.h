// A booted virtual PC for tests.
//
// MachineTest boots a headless machine with the virtual clock (so every run
// is the same and no wait can hang), console output captured instead of
// printed, and the card and processor of DefaultConfig().  A test that needs
// another machine calls BootMachine() with its own config; the fixture shuts
// the machine down after each test.
//
//   TEST_F(MachineTest, Banner) {
//       orbex::machine::ConsoleWrite("hi\r\n");
//       EXPECT_EQ(TakeConsole(), "hi\r\n");
//   }
//
//   class MmxTest : public MachineTest {
//       orbex::machine::Config Configure() override {
//           auto c = DefaultConfig(); c.cpu = "mmx"; return c;
//       }
//   };
//
// Machine faults (an access outside a block) end the process with exit code
// 216; wrap the code in ExpectFault() to see them as a test result instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "machine/machine.h"

namespace orbex::testing {

// Thrown by the fault handler that CatchFaults installs.
struct MachineFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// While alive, machine faults throw MachineFault instead of ending the test.
class CatchFaults {
public:
    CatchFaults();
    ~CatchFaults();
    CatchFaults(const CatchFaults&) = delete;
    CatchFaults& operator=(const CatchFaults&) = delete;

private:
    machine::FaultHandler previous_;
};

// True when `body` faults; the fault's message goes to `message` if given.
bool Faults(const std::function<void()>& body, std::string* message = nullptr);
#define EXPECT_MACHINE_FAULT(...) EXPECT_TRUE(::orbex::testing::Faults([&] { __VA_ARGS__; }))
#define EXPECT_NO_MACHINE_FAULT(...) \
    EXPECT_FALSE(::orbex::testing::Faults([&] { __VA_ARGS__; }))

// Headless, virtual clock, captured console, card vbe2, host processor.
machine::Config DefaultConfig();

// Boots (or re-boots) the machine with `config`.
void BootMachine(const machine::Config& config);

// The console output captured since boot or the last TakeConsole().
std::string TakeConsole();

// A fresh directory below /tmp ("/tmp/<prefix>-XXXXXX"), removed with
// everything in it when the object goes.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const std::string& prefix);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// While alive, files of this process may grow to `bytes` at most (the
// soft RLIMIT_FSIZE, as `ulimit -f` sets it).  SIGXFSZ keeps its action, so
// code that writes past the limit without ignoring that signal ends the
// test; the action is put back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t previous_;
    void (*previousSignal_)(int);
};

// The whole contents of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

class MachineTest : public ::testing::Test {
protected:
    // The machine each test starts with; override to change it.
    virtual machine::Config Configure() { return DefaultConfig(); }
    void SetUp() override { BootMachine(Configure()); }
    void TearDown() override { machine::Shutdown(); }
};

}  // namespace orbex::testing
