// vbeinfo: starts the library on the machine that the ORBEX_* variables
// describe and prints what the video driver found: its detection results and
// the sorted mode table.
//
//   ORBEX_CARD=vbe12 ORBEX_DISPLAY=headless vbeinfo
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/graphics_core.h"
#include "core/library.h"
#include "machine/machine.h"
#include "tools/report_start.h"
#include "video/driver.h"

namespace {

using namespace orbex;

constexpr int kListDepths[kModeListCount] = {8, 15, 16, 24, 32};

// Lines go to the machine's console, as a DOS program's would: onto the
// text screen as well as standard output.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string line;
    for (const char* c = text; *c; ++c) line += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    machine::ConsoleWrite(line);
}

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
    return text;
}

void PrintDriver(const Driver& driver) {
    Print("Driver            : %.*s %.*s\n", int(driver.name.length), driver.name.text.data(),
                int(driver.versionText.length), driver.versionText.text.data());
    Print("Standard          : %.*s %.*s (%s)\n", int(driver.standardName.length),
                driver.standardName.text.data(), int(driver.standardVersionText.length),
                driver.standardVersionText.text.data(),
                Hex(driver.standardVersion, 4).c_str());
    Print("Video memory      : %u KiB\n", driver.videoMemory / 1024);
    Print("Capabilities      : %s (24-bit modes %s)\n", Hex(driver.capabilities, 2).c_str(),
                (driver.capabilities & kDriverCan24Bit) ? "usable" : "refused");
}

// One line per mode: size, the depths that offer it, the mode numbers.
void PrintModes(const ModeTable& table) {
    std::map<std::pair<uint16_t, uint16_t>, std::vector<std::pair<int, uint32_t>>> sizes;
    for (int list = 0; list < kModeListCount; ++list) {
        const ModeList& modes = table.lists[list];
        for (int i = 0; i < modes.count; ++i) {
            const ModeEntry& entry = modes.entries[i];
            sizes[{entry.height, entry.width}].push_back({kListDepths[list], entry.mode});
        }
    }
    Print("Modes             :\n");
    for (const auto& [size, depths] : sizes) {
        std::string depthText, modeText;
        for (const auto& [depth, mode] : depths) {
            if (!depthText.empty()) depthText += ',';
            if (!modeText.empty()) modeText += ' ';
            depthText += std::to_string(depth);
            modeText += Hex(mode, 3);
        }
        Print("  %4u x %-4u  depths %-14s modes %s\n", size.second, size.first,
                    depthText.c_str(), modeText.c_str());
    }
}

}  // namespace

int main() {
    const machine::Config config = tools::StartForReport();
    Print("\nCard profile      : %s\n", config.card.c_str());
    Print("Working drivers   : %u of %u\n", workingDriverCount, registeredDriverCount);
    if (ActiveDriver == nullptr) {
        Print("No active driver: the mode table is empty.\n");
    } else {
        PrintDriver(*ActiveDriver);
        PrintModes(ActiveModeTable);
    }
    machine::Halt(0);
}
