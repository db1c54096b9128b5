/*
 * Supports tests with a preset machine configuration, faults turned into exceptions, and scratch
 * files and limits. The guard objects save process-wide state when built and put it back when
 * destroyed, so nested ones must end in reverse order. Console text stays in the machine's capture
 * buffer until a test takes it.
 */
#include "support/machine_fixture.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <filesystem>
#include <system_error>

namespace orbex::testing {
namespace {

[[noreturn]] void ThrowFault(const char* message) { throw MachineFault(message); }

}  // namespace

CatchFaults::CatchFaults() : previous_(machine::SetFaultHandler(ThrowFault)) {}
CatchFaults::~CatchFaults() { machine::SetFaultHandler(previous_); }

bool Faults(const std::function<void()>& body, std::string* message) {
    CatchFaults guard;
    // Only MachineFault is caught; another exception leaves through the guard, which still
    // restores the handler.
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

TemporaryDirectory::TemporaryDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp replaces the six X's in place, so pattern is the real path only on success; after a
    // failure path_ stays empty and the destructor removes nothing.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot create " << pattern;
        return;
    }
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code overload reports failure without throwing, which would terminate the process
    // from a destructor.
    std::filesystem::remove_all(path_, error);
    EXPECT_FALSE(error) << "cannot remove " << path_ << ": " << error.message();
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    previous_ = limit.rlim_cur;
    struct sigaction action {};
    // A null new action only reads the current one.
    sigaction(SIGXFSZ, nullptr, &action);
    previousSignal_ = action.sa_handler;
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    // Rereads the hard limit so that only the soft one changes.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(previous_);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousSignal_);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void BootMachine(const machine::Config& config) { machine::Boot(config); }

std::string TakeConsole() {
    std::string text;
    text.swap(machine::ConsoleCapture());
    return text;
}

}  // namespace orbex::testing
