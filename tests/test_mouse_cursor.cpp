// The mouse API and the cursor the library draws: what lies under the
// cursor is kept and put back whatever is drawn around it, on linear and
// banked screens of every depth, and on screens with pages it is drawn only
// into the page shown.
#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <vector>

#include "device/mouse.h"
#include "device/pages.h"
#include "draw/shapes.h"
#include "machine/display.h"
#include "pixel/color.h"
#include "support/drawing_fixture.h"
#include "text/clipped_lines.h"
#include "text/text.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::LibraryTestBase;
using testing::RawPixel;
using testing::Target;

std::vector<uint32_t> Snapshot(const Device& device) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(device.width) * device.height);
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x) pixels.push_back(RawPixel(device, x, y));
    return pixels;
}

// The pointer where a display would put it, then read as a program reads it.
MouseState MoveTo(int32_t x, int32_t y) {
    machine::MouseMoveTo(x, y);
    MouseState state;
    ReadMouse(state);
    return state;
}

class CursorTest : public LibraryTestBase, public ::testing::WithParamInterface<Target> {
protected:
    std::string Card() override { return GetParam().card; }
    std::string Cpu() override { return GetParam().cpu; }
    void SetUp() override {
        LibraryTestBase::SetUp();
        ASSERT_TRUE(CreateScreenDevice(screen, 640, 480, GetParam().depth, GetParam().screenFlags));
        ASSERT_EQ(InitMouse(), kOk);
    }
    void TearDown() override {
        HideMouseCursor();
        SetMouseCursor(nullptr);
        FreeImage(image);
        DestroyDevice(screen);
        LibraryTestBase::TearDown();
    }

    // The same random drawing each time for a seed; what its reads saw is
    // summed into `reads`.  With `cursor`, the pointer moves between steps.
    void RandomDrawing(uint32_t seed, bool cursor, uint64_t& reads) {
        std::mt19937 random(seed);
        // Each run starts from the same sprite: the last one read its image.
        std::memset(HostPointer(ImagePixels(image), image.bytesPerLine * image.height), 0,
                    image.bytesPerLine * image.height);
        SetViewport(screen, 0, 0, 639, 479);
        screen.LineStyle = kSolidLineStyle;
        screen.FillPattern[0] = kFillSolid;
        auto x = [&] { return int32_t(random() % 720) - 40; };
        auto y = [&] { return int32_t(random() % 540) - 30; };
        for (int step = 0; step < 700; ++step) {
            // The pointer, sometimes right where the next drawing goes.
            const int32_t px = x(), py = y();
            if (cursor) MoveTo(px, py);
            const uint32_t colour = random();
            switch (random() % 14) {
                case 0: screen.PutPixel(px, py, colour, screen); break;
                case 1: reads = reads * 31 + screen.GetPixel(px + int32_t(random() % 5), py, screen); break;
                case 2: screen.HLine(px - 20, py, int32_t(random() % 60) - 20, colour, screen); break;
                case 3: screen.VLine(int16_t(px), int16_t(py - 10), int16_t(random() % 50) - 20, colour, screen); break;
                case 4: DrawLine(screen, x(), y(), px, py, colour, false); break;
                case 5:
                    // Now and then whole rows, which a linear screen fills in one block.
                    if (random() % 6 == 0) FillRect(screen, -5, py - 9, 700, py + 20, colour, 0);
                    else FillRect(screen, px - 15, py - 9, px + 25, py + 20, colour, 0);
                    break;
                case 6: FillEllipse(screen, px, py, int32_t(random() % 30), int32_t(random() % 30), colour, 0); break;
                case 7: screen.StyledHLine(int16_t(px - 30), int16_t(py), int16_t(random() % 80), colour,
                                           (random() % 3) << kRasterModeShift, screen);
                    break;
                case 8: DrawText(screen, px - 8, py - 4, "Ab", colour); break;
                case 9: screen.BlendPixel(std::max(px, 0) % 640, std::max(py, 0) % 480, colour, 128, screen); break;
                case 10: PutImage(px - 8, py - 8, image, random() % 2 ? kTransferCopy : 0x100, screen); break;
                case 11: {
                    screen.GetImage(px - 8, py - 8, px + 7, py + 7, image, screen);
                    const uint8_t* bytes = HostPointer({image.dataOffset, image.memory}, 16 * image.bytesPerLine);
                    for (uint32_t i = 0; i < 16 * image.bytesPerLine; ++i) reads = reads * 31 + bytes[i];
                    break;
                }
                case 12:
                    if (random() % 8 == 0) FloodFill(screen, px, py, colour, 0);
                    else SetViewport(screen, int16_t(random() % 100), int16_t(random() % 100),
                                     int16_t(500 + random() % 200), int16_t(400 + random() % 100));
                    break;
                default:
                    if (random() % 40 == 0) ClearDevice(screen);
                    else screen.AddPixel(px, py, colour, screen);
            }
        }
        SetViewport(screen, 0, 0, 639, 479);
    }

