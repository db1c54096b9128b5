// The host display: screenshots of what the card shows, the renderer's
// reading of every depth, and the key mapping of the window.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/png_writer.h"
#include "host/keymap.h"
#include "host/png_writer.h"
#include "host/render.h"
#include "machine/internal.h"
#include "machine/machine.h"
#include "support/machine_fixture.h"

namespace orbex::testing {
namespace {

using machine::RealModeRegisters;

uint16_t Int10(uint32_t eax, uint32_t ebx = 0, uint32_t ecx = 0, uint32_t edx = 0) {
    RealModeRegisters r{};
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    EXPECT_TRUE(machine::SimulateRealModeInterrupt(0x10, r));
    return uint16_t(r.eax);
}

struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t At(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
        return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

Picture ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A machine whose screenshot goes to a file of the test's own.
class Screenshot : public MachineTest {
protected:
    machine::Config Configure() override {
        auto config = DefaultConfig();
        config.screenshot = path_;
        return config;
    }
    void SetUp() override {
        std::remove(path_.c_str());
        MachineTest::SetUp();
        InstallScreenshotEncoder();  // what the library's start-up does
    }
    void TearDown() override {
        MachineTest::TearDown();
        std::remove(path_.c_str());
    }
    // The process's own name: another run of the same tests (another build,
    // a checkout beside this one) may be writing its screenshot meanwhile.
    const std::string path_ = ::testing::TempDir() + "orbex_host_" + std::to_string(getpid()) + "_" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
};

uint16_t TestColour(uint32_t x, uint32_t y) {
    return uint16_t((x * 31 / 639) << 11 | (y * 63 / 479) << 5 | ((x ^ y) & 31));
}
uint32_t Widened(uint16_t c) {
    uint32_t r = c >> 11, g = c >> 5 & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// A selector over the frame buffer, as a program builds one.
machine::Selector FrameBufferSelector() {
    uint32_t linear = machine::MapPhysical(machine::kFrameBufferPhysical, 4u << 20);
    machine::Selector selector = machine::AllocateDescriptors(1);
    machine::Descriptor d{};
    machine::GetDescriptor(selector, d);
    d.SetBase(linear);
    d.SetLimitField(((4u << 20) - 1) >> 12, true);
    machine::SetDescriptor(selector, d);
    return selector;
}

TEST_F(Screenshot, LeavingGraphicsCapturesWhatWasDrawnBankedAndLinear) {
    ASSERT_EQ(Int10(0x4F02, 0x4111), 0x004F);
    constexpr uint32_t kPitch = 1280;
    // Top half through the 64 KiB window, switching banks as the rows go.
    uint8_t* window = nullptr;
    uint32_t bank = ~0u;
    for (uint32_t y = 0; y < 240; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t offset = y * kPitch + x * 2;
            if (offset >> 16 != bank) {
                bank = offset >> 16;
                ASSERT_EQ(Int10(0x4F05, 0, 0, bank), 0x004F);
                window = machine::Resolve(machine::VideoWindowSelector(), 0, 0x10000);
            }
            const uint16_t c = TestColour(x, y);
            window[offset & 0xFFFF] = uint8_t(c);
            window[(offset & 0xFFFF) + 1] = uint8_t(c >> 8);
        }
    }
    // Bottom half through the linear frame buffer.
    machine::Selector lfb = FrameBufferSelector();
    for (uint32_t y = 240; y < 480; ++y) {
        uint8_t* row = machine::Resolve(lfb, y * kPitch, kPitch);
        for (uint32_t x = 0; x < 640; ++x) {
            uint16_t c = TestColour(x, y);
            row[x * 2] = uint8_t(c);
            row[x * 2 + 1] = uint8_t(c >> 8);
        }
    }
    Int10(0x0003);

    Picture shot = ReadPng(path_);
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    for (uint32_t y = 0; y < 480; ++y)
        for (uint32_t x = 0; x < 640; ++x)
            if (shot.At(x, y) != Widened(TestColour(x, y)))
                FAIL() << "pixel " << x << "," << y << " is " << std::hex << shot.At(x, y);

    // Ending in text mode after that keeps the graphics screenshot.
    std::string taken = FileBytes(path_);
    machine::Shutdown();
    EXPECT_EQ(FileBytes(path_), taken);
}

TEST_F(Screenshot, ExitInGraphicsShowsTheVisibleScreenFromTheDisplayStart) {
    ASSERT_EQ(Int10(0x4F02, 0x0101), 0x004F);
    uint8_t* vram = machine::detail::VideoMemory();
    for (uint32_t y = 0; y < 600; ++y) std::memset(vram + y * 640, int(y & 0xFF), 640);
    ASSERT_EQ(Int10(0x4F07, 0, 0, 10), 0x004F);
    const uint8_t* dac = machine::CurrentVideoState().dacPalette;
    auto widen = [](uint8_t v) { return uint32_t(v << 2 | v >> 4); };
    uint32_t colour233 = widen(dac[233 * 3]) << 16 | widen(dac[233 * 3 + 1]) << 8 | widen(dac[233 * 3 + 2]);
    machine::Shutdown();

    Picture shot = ReadPng(path_);
    ASSERT_EQ(shot.height, 480u);
    EXPECT_EQ(shot.At(0, 0), 0x55FF55u) << "line 10: colour 10 of the VGA palette";
    EXPECT_EQ(shot.At(639, 5), 0xFFFFFFu) << "line 15: white";
    EXPECT_EQ(shot.At(0, 479), colour233) << "line 489";
    EXPECT_NE(colour233, 0u);
}

// A screenshot that cannot be written whole (here past a file-size limit,
// as on a full disk) leaves the file that was there and says so.
TEST_F(Screenshot, FailedWriteKeepsTheOldFileAndSaysWhy) {
    {
        std::ofstream old(path_, std::ios::binary);
        old << "the last run's picture";
    }
    ASSERT_EQ(Int10(0x4F02, 0x0101), 0x004F);
    uint8_t* vram = machine::detail::VideoMemory();
    for (uint32_t i = 0; i < 640 * 480; ++i) vram[i] = uint8_t(i * 2654435761u >> 24);  // incompressible
    ::testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(4096);
        machine::Shutdown();
    }
    const std::string note = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileBytes(path_), "the last run's picture");
    EXPECT_NE(note.find("not written: File too large"), std::string::npos) << note;
}

// The three text fonts: 9 x 16 in the 25-line mode, 8 x 14 and 8 x 8 after
// the BIOS loads those fonts.  Vertical strokes are two pixels wide,
// horizontal bars one line thick however tall the cell, and only a
// line-drawing character fills the ninth column.
TEST_F(Screenshot, TextScreenIsDrawnWithTheFontOfItsCellHeight) {
    struct Case {
        uint16_t fontFunction;  // 0: the 25-line mode as it boots
        uint32_t width, height, capRow, barRow, lineRow;
    };
    const Case cases[] = {
        {0, 9, 16, 1, 9, 7},
        {0x1111, 8, 14, 0, 8, 6},
        {0x1112, 8, 8, 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        BootMachine(Configure());
        if (c.fontFunction) Int10(c.fontFunction, 0);
        machine::detail::TextScreenWrite("A\xC4");
        uint8_t* cells = machine::LinearToHost(0xB8000, 4);
        cells[1] = cells[3] = 0x1F;  // bright white on blue
        machine::Shutdown();

        Picture shot = ReadPng(path_);
        ASSERT_EQ(shot.width, 80 * c.width);
        ASSERT_EQ(shot.height, 400 / c.height * c.height);
        uint32_t white = 0xFFFFFF, blue = 0x0000AA;
        // 'A': its top is three pixels at columns 2-4, the line above blank.
        EXPECT_EQ(shot.At(1, c.capRow), blue);
        EXPECT_EQ(shot.At(2, c.capRow), white);
        EXPECT_EQ(shot.At(4, c.capRow), white);
        if (c.capRow) {
            EXPECT_EQ(shot.At(2, c.capRow - 1), blue);
        }
        // Its bar across, one line thick; its legs two pixels wide.
        EXPECT_EQ(shot.At(3, c.barRow), white);
        EXPECT_EQ(shot.At(3, c.barRow - 1), blue);
        EXPECT_EQ(shot.At(0, c.barRow - 1), white);
        EXPECT_EQ(shot.At(1, c.barRow - 1), white);
        EXPECT_EQ(shot.At(c.width - 1, c.barRow - 1), blue);
        // The horizontal line runs through the whole cell, ninth column too.
        for (uint32_t x = c.width; x < 2 * c.width; ++x) EXPECT_EQ(shot.At(x, c.lineRow), white) << x;
        EXPECT_EQ(shot.At(c.width, c.lineRow - 1), blue);
        EXPECT_EQ(shot.At(2 * c.width, 0), 0u) << "the next cell is blank on black";
    }
}

// --- Renderer ------------------------------------------------------------------
struct DepthCase {
    uint8_t bitsPerPixel, greenMaskSize;
    std::vector<uint8_t> pixel;
    uint32_t rgb;
};

TEST(Renderer, ReadsEveryDepthAsTheCardLaysItOut) {
    const DepthCase cases[] = {
        {15, 5, {0x00, 0x7C}, 0xFF0000},
        {16, 6, {0xE0, 0x07}, 0x00FF00},
        {16, 5, {0xE0, 0x03}, 0x00FF00},  // a "16-bit" mode with a 5-bit green
        {16, 6, {0x10, 0x84}, 0x848284},  // mid-scale channels widen by repeating their top bits
        {24, 0, {0x10, 0x20, 0x30}, 0x302010},
        {32, 0, {0x10, 0x20, 0x30, 0xFF}, 0x302010},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(int(c.bitsPerPixel));
        std::vector<uint8_t> memory(64, 0);
        std::copy(c.pixel.begin(), c.pixel.end(), memory.begin() + 16 + 2 * c.pixel.size());  // line 1, pixel 2
        machine::VideoState s{};
        s.graphics = true;
        s.width = 2;
        s.height = 2;
        s.bitsPerPixel = c.bitsPerPixel;
        s.greenMaskSize = c.greenMaskSize;
        s.bytesPerLine = 16;
        s.displayStartX = 1;  // start one pixel and one line in
        s.displayStartY = 1;
        s.videoMemory = memory.data();
        s.videoMemorySize = uint32_t(memory.size());
        host::Frame frame;
        host::RenderScreen(s, frame, false);
        ASSERT_EQ(frame.pixels.size(), 4u);
        EXPECT_EQ(frame.pixels[0], 0u);
        EXPECT_EQ(frame.pixels[1], c.rgb);
    }
}

TEST(Renderer, PictureBeyondVideoMemoryIsBlackAndNotRead) {
    std::vector<uint8_t> memory(68, 0xFF);
    machine::VideoState s{};
    s.graphics = true;
    s.width = 8;
    s.height = 4;
    s.bitsPerPixel = 32;
    s.bytesPerLine = 32;
    s.displayStartY = 2;  // line 2 has 4 bytes, line 3 none
    s.videoMemory = memory.data();
    s.videoMemorySize = uint32_t(memory.size());
    host::Frame frame;
    host::RenderScreen(s, frame, false);
    EXPECT_EQ(frame.pixels[0], 0xFFFFFFu);
    EXPECT_EQ(frame.pixels[1], 0u);
    EXPECT_EQ(frame.pixels[8], 0u);
}

TEST(PngWriter, UnwritablePathIsReportedNotFatal) {
    BootMachine(DefaultConfig());
    InstallScreenshotEncoder();
    host::Frame frame{1, 1, {0}};
    std::string error;
    EXPECT_FALSE(host::WritePng("/nonexistent-dir/shot.png", frame, error));
    EXPECT_FALSE(error.empty());
    machine::Shutdown();
}

// The host encodes its screenshots on a heap of its own: a program that
// filled its heap still gets its picture, and finds its heap as it left it.
TEST(PngWriter, ScreenshotOfAProgramWhoseHeapIsFull) {
    machine::Config config = DefaultConfig();
    config.memoryBytes = 256u << 10;
    BootMachine(config);
    InstallScreenshotEncoder();
    std::vector<machine::Selector> held;
    ::testing::internal::CaptureStderr();
    for (machine::Selector s; (s = machine::GlobalAllocFixed(4096)) != 0;) held.push_back(s);
    ::testing::internal::GetCapturedStderr();
    const uint32_t left = machine::TotalFreeMemory();
    host::Frame frame{640, 480, std::vector<uint32_t>(640 * 480, 0x00336699)};
    frame.pixels[640 * 479 + 639] = 0x00FF8000;
    const std::string path = ::testing::TempDir() + "orbex_full_heap_" + std::to_string(getpid()) + ".png";
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(host::WritePng(path, frame, error)) << error;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no note of a heap too small";
    const Picture shot = ReadPng(path);
    std::remove(path.c_str());
    ASSERT_EQ(shot.width, 640u);
    ASSERT_EQ(shot.height, 480u);
    EXPECT_EQ(shot.At(0, 0), 0x336699u);
    EXPECT_EQ(shot.At(639, 479), 0xFF8000u);
    EXPECT_EQ(machine::TotalFreeMemory(), left);
    for (machine::Selector s : held) machine::GlobalFreeBlock(s);
    EXPECT_EQ(machine::TotalFreeMemory(), 256u << 10);
    machine::Shutdown();
}

TEST(PngWriter, WithoutTheLibraryNoScreenshotIsWritten) {
    const machine::ScreenshotEncoder installed = machine::GetScreenshotEncoder();
    machine::SetScreenshotEncoder(nullptr);
    host::Frame frame{1, 1, {0}};
    std::string error;
    const std::string path = ::testing::TempDir() + "orbex_no_encoder.png";
    EXPECT_FALSE(host::WritePng(path, frame, error));
    EXPECT_NE(error.find("library"), std::string::npos) << error;
    EXPECT_FALSE(std::ifstream(path).good());
    machine::SetScreenshotEncoder(installed);
}

// A window asked for where none can be had: the machine runs headless and
// says which settings work here, in one line of its own (nothing from a
// search for a desktop before it); auto falls back without a word.
TEST(WindowDisplay, AskedWithoutADesktopSaysWhichSettingToUse) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("XDG_RUNTIME_DIR");
    struct Case {
        const char* display;
        bool says;
    };
    for (const Case c : {Case{"window", true}, Case{"auto", false}}) {
        SCOPED_TRACE(c.display);
        machine::Config config = DefaultConfig();
        config.display = c.display;
        ::testing::internal::CaptureStderr();
        BootMachine(config);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(machine::detail::DisplayDeliversKeys()) << "headless";
        machine::Shutdown();
        EXPECT_EQ(said.starts_with("Orbex: ORBEX_DISPLAY=window, but no window can be opened"), c.says) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.says ? 1 : 0) << said;
        if (c.says) {
            EXPECT_NE(said.find("ORBEX_DISPLAY=terminal"), std::string::npos) << said;
            EXPECT_NE(said.find("ORBEX_DISPLAY=headless"), std::string::npos) << said;
        }
    }
}

