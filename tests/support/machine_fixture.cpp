#include "support/machine_fixture.h"

namespace orbex::testing {
namespace {

[[noreturn]] void ThrowFault(const char* message) { throw MachineFault(message); }

}  // namespace

CatchFaults::CatchFaults() : previous_(machine::SetFaultHandler(ThrowFault)) {}
CatchFaults::~CatchFaults() { machine::SetFaultHandler(previous_); }

bool Faults(const std::function<void()>& body, std::string* message) {
    CatchFaults guard;
    try {
        body();
    } catch (const MachineFault& fault) {
        if (message) *message = fault.what();
        return true;
    }
    return false;
}

machine::Config DefaultConfig() {
    machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.card = "vbe2";
    config.cpu = "host";
    config.captureConsole = true;
    return config;
}

void BootMachine(const machine::Config& config) { machine::Boot(config); }

std::string TakeConsole() {
    std::string text;
    text.swap(machine::ConsoleCapture());
    return text;
}

}  // namespace orbex::testing