    Device screen;
    Image image{};
};

// Random drawing under a moving cursor leaves the screen as the same
// drawing without a cursor does, once the cursor is hidden, and no read of
// the screen ever sees the cursor.
TEST_P(CursorTest, SaveUnderLeavesTheScreenAsTheDrawingWithoutACursor) {
    ASSERT_EQ(AllocImage(image, 16, 16, screen.depth, 1, 0), kOk);
    uint64_t plainReads = 0, cursorReads = 0;
    testing::FillRaw(screen, 0);
    RandomDrawing(7, false, plainReads);
    const std::vector<uint32_t> plain = Snapshot(screen);

    testing::FillRaw(screen, 0);
    ASSERT_EQ(ShowMouseCursor(screen), kOk);
    RandomDrawing(7, true, cursorReads);
    MoveTo(320, 240);  // wherever the drawing left it, the cursor is on the screen now
    const std::vector<uint32_t> shown = Snapshot(screen);
    HideMouseCursor();
    EXPECT_NE(shown, plain) << "the cursor was never on the screen";
    EXPECT_EQ(Snapshot(screen), plain);
    EXPECT_EQ(cursorReads, plainReads);
}

// The arrow: its black tip at the pointer, its white inside below it; what
// was there comes back as it moves and when it goes, at every edge.
TEST_P(CursorTest, ArrowFollowsThePointerAndPutsTheScreenBack) {
    const uint32_t grey = screen.PackColor(100, 120, 140);
    const uint32_t black = screen.PackColor(0, 0, 0), white = screen.PackColor(255, 255, 255);
    testing::FillRaw(screen, grey);
    const std::vector<uint32_t> before = Snapshot(screen);
    MoveTo(300, 200);
    ASSERT_EQ(ShowMouseCursor(screen), kOk);
    EXPECT_EQ(RawPixel(screen, 300, 200), black);
    EXPECT_EQ(RawPixel(screen, 301, 202), white);
    EXPECT_EQ(RawPixel(screen, 299, 200), grey);
    EXPECT_EQ(RawPixel(screen, 310, 200), grey) << "the arrow's blanks are transparent";
    EXPECT_EQ(screen.GetPixel(300, 200, screen), grey) << "reads see under the cursor";
    Device copy = screen;  // as a writer reading rows through its own record
    EXPECT_EQ(copy.GetPixel(300, 200, copy), grey);
    EXPECT_EQ(RawPixel(screen, 300, 200), black) << "and it is put back after the read";
    const MouseState state = MoveTo(639, 479);  // clipped at the corner
    EXPECT_EQ(state.x, 639);
    EXPECT_EQ(state.y, 479);
    EXPECT_EQ(RawPixel(screen, 300, 200), grey);
    EXPECT_EQ(RawPixel(screen, 639, 479), black);
    MoveTo(-50, -50);  // the range's corner
    EXPECT_EQ(RawPixel(screen, 0, 0), black);
    EXPECT_EQ(RawPixel(screen, 639, 479), grey);
    HideMouseCursor();
    EXPECT_EQ(Snapshot(screen), before);
}

