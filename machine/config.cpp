// The machine's settings from the ORBEX_* environment variables.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "machine/printable.h"

namespace orbex::machine {
namespace {

// Smallest and largest global heap the machine accepts.
constexpr uint64_t kMinMemory = 64u << 10;
constexpr uint64_t kMaxMemory = 3000ull << 20;
constexpr char kMemoryRange[] = "64K to 3000M";
// Past this many bytes a size is out of range however it goes on.
constexpr uint64_t kSizeCeiling = uint64_t(1) << 50;

// Null for an unset variable and for an empty one alike, so setting a variable to nothing keeps
// the default.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// "a, b and c".
std::string Sentence(const std::vector<std::string_view>& words) {
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

// What the setting holds, why it is not taken, and what is used instead.
void Refuse(const char* name, std::string_view value, const std::string& why, std::string_view instead) {
    std::fprintf(stderr, "%s: \"%s\" %s; using %.*s\n", name, Printable(value).c_str(), why.c_str(),
                 int(instead.size()), instead.data());
}

// A value not among `valid`: names them and the default.
void Reject(const char* name, std::string_view value, const std::vector<std::string_view>& valid,
            std::string_view fallback) {
    std::fprintf(stderr, "%s: unknown value \"%s\"; the values are %s; using the default, %.*s\n", name,
                 Printable(value).c_str(), Sentence(valid).c_str(), int(fallback.size()), fallback.data());
}

void ReadChoice(const char* name, std::string& field, const std::vector<std::string_view>& allowed) {
    const char* value = Variable(name);
    if (!value) return;
    for (std::string_view a : allowed)
        if (a == value) {
            field = value;
            return;
        }
    Reject(name, value, allowed, field);
}

// ORBEX_DISPLAY: auto or a kind the host registered (anything while none
// is, since there is nothing to choose from).
void ReadDisplay(std::string& field) {
    const char* value = Variable("ORBEX_DISPLAY");
    if (!value) return;
    if (NoDisplayRegistered()) {
        field = value;
        return;
    }
    std::vector<std::string_view> kinds{"auto"};
    for (std::string_view kind : detail::DisplayNames()) kinds.push_back(kind);
    ReadChoice("ORBEX_DISPLAY", field, kinds);
}

// Bytes with an optional K, M or G suffix; false when it is not such a
// number.  A size too large for any use comes out as kSizeCeiling.
bool ParseBytes(std::string_view text, uint64_t& bytes) {
    uint64_t scale = 1;
    if (!text.empty()) {
        const char last = char(std::toupper(static_cast<unsigned char>(text.back())));
        scale = last == 'K' ? 1u << 10 : last == 'M' ? 1u << 20 : last == 'G' ? 1u << 30 : 1;
        if (scale != 1) text.remove_suffix(1);
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        value = std::min(value * 10 + uint64_t(c - '0'), kSizeCeiling);
    }
    bytes = std::min(value * scale, kSizeCeiling);
    return true;
}

void ReadMemory(uint32_t& field) {
    const char* memory = Variable("ORBEX_MEMORY");
    if (!memory) return;
    uint64_t bytes = 0;
    const std::string fallback = "the default, " + std::to_string(field >> 20) + "M";
    if (!ParseBytes(memory, bytes))
        Refuse("ORBEX_MEMORY", memory,
               std::string("is not a size: the heap takes bytes, with K, M or G after the number, from ") +
                   kMemoryRange,
               fallback);
    else if (bytes < kMinMemory || bytes > kMaxMemory)
        Refuse("ORBEX_MEMORY", memory, std::string("is out of range: the heap can be ") + kMemoryRange, fallback);
    else
        field = uint32_t(bytes);
}

void ReadDrive(std::string& field) {
    const char* drive = Variable("ORBEX_DRIVE");
    if (!drive) return;
    struct stat st;
    const int error = stat(drive, &st) == 0 ? 0 : errno;
    if (error == 0 && S_ISDIR(st.st_mode)) {
        field = drive;
        return;
    }
    const std::string why = error ? std::string(" (") + std::strerror(error) + ")" : std::string();
    Refuse("ORBEX_DRIVE", drive, "is not a directory" + why, "the current directory");
}

}  // namespace

Config Config::FromEnvironment() {
    Config config;
    ReadDisplay(config.display);
    ReadChoice("ORBEX_CARD", config.card, {"vbe2", "vbe12", "split", "vbe15", "none"});
    ReadChoice("ORBEX_CPU", config.cpu, detail::CpuProfileNames());
    ReadChoice("ORBEX_CLOCK", config.clock, {"host", "virtual"});
    ReadChoice("ORBEX_WIDE", config.wide, {"auto", "off"});
    ReadMemory(config.memoryBytes);
    if (const char* keys = Variable("ORBEX_KEYS")) config.keys = keys;
    if (const char* mouse = Variable("ORBEX_MOUSE")) config.mouse = mouse;
    if (const char* shot = Variable("ORBEX_SCREENSHOT")) config.screenshot = shot;
    ReadDrive(config.drive);
    return config;
}

}  // namespace orbex::machine
