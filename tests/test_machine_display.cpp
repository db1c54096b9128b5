// The display registry: which registered kind the machine opens for each
// ORBEX_DISPLAY value, and what it tells the display it opened.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::machine {
namespace {

using testing::DefaultConfig;

// What the fake displays saw, in order: "open NAME", "asked NAME",
// "leave NAME", "shutdown NAME".
std::vector<std::string> events;
// The "window" kind's reachable callback reads this flag, and Open reads windowOpens through its
// pointer argument, both at the time of the call. A test can therefore change them between boots
// without registering again.
bool windowReachable = true;
bool windowOpens = true;

class FakeDisplay final : public Display {
public:
    explicit FakeDisplay(std::string name) : name_(std::move(name)) {}
    void LeavingGraphics() override { events.push_back("leave " + name_); }
    void Shutdown() override { events.push_back("shutdown " + name_); }
    // Abandon writes to standard error instead of the events list, because the fault test runs it
    // in a child process whose memory the parent cannot see.
    void Abandon() override { std::fprintf(stderr, "abandoned %s\n", name_.c_str()); }

private:
    std::string name_;
};

// The name and the flag are template arguments, so each kind gets a plain function of its own with
// nothing captured. The event is recorded before the flag is checked, so a refused open still
// shows in the list.
template <const char* Name, bool* Opens>
std::unique_ptr<Display> Open(const DisplayOptions& options) {
    events.push_back(std::string(options.asked ? "asked " : "open ") + Name);
    if (Opens && !*Opens) return nullptr;
    return std::make_unique<FakeDisplay>(Name);
}

// These are namespace-scope arrays because a string literal cannot be a template argument.
constexpr char kWindow[] = "window", kPlain[] = "plain", kHeadless[] = "headless";
bool alwaysOpens = true;

// The fallback is registered first and "window" last, yet the expected lists open them in the
// opposite order. Priority and the fallback mark must decide, not the order of registration.
void RegisterFakes() {
    RegisterDisplay({.name = kHeadless, .open = Open<kHeadless, &alwaysOpens>, .fallback = true});
    RegisterDisplay({.name = kPlain, .open = Open<kPlain, &alwaysOpens>, .reachable = [] { return true; }});
    RegisterDisplay({.name = kWindow, .open = Open<kWindow, &windowOpens>,
                     .reachable = [] { return windowReachable; }, .priority = 10});
}

TEST(MachineDisplay, TheNamedOrTheAutomaticKindOpensElseTheFallback) {
    RegisterFakes();
    struct Case {
        const char* display;
        bool reachable, opens;
        std::vector<std::string> expected;
    };
    // In the second row "window" is asked by name and refuses, so "headless" opens and "plain" is
    // passed over. In the sixth row "auto" tries "window" with its priority of 10, is refused, and
    // goes on to "plain".
    const Case cases[] = {
        {"window", true, true, {"asked window", "shutdown window"}},
        {"window", true, false, {"asked window", "open headless", "shutdown headless"}},
        {"headless", true, true, {"open headless", "shutdown headless"}},
        {"nothing", true, true, {"open headless", "shutdown headless"}},
        {"auto", true, true, {"open window", "shutdown window"}},  // the higher priority first
        {"auto", true, false, {"open window", "open plain", "shutdown plain"}},
        {"auto", false, true, {"open plain", "shutdown plain"}},
    };
    for (const Case& c : cases) {
        events.clear();
        windowReachable = c.reachable;
        windowOpens = c.opens;
        Config config = DefaultConfig();
        config.display = c.display;
        testing::BootMachine(config);
        // Each expected list ends with a "shutdown" event, so the machine must be shut down before
        // the comparison.
        Shutdown();
        EXPECT_EQ(events, c.expected) << c.display << ", reachable " << c.reachable << ", opens " << c.opens;
    }
}

TEST(MachineDisplay, LeavingGraphicsModeIsToldBeforeTheTextScreenReturns) {
    RegisterFakes();
    events.clear();
    Config config = DefaultConfig();
    config.display = "plain";
    testing::BootMachine(config);
    RealModeRegisters regs{};
    regs.eax = 0x0013;  // 320 x 200 graphics
    SimulateRealModeInterrupt(0x10, regs);
    regs.eax = 0x0003;  // text again
    SimulateRealModeInterrupt(0x10, regs);
    Shutdown();
    // The single "leave plain" belongs to the return to mode 3; entering mode 13h from text must
    // add no event.
    EXPECT_EQ(events, (std::vector<std::string>{"asked plain", "leave plain", "shutdown plain"}));
}

// A fault ends the program at once, but the display may still put the
// terminal back.
TEST(MachineDisplay, AFaultLetsTheDisplayPutBackWhatItMust) {
    RegisterFakes();
    EXPECT_EXIT(
        {
            Config config = DefaultConfig();
            config.display = kPlain;
            Boot(config);
            Fault("test fault");
        },
        ::testing::ExitedWithCode(kFaultExitCode), "Machine fault: test fault\nabandoned plain");
}

TEST(MachineDisplay, WithoutAnyKindTheMachineRunsWithoutADisplay) {
    EXPECT_TRUE(NoDisplayRegistered());
    Config config = DefaultConfig();
    // A kind is asked for by name although none is registered, and the boot must still succeed.
    config.display = "window";
    testing::BootMachine(config);
    EXPECT_TRUE(IsBooted());
    Shutdown();
}

}  // namespace
}  // namespace orbex::machine