// Drawing that reaches the screen past its slots takes the cursor off
// first: rows filled in one block, a flood, a clear.  Each covers the
// cursor; once the cursor is hidden the screen is the drawing's alone.
TEST_P(CursorTest, DrawingPastTheSlotsTakesTheCursorOff) {
    const uint32_t grey = screen.PackColor(100, 120, 140), red = screen.PackColor(200, 0, 0);
    struct Case {
        const char* name;
        void (*draw)(Device& screen, uint32_t colour);
    } cases[] = {
        {"whole rows", [](Device& d, uint32_t c) { FillRect(d, -5, 180, 700, 230, c, 0); }},
        {"flood", [](Device& d, uint32_t c) { FloodFill(d, 10, 10, c, 0); }},
        {"clear", [](Device& d, uint32_t) { ClearDevice(d); }},
    };
    for (const Case& c : cases) {
        SetViewport(screen, 0, 0, 639, 479);
        testing::FillRaw(screen, grey);
        c.draw(screen, red);
        const std::vector<uint32_t> drawn = Snapshot(screen);
        testing::FillRaw(screen, grey);
        MoveTo(300, 200);
        ASSERT_EQ(ShowMouseCursor(screen), kOk);
        c.draw(screen, red);
        EXPECT_NE(Snapshot(screen), drawn) << c.name << ": the cursor is back over the drawing";
        HideMouseCursor();
        EXPECT_EQ(Snapshot(screen), drawn) << c.name;
    }
}

// A program's cursor: its keyed pixels show what is under them, the hot
// spot sits on the pointer; changing it while shown leaves nothing behind.
TEST_P(CursorTest, ProgramsCursorWithAColourKeyAndHotSpot) {
    ASSERT_EQ(AllocImage(image, 3, 2, 16, 1, ImageKeyed), kOk);
    image.keyColour = 0xF81F;  // magenta at 5:6:5
    const uint16_t pixels[6] = {0x001F, 0xF81F, 0x07E0, 0xF81F, 0xF800, 0xF81F};
    for (int i = 0; i < 6; ++i) {
        uint8_t* at = HostPointer({image.dataOffset + uint32_t(i / 3) * image.bytesPerLine + uint32_t(i % 3) * 2,
                                   image.memory}, 2);
        at[0] = uint8_t(pixels[i]);
        at[1] = uint8_t(pixels[i] >> 8);
    }
    auto from565 = [&](uint16_t value) {
        RgbTriple rgb{};
        UnpackColor16(value, rgb);
        return screen.PackColor(rgb.red, rgb.green, rgb.blue);
    };
    const uint32_t grey = screen.PackColor(100, 120, 140);
    testing::FillRaw(screen, grey);
    const std::vector<uint32_t> before = Snapshot(screen);
    MoveTo(100, 50);
    ASSERT_EQ(ShowMouseCursor(screen), kOk);
    ASSERT_EQ(SetMouseCursor(&image, 1, 1), kOk);
    EXPECT_EQ(RawPixel(screen, 99, 49), from565(0x001F));
    EXPECT_EQ(RawPixel(screen, 100, 49), grey);
    EXPECT_EQ(RawPixel(screen, 101, 49), from565(0x07E0));
    EXPECT_EQ(RawPixel(screen, 100, 50), from565(0xF800));
    EXPECT_EQ(RawPixel(screen, 101, 51), grey) << "the arrow is gone";
    FreeImage(image);  // copied: the cursor stays
    MoveTo(200, 60);
    EXPECT_EQ(RawPixel(screen, 200, 60), from565(0xF800));
    HideMouseCursor();
    EXPECT_EQ(Snapshot(screen), before);

    Image wide{};
    ASSERT_EQ(AllocImage(wide, 33, 4, 16, 1, 0), kOk);
    EXPECT_EQ(SetMouseCursor(&wide), kErrorTooLarge);
    FreeImage(wide);
    ASSERT_EQ(AllocImage(wide, 4, 4, 8, 1, ImagePaletted), kOk);
    EXPECT_EQ(SetMouseCursor(&wide), kErrorColorResolution);
    FreeImage(wide);
    EXPECT_EQ(SetMouseCursor(&wide), kErrorNotOpened);
}

