// The machine's settings from the ORBEX_* environment variables.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "machine/display.h"
#include "machine/machine.h"

namespace orbex::machine {
namespace {

// Smallest and largest global heap the machine accepts.
constexpr uint64_t kMinMemory = 64u << 10;
constexpr uint64_t kMaxMemory = 3000ull << 20;

const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void Reject(const char* name, std::string_view value) {
    std::fprintf(stderr, "%s: unknown value \"%.*s\"; using the default\n", name,
                 int(value.size()), value.data());
}

// ORBEX_DISPLAY: auto or a kind the host registered (anything while none
// is, since there is nothing to choose from).
void ReadDisplay(std::string& field) {
    const char* value = Variable("ORBEX_DISPLAY");
    if (!value) return;
    if (std::string_view(value) == "auto" || DisplayRegistered(value) || NoDisplayRegistered())
        field = value;
    else
        Reject("ORBEX_DISPLAY", value);
}

void ReadChoice(const char* name, std::string& field, std::initializer_list<const char*> allowed) {
    const char* value = Variable(name);
    if (!value) return;
    for (const char* a : allowed)
        if (std::string_view(a) == value) {
            field = value;
            return;
        }
    Reject(name, value);
}

// Bytes with an optional K or M suffix; false when it is not such a number.
bool ParseBytes(std::string_view text, uint64_t& bytes) {
    uint64_t scale = 1;
    if (!text.empty()) {
        char last = char(std::toupper(static_cast<unsigned char>(text.back())));
        if (last == 'K') scale = 1u << 10;
        if (last == 'M') scale = 1u << 20;
        if (scale != 1) text.remove_suffix(1);
    }
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = value * 10 + uint64_t(c - '0');
    }
    bytes = value * scale;
    return true;
}

}  // namespace

Config Config::FromEnvironment() {
    Config config;
    ReadDisplay(config.display);
    ReadChoice("ORBEX_CARD", config.card, {"vbe2", "vbe12", "split", "vbe15", "none"});
    if (const char* cpu = Variable("ORBEX_CPU")) {
        if (IsCpuProfile(cpu))
            config.cpu = cpu;
        else
            Reject("ORBEX_CPU", cpu);
    }
    ReadChoice("ORBEX_CLOCK", config.clock, {"host", "virtual"});
    ReadChoice("ORBEX_WIDE", config.wide, {"auto", "off"});
    if (const char* memory = Variable("ORBEX_MEMORY")) {
        uint64_t bytes = 0;
        if (ParseBytes(memory, bytes) && bytes >= kMinMemory && bytes <= kMaxMemory)
            config.memoryBytes = uint32_t(bytes);
        else
            Reject("ORBEX_MEMORY", memory);
    }
    if (const char* keys = Variable("ORBEX_KEYS")) config.keys = keys;
    if (const char* shot = Variable("ORBEX_SCREENSHOT")) config.screenshot = shot;
    if (const char* drive = Variable("ORBEX_DRIVE")) {
        struct stat st;
        if (stat(drive, &st) == 0 && S_ISDIR(st.st_mode))
            config.drive = drive;
        else
            Reject("ORBEX_DRIVE", drive);
    }
    return config;
}

}  // namespace orbex::machine
