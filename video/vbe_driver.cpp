#include <algorithm>
#include <cstring>
#include <string>

#include "core/graphics_core.h"
#include "device/device.h"
#include "memory/memory.h"
#include "video/vbe.h"

namespace orbex {

VbeState Vbe;
Driver VbeDriver;

namespace {

constexpr uint32_t kVideoMemoryUnit = 65536;  // VbeInfoBlock::totalMemory counts these

Driver InitialVbeDriver() {
    Driver driver;
    driver.name = "VBE 1.2+ Driver";
    driver.version = 0x0036;
    driver.date = 0x0822;
    driver.versionText = "0.36.0822";
    driver.creditLine1 = "Orbex video driver for VESA BIOS Extensions";
    driver.creditLine2 = "Banked and linear frame buffer modes";
    driver.standardName = "VESA";
    driver.capabilities = 0x0D;
    driver.priority = 1;
    driver.Detect = VbeDetect;
    driver.BuildModeTable = VbeBuildModeTable;
    driver.SetMode = VbeSetMode;
    driver.CloseMode = VbeCloseMode;
    driver.SetBank = VbeSetBank;
    driver.NextBank = VbeNextBank;
    driver.PrevBank = VbePrevBank;
    driver.SetDisplayStart = VbeSetDisplayStart;
    driver.SetLineLength = VbeSetLineLength;
    return driver;
}

bool Succeeded(const machine::RealModeRegisters& regs) {
    return (regs.eax & 0xFFFF) == machine::kVbeOk;
}

// One real-mode call with a block in conventional memory: the caller's
// bytes go in, the BIOS's come back.
template <typename Block>
bool CallWithBlock(uint32_t function, uint32_t ecx, Block& block, uint16_t* segment) {
    machine::DosBlock dos = machine::AllocDosMemory(sizeof(Block));
    if (dos.selector == 0) return false;
    std::memcpy(HostPointer({0, dos.selector}, sizeof(Block)), &block, sizeof(Block));
    machine::RealModeRegisters regs{};
    regs.eax = function;
    regs.ecx = ecx;
    regs.es = dos.segment;
    regs.edi = 0;
    bool called = machine::SimulateRealModeInterrupt(0x10, regs);
    std::memcpy(&block, HostPointer({0, dos.selector}, sizeof(Block)), sizeof(Block));
    machine::FreeDosMemory(dos.selector);
    if (segment != nullptr) *segment = dos.segment;
    return called && Succeeded(regs);
}

uint32_t VideoMemoryBytes() { return uint32_t{Vbe.info.totalMemory} * kVideoMemoryUnit; }

std::string VersionText(uint16_t version) {
    return IntToText(version >> 8) + "." + IntToText(version & 0xFF);
}

// Positions window A (and B, once a mode needed it) at the current bank.
void PositionWindows() {
    const auto position = static_cast<uint16_t>(currentBank << Vbe.granularityShift);
    VideoBios(0x4F05, 0, 0, position);
    if (Vbe.setWindowB) VideoBios(0x4F05, 1, 0, position);
}

}  // namespace

bool GetVbeInfo(VbeInfoBlock& block, uint16_t* segment) {
    return CallWithBlock(0x4F00, 0, block, segment);
}

bool GetModeInfo(uint16_t mode, ModeInfoBlock& block) {
    block = ModeInfoBlock{};
    return CallWithBlock(0x4F01, mode, block, nullptr);
}

bool SetVbeMode(uint16_t mode, bool linear) {
    const uint32_t bx = linear ? (mode | kVbeLinearModeBit) : mode;
    return Succeeded(VideoBios(0x4F02, bx));
}

void ResetVbeDriver() {
    VbeDriver = InitialVbeDriver();
    Vbe = VbeState{};
    currentBank = kUnknownBank;
}

uint16_t VbeDetect() {
    VbeInfoBlock& info = Vbe.info;
    info = VbeInfoBlock{};
    std::memcpy(info.signature, "VBE2", 4);
    if (!GetVbeInfo(info, &Vbe.infoSegment)) return 0;
    if (std::memcmp(info.signature, "VESA", 4) != 0 || info.version < kVbeVersion12) return 0;
    VbeDriver.standardVersionText = VersionText(info.version);
    VbeDriver.standardVersion = info.version;
    VbeDriver.videoMemory = VideoMemoryBytes();
    if (info.version >= kVbeVersion20) {
        VbeDriver.capabilities |= kDriverCan24Bit;
        VbeDriver.SetDisplayStartAtRetrace = VbeSetDisplayStartAtRetrace;  // a 2.0 function
    }
    return 1;
}

// Bank entries.  A bank number becomes a window position in granularity
// units through the shift that SetMode worked out.
void VbeSetBank(uint16_t bank) {
    if (bank == currentBank) return;
    currentBank = bank;
    PositionWindows();
}

void VbeNextBank() {
    ++currentBank;
    PositionWindows();
}

void VbePrevBank() {
    --currentBank;
    PositionWindows();
}

void VbeSetDisplayStart(uint16_t x, uint16_t y) { VideoBios(0x4F07, 0, x, y); }

// 4F07h BL=80h: the BIOS waits for the retrace that shows the start.
void VbeSetDisplayStartAtRetrace(uint16_t x, uint16_t y) { VideoBios(0x4F07, 0x80, x, y); }

// Linear devices set the length in bytes (BL = 2), which VBE 2.0 offers;
// banked ones in pixels (BL = 0).  The result is a length in pixels for the
// first, in bytes per line for the second, 0 on failure.
uint16_t VbeSetLineLength(uint16_t pixels) {
    const Device* device = Vbe.currentDevice;
    if (device != nullptr && IsLinear(*device) && device->bytesPerPixel != 0) {
        const uint32_t bytes = uint32_t{pixels} * device->bytesPerPixel;
        auto regs = VideoBios(0x4F06, 2, bytes & 0xFFFF);
        if (!Succeeded(regs)) return 0;
        return static_cast<uint16_t>((regs.ebx & 0xFFFF) / device->bytesPerPixel);
    }
    auto regs = VideoBios(0x4F06, 0, pixels);
    return Succeeded(regs) ? static_cast<uint16_t>(regs.ebx) : 0;
}

}  // namespace orbex
