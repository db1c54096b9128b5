#include <cstdint>

#include "core/graphics_core.h"
#include "core/library.h"
#include "core/startup.h"
#include "device/device.h"
#include "device/device_internal.h"
#include "draw/binders.h"
#include "transfer/transfer.h"
#include "video/driver.h"

namespace orbex {
namespace {

bool KnownDepthCode(uint32_t code) {
    switch (code) {
        case 15: case 16: case 24: case 32:
        case kScreenDepth16Or15: case kScreenDepth32Or24: case kScreenDepthBest: case kScreenDepth32Or16:
            return true;
        default:
            return false;
    }
}

// Refusal before the mode is set: the saved text screen goes again.
bool RefuseUnset(Device& device) {
    DiscardTextScreen();
    device = Device{};
    return false;
}

// Refusal after the mode is set: leave it and put the text screen back.
bool RefuseSet(Device& device, const Driver& driver) {
    driver.CloseMode(&device);
    RestoreTextScreen();
    device = Device{};
    return false;
}

void TakeAcceleratedEntries(Device& device, const Driver& driver) {
    if (driver.capabilities3 & 1u) device.AcceleratedA = driver.AcceleratedA;
    if (driver.capabilities2 & 2u) device.AcceleratedB = driver.AcceleratedB;
    if (driver.capabilities & 0x20u) device.AcceleratedC = driver.AcceleratedC;
}

}  // namespace

namespace {
// The screen device last opened and not yet destroyed: there is one screen.
Device* activeScreen = nullptr;
}  // namespace

bool CreateScreenDevice(Device& device, uint32_t width, uint32_t height, uint32_t depthCode,
                        uint32_t flags) {
    if (workingDriverCount == 0 || ActiveDriver == nullptr || depthCode == 8) return false;
    // The mode table holds 16-bit sizes: a larger request must not be cut to
    // one that happens to be listed.
    if (width > 0xFFFF || height > 0xFFFF) return false;
    DestroyDevice(device);
    device = Device{};
    device.kind = kDeviceKindScreen;
    SaveTextScreen();

    const Driver& driver = *ActiveDriver;
    if (depthCode == 24 && (driver.capabilities & 2u) == 0) return RefuseUnset(device);
    if (!KnownDepthCode(depthCode)) return RefuseUnset(device);
    const uint32_t mode = (flags & kScreenAtLeast)
                              ? FindModeAtLeast(uint16_t(width), uint16_t(height), depthCode, ActiveModeTable)
                              : FindMode(uint16_t(width), uint16_t(height), depthCode, ActiveModeTable);
    if (mode == 0) return RefuseUnset(device);
    if (driver.SetMode(mode, &device, flags) != 0) return RefuseUnset(device);
    device.driver = &driver;
    device.kind = kDeviceKindScreen;

    // A banked 24-bit mode (a card without a linear frame buffer for it)
    // has no routine set: its pixels could straddle the window end.
    if (!HasPrimitiveSet(device.depth, IsLinear(device))) return RefuseSet(device, driver);
    SetWholeViewport(device);
    BindTransferSlots(device, IsLinear(device));
    if (IsLinear(device)) {
        BindLinearPrimitives(device);
    } else {
        BindBankedPrimitives(device);
        SetBankHook = driver.SetBank;
        NextBankHook = driver.NextBank;
        PrevBankHook = driver.PrevBank;
    }
    if ((flags & kScreenNoAccelerated) == 0) TakeAcceleratedEntries(device, driver);
    InitialisePages(device);
    device.modeActive = 1;
    device.open = 1;
    if (!InitialiseDeviceBase(device)) return RefuseSet(device, driver);
    activeScreen = &device;
    return true;
}

Device* ActiveScreenDevice() { return activeScreen; }

void DestroyScreenDevice(Device& device) {
    if (device.kind != kDeviceKindScreen || !device.open) return;
    if (activeScreen == &device) activeScreen = nullptr;
    CursorForget(device);
    ReleasePages(device);
    DestroyDeviceBase(device);
    device.open = 0;
    if (device.driver) device.driver->CloseMode(&device);
    RestoreTextScreen();
    device = Device{};
}

void DestroyDevice(Device& device) {
    if (device.kind == kDeviceKindScreen) DestroyScreenDevice(device);
    else if (device.kind == kDeviceKindImage) DestroyImageDevice(device);
}

}  // namespace orbex
