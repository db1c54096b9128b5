// Pages of a screen device on every card: what the display shows after each
// flip (the display start and the frame rendered from it), triple-buffer
// requests, the copied form where the card cannot flip, the refusals and
// their codes, hardware scrolling over a virtual screen, and a tearing
// check of every frame the display is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device.h"
#include "device/pages.h"
#include "host/render.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "support/library_fixture.h"

namespace orbex {
namespace {

using testing::LibraryConfig;
using testing::StartLibrary;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;

host::Frame Shown() {
    host::Frame frame;
    host::RenderScreen(machine::PresentedVideoState(), frame, false);
    return frame;
}

uint32_t Pack(const Device& device, uint32_t rgb) {
    return device.PackColor(uint16_t(rgb >> 16), uint16_t(rgb >> 8 & 0xFF), uint16_t(rgb & 0xFF));
}

// The whole drawing area (the virtual screen, the page drawn) in one colour.
void Fill(Device& device, uint32_t rgb) {
    for (int32_t y = 0; y < device.height; ++y) device.HLine(0, y, device.width, Pack(device, rgb), device);
}

// How many pixels of the frame differ from `rgb`.
uint32_t Differing(const host::Frame& frame, uint32_t rgb) {
    uint32_t n = 0;
    for (uint32_t p : frame.pixels) n += p != rgb;
    return n;
}

class PagesTest : public ::testing::Test {
protected:
    void TearDown() override {
        DestroyDevice(screen);
        machine::Shutdown();
    }
    void Start(const char* card, uint32_t width = 640, uint32_t height = 480, uint32_t depth = kScreenDepth16Or15) {
        StartLibrary(LibraryConfig(card));
        ASSERT_TRUE(CreateScreenDevice(screen, width, height, depth, 0)) << card;
    }
    Device screen;
};

// Flipping through every card: each FlipPage shows the page just drawn,
// from its display start, whole; a card that cannot flip copies instead.
TEST_F(PagesTest, EachFlipShowsThePageJustDrawn) {
    struct Case {
        const char* card;
        uint8_t form;
    };
    const Case cases[] = {
        {"vbe2", kPagesFlipped}, {"split", kPagesFlipped}, {"vbe15", kPagesFlipped}, {"vbe12", kPagesCopied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        Start(c.card);
        ASSERT_EQ(SetScreenPages(screen, 2, kPagesOrCopy), kOk);
        EXPECT_EQ(screen.pageMode, c.form);
        const uint32_t colours[] = {kRed, kBlue, kGreen, kRed};
        for (uint32_t frame = 0; frame < 4; ++frame) {
            const uint32_t drawn = screen.drawPage;
            Fill(screen, colours[frame]);
            FlipPage(screen);
            const machine::VideoState shown = machine::PresentedVideoState();
            EXPECT_EQ(shown.displayStartY, c.form == kPagesFlipped ? drawn * 480 : 0u);
            EXPECT_EQ(Differing(Shown(), colours[frame]), 0u) << "frame " << frame;
            if (c.form == kPagesFlipped) {
                EXPECT_NE(screen.drawPage, drawn) << "the next frame goes elsewhere";
            }
        }
        DestroyDevice(screen);
    }
}

// Triple buffering: a request is shown at the next retrace, not before, and
// the program draws on into the third page meanwhile.
TEST_F(PagesTest, RequestsTakeEffectAtTheNextRetraceOnly) {
    Start("vbe2");
    ASSERT_EQ(SetScreenPages(screen, 3, 0), kOk);
    EXPECT_EQ(screen.drawPage, 1);
    Fill(screen, kRed);
    ASSERT_EQ(RequestPage(screen, 1), kOk);
    EXPECT_TRUE(PagePending(screen));
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 0u) << "page 0 until the retrace";
    WaitRetrace();
    EXPECT_FALSE(PagePending(screen));
    EXPECT_EQ(screen.shownPage, 1);
    EXPECT_EQ(machine::PresentedVideoState().displayStartY, 480u);
    EXPECT_EQ(Differing(Shown(), kRed), 0u);

    // FlipPage never waits with three pages, and never draws into a page
    // shown or asked for.
    ASSERT_EQ(SetDrawPage(screen, 2), kOk);
    for (int frame = 0; frame < 6; ++frame) {
        const uint64_t retraces = machine::RetraceCount();
        FlipPage(screen);
        EXPECT_EQ(machine::RetraceCount(), retraces);
        EXPECT_NE(screen.drawPage, screen.shownPage);
        EXPECT_NE(screen.drawPage, screen.requestedPage);
        if (frame % 2) WaitRetrace();
    }
}

// Pages chosen by number: drawing, GetPixel and ClearDevice reach the page
// drawn into only, through baseOffset (linear) or lineOffset (banked).
TEST_F(PagesTest, EachPageIsDrawnAndClearedOnItsOwn) {
    for (const char* card : {"vbe2", "split"}) {
        SCOPED_TRACE(card);
        Start(card);
        ASSERT_EQ(SetScreenPages(screen, 3, 0), kOk);
        const uint32_t colours[] = {kRed, kBlue, kGreen};
        for (uint32_t page = 0; page < 3; ++page) {
            ASSERT_EQ(SetDrawPage(screen, page), kOk);
            Fill(screen, colours[page]);
        }
        ASSERT_EQ(SetDrawPage(screen, 1), kOk);
        EXPECT_EQ(screen.GetPixel(639, 479, screen), Pack(screen, kBlue));
        ClearDevice(screen);
        EXPECT_EQ(screen.GetPixel(0, 0, screen), 0u);
        for (uint32_t page = 0; page < 3; ++page) {
            ASSERT_EQ(ShowPage(screen, page, true), kOk);
            EXPECT_EQ(Differing(Shown(), page == 1 ? 0u : colours[page]), 0u) << "page " << page;
        }
        EXPECT_EQ(SetDrawPage(screen, 3), kErrorOutOfRange);
        DestroyDevice(screen);
    }
}

TEST_F(PagesTest, RefusalsAndTheirCodes) {
    Device closed;
    EXPECT_EQ(SetScreenPages(closed, 2, 0), kErrorNotOpened);
    EXPECT_EQ(SetVirtualScreen(closed, 800, 600), kErrorNotOpened);

    Start("vbe12");
    EXPECT_EQ(SetScreenPages(screen, 2, 0), kErrorNotSupported) << "no display start at the retrace";
    EXPECT_EQ(screen.pageMode, kPagesSingle);
    EXPECT_EQ(SetScreenPages(screen, 0, kPagesOrCopy), kErrorOutOfRange);
    EXPECT_EQ(SetScreenPages(screen, 4, kPagesOrCopy), kErrorOutOfRange);
    EXPECT_EQ(ShowPage(screen, 1, false), kErrorOutOfRange);
    DestroyDevice(screen);

    // 1024 x 768 at 32 bits: one page of 3 MiB in the card's 4 MiB.
    Start("vbe2", 1024, 768, 32);
    EXPECT_EQ(SetScreenPages(screen, 2, 0), kErrorVideoMemory);
    EXPECT_EQ(screen.pageMode, kPagesSingle);
    EXPECT_EQ(SetScreenPages(screen, 2, kPagesOrCopy), kOk);
    EXPECT_EQ(screen.pageMode, kPagesCopied);
    EXPECT_EQ(SetScreenPages(screen, 1, 0), kOk) << "back to the screen itself";
    EXPECT_EQ(screen.pageMode, kPagesSingle);
    EXPECT_EQ(screen.writeSelector, screen.readSelector);
    Fill(screen, kBlue);
    WaitRetrace();
    EXPECT_EQ(Differing(Shown(), kBlue), 0u);
    DestroyDevice(screen);

    Start("vbe2");
    EXPECT_EQ(SetVirtualScreen(screen, 600, 480), kErrorOutOfRange) << "below the visible width";
    EXPECT_EQ(SetVirtualScreen(screen, 1600, 1200), kOk);
    EXPECT_EQ(SetScreenPages(screen, 2, 0), kErrorVideoMemory) << "two 3.8 MB pages";
    EXPECT_EQ(SetVirtualScreen(screen, 5000, 480), kErrorNotSupported) << "a line the card cannot scan";
    EXPECT_EQ(screen.width, 1600);
    EXPECT_EQ(screen.bytesPerLine, 3200u) << "a refusal changes nothing";
}

// Hardware scrolling over a virtual screen, on a linear and a banked card,
// flipped and copied: the picture shown is the virtual screen's from the
// scroll position, which is clamped to it.
TEST_F(PagesTest, ScrollingShowsTheVirtualScreenFromTheClampedPosition) {
    struct Case {
        const char* card;
        uint32_t pages, flags;
        uint8_t form;
    };
    const Case cases[] = {{"vbe2", 1, 0, kPagesSingle},
                          {"vbe2", 2, 0, kPagesFlipped},
                          {"split", 1, 0, kPagesSingle},
                          {"vbe12", 2, kPagesOrCopy, kPagesCopied}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.card) + " pages " + std::to_string(c.pages));
        Start(c.card);
        ASSERT_EQ(SetScreenPages(screen, c.pages, c.flags), kOk);
        ASSERT_EQ(screen.pageMode, c.form);
        ASSERT_EQ(SetVirtualScreen(screen, 1024, 0), kOk);
        EXPECT_EQ(screen.pageMode, c.form) << "the pages stay";
        const uint32_t lines = screen.height;
        const uint32_t pages = c.form == kPagesFlipped ? c.pages : 1;
        EXPECT_EQ(lines, (4u << 20) / 2048 / pages) << "every line the memory holds";
        for (uint32_t page = 0; page < pages; ++page) {
            Fill(screen, kBlue);
            screen.HLine(1000, int32_t(lines) - 1, 24, Pack(screen, kRed), screen);  // the far corner
            SetScrollPosition(screen, 100000, -5);
            uint32_t x, y;
            GetScrollPosition(screen, x, y);
            EXPECT_EQ(x, 1024u - 640);
            EXPECT_EQ(y, 0u);
            SetScrollPosition(screen, 1024, int32_t(lines) + 77);
            GetScrollPosition(screen, x, y);
            EXPECT_EQ(y, lines - 480);
            FlipPage(screen);
        }
        const machine::VideoState shown = machine::PresentedVideoState();
        EXPECT_EQ(shown.displayStartX, 384u);
        EXPECT_EQ(shown.displayStartY % lines, lines - 480);
        const host::Frame frame = Shown();
        EXPECT_EQ(frame.pixels[479 * 640 + 639], kRed);
        EXPECT_EQ(frame.pixels[479 * 640 + 615], kBlue);
        EXPECT_EQ(frame.pixels[479 * 640 + 616], kRed);
        EXPECT_EQ(frame.pixels[0], kBlue);
        DestroyDevice(screen);
    }
}