// With pages the cursor is in the page shown only: the page the device
// draws into never has it, and each page gets its own pixels back.
TEST_P(CursorTest, WithPagesOnlyThePageShownHasTheCursor) {
    ASSERT_EQ(SetScreenPages(screen, 2, kPagesOrCopy), kOk);
    const uint32_t colours[2] = {screen.PackColor(200, 10, 10), screen.PackColor(10, 10, 200)};
    const uint32_t black = screen.PackColor(0, 0, 0);
    MoveTo(320, 240);
    ASSERT_EQ(ShowMouseCursor(screen), kOk);
    const machine::VideoState state = machine::CurrentVideoState();
    auto shownPixel = [&](int32_t x, int32_t y) {
        // What the card shows: video memory from the display start.
        const machine::VideoState now = machine::CurrentVideoState();
        uint32_t value = 0;
        std::memcpy(&value, now.videoMemory + (now.displayStartY + uint32_t(y)) * now.bytesPerLine +
                                (now.displayStartX + uint32_t(x)) * screen.bytesPerPixel,
                    screen.bytesPerPixel);
        return value;
    };
    (void)state;
    for (int frame = 0; frame < 6; ++frame) {
        if (frame == 3) {  // hidden and shown again between two flips
            HideMouseCursor();
            ASSERT_EQ(ShowMouseCursor(screen), kOk);
        }
        const uint32_t colour = colours[frame % 2];
        FillRect(screen, 0, 0, 640, 480, colour, 0);
        EXPECT_EQ(screen.GetPixel(320, 240, screen), colour);
        MoveTo(320 + frame, 240);
        EXPECT_EQ(screen.GetPixel(320 + frame, 240, screen), colour) << "drawn only at the flip";
        FlipPage(screen, false);
        EXPECT_EQ(shownPixel(320 + frame, 240), black) << frame;
        EXPECT_EQ(shownPixel(330 + frame, 240), colour);
        // The page drawn into next has its own picture back.
        if (frame > 0 && screen.pageMode == kPagesFlipped) {
            EXPECT_EQ(screen.GetPixel(320 + frame - 1, 240, screen), colours[(frame - 1) % 2]) << frame;
        }
    }
    HideMouseCursor();
    FillRect(screen, 0, 0, 640, 480, colours[0], 0);
    FlipPage(screen, false);
    EXPECT_EQ(shownPixel(325, 240), colours[0]) << "hidden from the next flip on";
    // Drawn into next: the last frame's page (flipped), or the image (copied),
    // with no cursor left in it.
    const uint32_t drawn = screen.pageMode == kPagesFlipped ? colours[1] : colours[0];
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; x += 3) ASSERT_EQ(screen.GetPixel(x, y, screen), drawn) << x << "," << y;
}

