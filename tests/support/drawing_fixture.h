// Devices to draw on in tests: image devices of every depth and screen
// devices on every card profile, raw access to their pixels, and counters
// for the bank hooks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "core/startup.h"
#include "device/device.h"
#include "device/image.h"
#include "support/library_fixture.h"
#include "support/machine_fixture.h"

namespace orbex::testing {

// A booted machine with the library started.
class LibraryTestBase : public MachineTest {
protected:
    machine::Config Configure() override { return LibraryConfig(Card(), Cpu()); }
    virtual std::string Card() { return "vbe2"; }
    virtual std::string Cpu() { return "host"; }
    void SetUp() override {
        MachineTest::SetUp();
        StartOrbex();
    }
};

// Counts the calls of the global bank hooks (forwarding to the hooks that
// were set) while alive.
class BankCounter {
public:
    BankCounter() {
        active_ = this;
        set_ = SetBankHook;
        next_ = NextBankHook;
        prev_ = PrevBankHook;
        SetBankHook = [](uint16_t bank) { ++active_->setCalls, active_->set_(bank); };
        NextBankHook = [] { ++active_->nextCalls, active_->next_(); };
        PrevBankHook = [] { ++active_->prevCalls, active_->prev_(); };
    }
    ~BankCounter() {
        SetBankHook = set_;
        NextBankHook = next_;
        PrevBankHook = prev_;
        active_ = nullptr;
    }
    BankCounter(const BankCounter&) = delete;
    BankCounter& operator=(const BankCounter&) = delete;
    void Reset() { setCalls = nextCalls = prevCalls = 0; }

    int setCalls = 0, nextCalls = 0, prevCalls = 0;

private:
    static inline BankCounter* active_ = nullptr;
    SetBankProc set_;
    StepBankProc next_, prev_;
};

// Host memory of the pixel at absolute (x, y) on the device's current page,
// read past every window: the image block or the card's whole memory.
inline uint8_t* RawPixelAddress(const Device& device, int32_t x, int32_t y) {
    const uint32_t offset = (uint32_t(y) + device.lineOffset) * device.bytesPerLine +
                            uint32_t(x) * device.bytesPerPixel;
    if (device.kind == kDeviceKindImage) {
        return machine::Resolve(device.writeSelector, device.baseOffset + offset,
                                device.bytesPerPixel);
    }
    const machine::VideoState state = machine::CurrentVideoState();
    EXPECT_LE(offset + device.bytesPerPixel, state.videoMemorySize);
    return const_cast<uint8_t*>(state.videoMemory) + offset;
}

inline uint32_t RawPixel(const Device& device, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, RawPixelAddress(device, x, y), device.bytesPerPixel);
    return value;
}

inline void SetRawPixel(const Device& device, int32_t x, int32_t y, uint32_t value) {
    std::memcpy(RawPixelAddress(device, x, y), &value, device.bytesPerPixel);
}

// Sets every pixel of the device (not only the viewport) to `value`.
inline void FillRaw(const Device& device, uint32_t value) {
    for (int32_t y = 0; y < device.height; ++y) {
        for (int32_t x = 0; x < device.width; ++x) SetRawPixel(device, x, y, value);
    }
}

// Zeros the top-left size x size pixels.
inline void ClearCorner(const Device& device, int32_t size) {
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) SetRawPixel(device, x, y, 0);
    }
}

// Where a test draws: an image device, or a 640 x 480 screen device on a card.
struct Target {
    std::string card;  // "image" for an image device
    uint16_t depth;
    uint32_t screenFlags = 0;
    std::string cpu = "host";  // "386": the plain forms of every routine table

    bool IsScreen() const { return card != "image"; }
    std::string Name() const {
        return card + std::to_string(depth) + (screenFlags & kScreenBanked ? "banked" : "") +
               (cpu == "host" ? "" : "cpu" + cpu);
    }
};
inline std::ostream& operator<<(std::ostream& out, const Target& target) {
    return out << target.Name();
}
inline std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
    return info.param.Name();
}

// A test run on one Target: the device is created before the test body.
class TargetTest : public LibraryTestBase, public ::testing::WithParamInterface<Target> {
protected:
    std::string Card() override { return GetParam().IsScreen() ? GetParam().card : "vbe2"; }
    std::string Cpu() override { return GetParam().cpu; }
    void SetUp() override {
        LibraryTestBase::SetUp();
        const Target& target = GetParam();
        if (target.IsScreen()) {
            ASSERT_TRUE(CreateScreenDevice(device, 640, 480, target.depth, target.screenFlags));
        } else {
            ASSERT_EQ(AllocImage(image, 200, 120, target.depth, 1, 0), 0);
            ASSERT_TRUE(CreateImageDevice(device, image));
        }
    }
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(image);
        LibraryTestBase::TearDown();
    }
    bool Banked() const { return !IsLinear(device); }

    Image image{};
    Device device;
};

}  // namespace orbex::testing
