// The mouse driver behind interrupt 33h, the pointer input of displays and
// the mouse script, through the real-mode interrupt path.
#include <cstdio>
#include <cstdlib>

#include "machine/display.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::machine {
namespace {

using testing::BootMachine;
using testing::DefaultConfig;

struct Result {
    uint16_t ax, bx, cx, dx;
};

Result Int33(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    RealModeRegisters regs{};
    regs.eax = 0xABCD0000u | ax;
    regs.ebx = 0xABCD0000u | bx;
    regs.ecx = 0xABCD0000u | cx;
    regs.edx = 0xABCD0000u | dx;
    EXPECT_TRUE(SimulateRealModeInterrupt(0x33, regs));
    // The driver answers in the low words only.
    EXPECT_EQ(regs.eax >> 16, 0xABCDu);
    EXPECT_EQ(regs.edx >> 16, 0xABCDu);
    return {uint16_t(regs.eax), uint16_t(regs.ebx), uint16_t(regs.ecx), uint16_t(regs.edx)};
}

void SetVbeMode(uint16_t mode) {
    RealModeRegisters regs{};
    regs.eax = 0x4F02;
    regs.ebx = mode;
    ASSERT_TRUE(SimulateRealModeInterrupt(0x10, regs));
    ASSERT_EQ(regs.eax & 0xFFFF, kVbeOk);
}

Config WithMouse(const char* script) {
    Config c = DefaultConfig();
    c.mouse = script;
    return c;
}

class MachineMouse : public testing::MachineTest {};

TEST_F(MachineMouse, ResetFindsThreeButtonsAndCentresInTheModesPixels) {
    EXPECT_FALSE(MouseInUse());
    Result r = Int33(0x0000);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    EXPECT_TRUE(MouseInUse());
    r = Int33(0x0003);  // text mode: the 640 x 200 of the cells
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 100);
    SetVbeMode(0x103);  // 800 x 600
    r = Int33(0x0021);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    r = Int33(0x0003);
    EXPECT_EQ(r.cx, 400);
    EXPECT_EQ(r.dx, 300);
    MouseMoveTo(5000, -20);  // the pointer beyond the mode: the range's corner
    r = Int33(0x0003);
    EXPECT_EQ(r.cx, 799);
    EXPECT_EQ(r.dx, 0);
    Int33(0x0000);  // a pointer placed stays where it is
    r = Int33(0x0003);
    EXPECT_EQ(r.cx, 799);
    EXPECT_EQ(r.dx, 0);
    r = Int33(0x0024);
    EXPECT_EQ(r.bx, 0x0800);  // version 8.00
    EXPECT_EQ(r.cx, 0x0400);  // PS/2, no IRQ number
}

TEST_F(MachineMouse, RangesClampThePositionAndTakeTheirEndsInEitherOrder) {
    SetVbeMode(0x111);
    Int33(0x0000);
    struct Step {
        uint16_t ax, cx, dx;     // the call
        int16_t x, y;            // the position after it
    };
    const Step steps[] = {
        {0x0004, 100, 50, 100, 50},
        {0x0007, 200, 120, 120, 50},           // min > max: swapped, x clamped up
        {0x0008, 60, 300, 120, 60},            // y clamped up
        {0x0004, 0xFFF6, 500, 120, 300},       // -10: both ends clamp
        {0x0007, 0xFFE0, 0xFFF0, -16, 300},    // negative ranges are signed
        {0x0004, 0x8000, 0x7FFF, -32, 300},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.ax);
        Int33(s.ax, 0, s.cx, s.dx);
        const Result r = Int33(0x0003);
        EXPECT_EQ(int16_t(r.cx), s.x);
        EXPECT_EQ(int16_t(r.dx), s.y);
    }
    MouseMoveTo(-100, 1000);  // the host's pointer is clamped the same way
    const Result r = Int33(0x0003);
    EXPECT_EQ(int16_t(r.cx), -32);
    EXPECT_EQ(r.dx, 300);
}

TEST_F(MachineMouse, PressAndReleaseCountsKeepTheLastPositionUntilRead) {
    SetVbeMode(0x111);
    Int33(0x0000);
    MouseMoveTo(10, 20);
    MouseButton(0, true);
    MouseButton(0, true);  // already down: no second press
    MouseMoveTo(30, 40);
    MouseButton(0, false);
    MouseButton(0, true);
    MouseButton(2, true);
    MouseButton(7, true);  // a button the driver lacks
    Result r = Int33(0x0003);
    EXPECT_EQ(r.bx, 0b101);
    r = Int33(0x0005, 0);
    EXPECT_EQ(r.ax, 0b101);
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 40);
    r = Int33(0x0005, 0);  // read: cleared, the position stays
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 30);
    r = Int33(0x0006, 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 30);
    EXPECT_EQ(r.dx, 40);
    r = Int33(0x0005, 2);
    EXPECT_EQ(r.bx, 1);
    r = Int33(0x0005, 1);
    EXPECT_EQ(r.bx, 0);
    r = Int33(0x0006, 9);  // no such button: nothing counted, the position
    EXPECT_EQ(r.bx, 0);
    EXPECT_EQ(r.cx, 30);
    Int33(0x0000);  // reset clears the counts, not the buttons held
    r = Int33(0x0006, 0);
    EXPECT_EQ(r.ax, 0b101);
    EXPECT_EQ(r.bx, 0);
}