// Pages changed under a shown cursor (back to one page, a virtual screen)
// keep no cursor: every page it was drawn into gets its pixels back.
TEST_P(CursorTest, ChangingThePagesTakesTheCursorOutOfEveryPage) {
    // An odd or even number of flips leaves the cursor in either page.
    for (int run = 0; run < 4; ++run) {
        const int change = run / 2, frames = 3 + run % 2;
        SCOPED_TRACE(std::string(change ? "virtual screen" : "one page") + " after " + std::to_string(frames));
        ASSERT_EQ(SetScreenPages(screen, 2, kPagesOrCopy), kOk);
        ASSERT_EQ(ShowMouseCursor(screen), kOk);
        const uint32_t colour = screen.PackColor(30, 160, 90);
        for (int frame = 0; frame < frames; ++frame) {
            FillRect(screen, 0, 0, 640, 480, colour, 0);
            MoveTo(100 + 40 * frame, 100);
            FlipPage(screen, false);
        }
        if (change == 0) {
            ASSERT_EQ(SetScreenPages(screen, 1, 0), kOk);
        } else {
            ASSERT_EQ(SetVirtualScreen(screen, 800, 0), kOk);
            ASSERT_EQ(SetScreenPages(screen, 1, 0), kOk);
        }
        HideMouseCursor();
        for (int32_t y = 90; y < 130; ++y)
            for (int32_t x = 90; x < 260; ++x)
                ASSERT_EQ(RawPixel(screen, x, y), colour) << x << "," << y;
    }
}

const Target kTargets[] = {
    {"vbe2", 15}, {"vbe2", 16}, {"vbe2", 24}, {"vbe2", 32}, {"vbe2", 16, kScreenBanked},
    {"vbe2", 32, kScreenBanked}, {"vbe12", 16}, {"split", 15}, {"vbe2", 32, kScreenBanked, "386"},
};
INSTANTIATE_TEST_SUITE_P(Screens, CursorTest, ::testing::ValuesIn(kTargets), testing::TargetName);

// The mouse API on the driver: events counted between reads, positions in
// the device's coordinates, the range and the position set; no driver: an
// error and zeros.
class MouseApiTest : public LibraryTestBase {};

TEST_F(MouseApiTest, ReadsEventsSinceTheLastReadInScreenCoordinates) {
    Device screen;
    ASSERT_TRUE(CreateScreenDevice(screen, 640, 480, 16, 0));
    ASSERT_EQ(InitMouse(), kOk);
    machine::MouseMoveTo(10, 20);
    machine::MouseButton(0, true);
    machine::MouseMoveTo(30, 40);
    machine::MouseButton(0, false);
    machine::MouseButton(1, true);
    MouseState s;
    ReadMouse(s);
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.buttons, kMouseRight);
    EXPECT_EQ(s.pressed, kMouseLeft | kMouseRight);
    EXPECT_EQ(s.released, kMouseLeft);
    EXPECT_EQ(s.presses[0], 1);
    EXPECT_EQ(s.pressX[0], 10);
    EXPECT_EQ(s.pressY[0], 20);
    EXPECT_EQ(s.releaseX[0], 30);
    ReadMouse(s);
    EXPECT_EQ(s.pressed, 0);
    EXPECT_EQ(s.buttons, kMouseRight);

    SetMouseRange(100, 300, 50, 200);  // corners in any order
    ReadMouse(s);
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 200);
    SetMousePosition(1000, 250);
    ReadMouse(s);
    EXPECT_EQ(s.x, 100);
    EXPECT_EQ(s.y, 250);

    // On a virtual screen scrolled by (40, 30) the pointer is in its coordinates.
    ASSERT_EQ(SetVirtualScreen(screen, 1024, 768), kOk);
    SetScrollPosition(screen, 40, 30);
    ASSERT_EQ(InitMouse(), kOk);
    machine::MouseMoveTo(5, 6);
    ReadMouse(s);
    EXPECT_EQ(s.x, 45);
    EXPECT_EQ(s.y, 36);
    DestroyDevice(screen);
}

class NoMouseTest : public LibraryTestBase {
    machine::Config Configure() override {
        machine::Config c = LibraryTestBase::Configure();
        c.mouse = "none";
        return c;
    }
};

TEST_F(NoMouseTest, InitReportsNoDeviceAndReadsGiveZeros) {
    EXPECT_EQ(InitMouse(), kErrorDeviceNotFound);
    machine::MouseMoveTo(10, 20);
    MouseState s;
    s.x = 5;
    ReadMouse(s);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.buttons, 0);
}

}  // namespace
}  // namespace orbex