// --- Keys ------------------------------------------------------------------------
struct KeyCase {
    uint32_t usage;
    host::KeyModifiers modifiers;
    uint16_t bios;
};

// The window's pointer: through a high-density output, the letterbox and
// the integer scale, to the frame's pixel and on to the driver's position
// (8 per text cell, whatever the cell's width and height).
TEST(WindowPointer, WindowPointsBecomePicturePixelsAndDriverPositions) {
    struct Case {
        int windowX, windowY, windowW, windowH, outW, outH, pictureX, pictureY, scale;
        int32_t fx, fy;
    };
    const Case cases[] = {
        {0, 0, 1280, 960, 1280, 960, 0, 0, 2, 0, 0},
        {1279, 959, 1280, 960, 1280, 960, 0, 0, 2, 639, 479},
        {61, 21, 1400, 1000, 1400, 1000, 60, 20, 2, 0, 0},       // letterboxed
        {59, 19, 1400, 1000, 1400, 1000, 60, 20, 2, -1, -1},     // the bar: beyond the edge
        {1340, 980, 1400, 1000, 1400, 1000, 60, 20, 2, 640, 480},
        {30, 10, 700, 500, 1400, 1000, 60, 20, 2, 0, 0},         // twice the pixels of the window
        {349, 249, 700, 500, 1400, 1000, 60, 20, 2, 319, 239},
        {100, 100, 640, 480, 640, 480, 0, 0, 0, 100, 100},       // no scale yet: as one
    };
    for (const Case& c : cases) {
        int32_t fx = 0, fy = 0;
        host::WindowToFrame(c.windowX, c.windowY, c.windowW, c.windowH, c.outW, c.outH, c.pictureX,
                            c.pictureY, c.scale, fx, fy);
        EXPECT_EQ(fx, c.fx) << c.windowX << "," << c.windowY;
        EXPECT_EQ(fy, c.fy) << c.windowX << "," << c.windowY;
    }
    int32_t x = 0, y = 0;
    host::PointerOnCard({true, 16}, 123, 45, x, y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);
    host::PointerOnCard({false, 16}, 9 * 79 + 8, 16 * 24 + 15, x, y);  // the last 9 x 16 cell's corner
    EXPECT_EQ(x, 79 * 8 + 7);
    EXPECT_EQ(y, 24 * 8 + 7);
    host::PointerOnCard({false, 8}, 8 * 3, 8 * 49, x, y);  // 8 x 8 cells, 50 lines
    EXPECT_EQ(x, 3 * 8);
    EXPECT_EQ(y, 49 * 8);
}