TEST_F(MachineMouse, MotionCountersCountMickeysAtTheRatio) {
    SetVbeMode(0x111);
    Int33(0x0000);
    MouseMoveTo(100, 100);  // the first position: no motion yet
    MouseMoveTo(110, 95);
    Result r = Int33(0x000B);
    EXPECT_EQ(int16_t(r.cx), 10);   // 8 mickeys per 8 pixels
    EXPECT_EQ(int16_t(r.dx), -10);  // 16 per 8 vertically
    r = Int33(0x000B);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    Int33(0x000F, 0, 3, 0);  // 3 mickeys per 8 pixels; 0 counts as 1
    MouseMoveTo(111, 96);
    MouseMoveTo(113, 104);  // 3 pixels: 9/8 mickeys, 9 pixels: 9/8
    r = Int33(0x000B);
    EXPECT_EQ(r.cx, 1);
    EXPECT_EQ(r.dx, 1);
    MouseMoveTo(118, 111);  // the eighths left over count on: 1 + 15 = 16/8, 1 + 7 = 8/8
    r = Int33(0x000B);
    EXPECT_EQ(r.cx, 2);
    EXPECT_EQ(r.dx, 1);
    Int33(0x0004, 0, 0, 0);  // a set position is no motion
    r = Int33(0x000B);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    for (int i = 0; i < 40; ++i) MouseMoveTo(i * 30000, 0);
    r = Int33(0x000B);  // far more than 16 bits: saturated, not wrapped
    EXPECT_EQ(int16_t(r.cx), 32767);
}

TEST_F(MachineMouse, SensitivityIsKeptAndClampedShowHideOnlyCount) {
    Int33(0x0000);
    Result r = Int33(0x001B);
    EXPECT_EQ(r.bx, 50);
    EXPECT_EQ(r.cx, 50);
    EXPECT_EQ(r.dx, 50);
    Int33(0x001A, 30, 250, 0);
    r = Int33(0x001B);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.cx, 100);
    EXPECT_EQ(r.dx, 0);
    // 0001h/0002h and a function the driver lacks change no register.
    for (uint16_t ax : {0x0001, 0x0002, 0x000C, 0x0030}) {
        r = Int33(ax, 1, 2, 3);
        EXPECT_EQ(r.ax, ax);
        EXPECT_EQ(r.bx, 1);
        EXPECT_EQ(r.cx, 2);
        EXPECT_EQ(r.dx, 3);
    }
}

TEST(MachineMouseNone, ResetReportsNoDriverAndNothingAnswers) {
    BootMachine(WithMouse("none"));
    Result r = Int33(0x0000, 0x1234);
    EXPECT_EQ(r.ax, 0);
    EXPECT_EQ(r.bx, 0x1234);
    MouseMoveTo(50, 60);
    r = Int33(0x0003, 7, 8, 9);
    EXPECT_EQ(r.bx, 7);
    EXPECT_EQ(r.cx, 8);
    EXPECT_FALSE(MouseInUse());
    Shutdown();
}

TEST(MachineMouseScript, EventsArriveOnTheKeyScriptsClock) {
    Config c = WithMouse("move 10 20; press left; wait 100ms; move 30 40; 0.2s release left; "
                         "wait 50ms; press middle; jump 1 2; move 1; press thumb");
    ::testing::internal::CaptureStderr();
    BootMachine(c);
    Int33(0x0000);
    // Before the first look at the keyboard the script's clock stands.
    Result r = Int33(0x0003);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.bx, 0);
    KeyPressed();
    r = Int33(0x0003);
    EXPECT_EQ(r.cx, 10);
    EXPECT_EQ(r.dx, 20);
    EXPECT_EQ(r.bx, 1);
    int polls = 0;
    for (; polls < 100 && Int33(0x0003).cx != 30; ++polls) KeyPressed();
    EXPECT_GE(polls, 5);  // 100 ms: six frames of 1/60 s
    EXPECT_LE(polls, 7);
    for (polls = 0; polls < 100 && Int33(0x0003).bx != 0; ++polls) KeyPressed();
    EXPECT_GE(polls, 5);
    EXPECT_LE(polls, 7);
    EXPECT_EQ(Int33(0x0006, 0).bx, 1);
    for (polls = 0; polls < 100 && Int33(0x0003).bx != 4; ++polls) KeyPressed();
    EXPECT_LE(polls, 4);
    EXPECT_EQ(Int33(0x0003).bx, 4);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("ORBEX_MOUSE: cannot read \"jump 1 2\"; skipped"), std::string::npos);
    EXPECT_NE(errors.find("\"move 1\""), std::string::npos);
    EXPECT_NE(errors.find("\"press thumb\""), std::string::npos);
    Shutdown();
}

// A mouse script still to come keeps a polling program alive past the idle
// end; once it is used up, the idle time counts from its last event.
TEST(MachineMouseScript, KeepsTheIdleEndAwayUntilItIsUsedUp) {
    EXPECT_EXIT(
        {
            BootMachine(WithMouse("wait 15s; press right"));
            Int33(0x0000);
            while (Int33(0x0003).bx == 0) KeyPressed();
            std::fprintf(stderr, "pressed\n");
            for (int i = 0; i < 590; ++i) KeyPressed();
            std::fprintf(stderr, "still running\n");
            for (;;) KeyPressed();
        },
        ::testing::ExitedWithCode(0), "pressed(.|\n)*still running(.|\n)*no more keys");
}

}  // namespace
}  // namespace orbex::machine
