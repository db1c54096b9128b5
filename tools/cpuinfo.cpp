// cpuinfo: starts the library on the machine that the ORBEX_* variables
// describe and prints what the timing unit found out about the processor,
// one "name: value" line per field of CpuInfo.
//
//   ORBEX_CPU=k6-2 ORBEX_CLOCK=virtual cpuinfo
#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "timing/cpu_info.h"
#include "tools/report_start.h"

namespace {

using namespace orbex;

std::string SerialText(const CpuInfoRecord& info) {
    std::string text = "0x";
    char digits[3];
    for (int i = int(info.serial.size()) - 1; i >= 0; --i) {
        std::snprintf(digits, sizeof(digits), "%02X", info.serial[size_t(i)]);
        text += digits;
    }
    return text;
}

void PrintCpuInfo(const CpuInfoRecord& info) {
    const std::string_view vendor = info.vendorText.View();
    std::printf("vendorText: %.*s\n", int(vendor.size()), vendor.data());
    std::printf("family: %u\n", info.family);
    std::printf("model: %u\n", info.model);
    std::printf("stepping: %u\n", info.stepping);
    std::printf("vendor: %u\n", info.vendor);
    std::printf("features: 0x%02X\n", info.features);
    std::printf("clockMHz: %u\n", info.clockMHz);
    std::printf("ratedMHz: %u\n", info.ratedMHz);
    std::printf("serial: %s\n", SerialText(info).c_str());
}

}  // namespace

int main() {
    tools::StartForReport();
    std::printf("\n");
    PrintCpuInfo(CpuInfo);
    std::fflush(stdout);
    machine::Halt(0);
}