// Every frame the display is shown, recorded at each retrace.
struct Recorder final : machine::Display {
    static inline std::vector<uint32_t> colours;  // per frame: its colour, or 1 when torn
    void Retraced() override {
        host::Frame frame;
        {
            machine::PresentedScreen screen;
            if (!screen.State().graphics) return;
            host::RenderScreen(screen.State(), frame, false);
        }
        const uint32_t first = frame.pixels[0];
        colours.push_back(Differing(frame, first) == 0 ? first : 1u);
    }
};

// A program that alternates whole-screen colours, drawing each frame slowly
// enough that retraces come while it draws (it reads the status port
// between rows).  Flipped at the retrace, every frame shown has one colour;
// drawn into the page shown, some frames show two: the check can fail.
TEST_F(PagesTest, FramesShownAreWholeWhenFlippedAndMayTearWhenNot) {
    machine::RegisterDisplay({.name = "recorder", .open = [](const machine::DisplayOptions&) {
                                  return std::unique_ptr<machine::Display>(new Recorder);
                              }});
    machine::Config config = LibraryConfig("vbe2");
    config.display = "recorder";
    for (const uint32_t pages : {2u, 1u}) {
        SCOPED_TRACE(pages == 2 ? "flipped" : "drawn where shown");
        StartLibrary(config);
        ASSERT_TRUE(CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0));
        ASSERT_EQ(SetScreenPages(screen, pages, 0), kOk);
        Recorder::colours.clear();
        for (int frame = 0; frame < 12; ++frame) {
            const uint32_t colour = Pack(screen, frame % 2 ? kRed : kBlue);
            for (int32_t y = 0; y < 480; ++y) {
                screen.HLine(0, y, 640, colour, screen);
                for (int read = 0; read < 80; ++read) machine::InPort(machine::kInputStatusPort);
            }
            FlipPage(screen);
        }
        uint32_t torn = 0;
        for (uint32_t c : Recorder::colours) torn += c == 1;
        EXPECT_GE(Recorder::colours.size(), 20u) << "retraces while drawing, and at each flip";
        if (pages == 2) {
            EXPECT_EQ(torn, 0u);
        } else {
            EXPECT_GT(torn, 0u);
        }
        DestroyDevice(screen);
        machine::Shutdown();
    }
}

}  // namespace
}  // namespace orbex