TEST(KeyMap, HostKeysBecomeBiosKeyWords) {
    const KeyCase cases[] = {
        {4, {}, 0x1E61},                  // a
        {4, {.shift = true}, 0x1E41},     // A
        {4, {.ctrl = true}, 0x1E01},      // Ctrl+A
        {4, {.alt = true}, 0x1E00},       // Alt+A
        {30, {.shift = true}, 0x0221},    // !
        {41, {}, 0x011B},                 // Esc
        {40, {}, 0x1C0D},                 // Enter
        {44, {}, 0x3920},                 // space
        {82, {}, 0x4800},                 // up arrow: extended
        {78, {}, 0x5100},                 // page down
        {58, {}, 0x3B00},                 // F1
        {58, {.shift = true}, 0x5400},    // Shift+F1
        {69, {}, 0x8600},                 // F12
        {43, {.shift = true}, 0x0F00},    // Shift+Tab
        {57, {}, 0},                      // caps lock alone: no key word
        {224, {}, 0},                     // left Ctrl
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(host::BiosKeyForUsage(c.usage, c.modifiers), c.bios) << "usage " << c.usage;
}

// A web page names keys by their place on a US keyboard; each name must
// find the usage the window's scancodes give the same key.
TEST(KeyMap, PageKeyNamesFindTheirUsages) {
    const struct {
        const char* code;
        uint32_t usage;
    } cases[] = {{"KeyA", 4},         {"KeyZ", 29},         {"Digit1", 30},    {"Digit0", 39},
                 {"Enter", 40},       {"Escape", 41},       {"Space", 44},     {"Slash", 56},
                 {"F1", 58},          {"F12", 69},          {"ArrowUp", 82},   {"PageDown", 78},
                 {"NumpadAdd", 87},   {"NumpadDecimal", 99}, {"Numpad0", 98},  {"ShiftLeft", 0},
                 {"Keya", 0},         {"KeyAA", 0},         {"Digit", 0},      {"", 0}};
    for (const auto& c : cases) EXPECT_EQ(host::UsageForKeyCode(c.code), c.usage) << c.code;
    EXPECT_EQ(host::BiosKeyForUsage(host::UsageForKeyCode("Equal"), {.shift = true}), 0x0D2B)
        << "Shift+= is +, tubeview's faster";
}

}  // namespace
}  // namespace orbex::testing
