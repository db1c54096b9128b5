// tubeview run as a user runs it, headless with the virtual clock and key
// scripts: the screenshots are checked against frames computed here on
// their own from the table generation, the render rule and the texture
// files, and the program's state at its end against the keys.  The render
// rows of every depth, plain and vector, are checked in-process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "core/startup.h"
#include "demos/tubeview/program.h"
#include "demos/tubeview/render.h"
#include "demos/tubeview/tables.h"
#include "device/device.h"
#include "device/image.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "support/library_fixture.h"
#include "support/reference_png.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;
const char* const kTextureFiles[4] = {"map08.png", "map05.png", "map02.png", "map01.png"};

using orbex::testing::ReadRgbPng;
using Picture = orbex::testing::RgbPicture;

// A colour as the screen holds it: 5:6:5 or 5:5:5, each channel narrowed by
// dropping its low bits; a screenshot pixel back to that form (the
// screenshot widens a field by repeating its top bits).
struct ScreenFormat {
    int greenBits;
    uint16_t Pack(const uint8_t* rgb) const {
        return uint16_t((rgb[0] >> 3) << (5 + greenBits) | (rgb[1] >> (8 - greenBits)) << 5 |
                        rgb[2] >> 3);
    }
};

// The tables as the tunnel's spiral makes them, starting from zeros.
struct Tables {
    std::vector<uint8_t> depth, angle;
};

Tables ExpectedTables() {
    Tables t{std::vector<uint8_t>(kPixels, 0), std::vector<uint8_t>(kPixels, 0)};
    const double step = 320.0 / kWidth * 0.7, growth = 320.0 / kWidth * 0.02;
    double r = 207, a = 1023, z = 1;
    while (r >= 0) {
        const double theta = a * 2 * std::numbers::pi / 1024;
        const double x = std::nearbyint(std::sin(theta) * r * 2 + kWidth / 2.0);
        const double y = std::nearbyint(std::cos(theta) * r * 2 + kHeight / 2.0);
        a -= step;
        if (a < 0) {
            a += 1024;
            z += z * growth;
            r -= step;
        }
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            t.depth[i] = uint8_t(int64_t(std::nearbyint(z)) & 0xFF);
            t.angle[i] = uint8_t(int64_t(std::nearbyint(z - a / 4)) & 0xFF);
        }
    }
    return t;
}

// The depth table's rotations, as index arithmetic.
void RotateUp(std::vector<uint8_t>& d) { std::rotate(d.begin(), d.begin() + kWidth, d.end()); }
void RotateDown(std::vector<uint8_t>& d) { std::rotate(d.begin(), d.end() - kWidth, d.end()); }
void RotateLeft(std::vector<uint8_t>& d) { std::rotate(d.begin(), d.begin() + 1, d.end()); }

// The motion of steps 1..steps: eight phases of 64 steps, each moving left
// or not and down or up.
void Move(std::vector<uint8_t>& depth, int steps) {
    const bool left[8] = {false, false, true, true, true, true, false, false};
    const bool down[8] = {false, true, true, false, false, true, true, false};
    for (int s = 1; s <= steps; ++s) {
        const int phase = (s - 1) / 64;
        if (left[phase]) RotateLeft(depth);
        if (down[phase]) RotateDown(depth); else RotateUp(depth);
    }
}

// The frame of `offset`: each pixel the texel at row (depth + offset) mod
// 256, column angle, in the screen's format.
std::vector<uint16_t> ExpectedFrame(const Tables& t, const Picture& texture, ScreenFormat format,
                                    uint16_t offset) {
    std::vector<uint16_t> frame(kPixels);
    for (int i = 0; i < kPixels; ++i)
        frame[i] = format.Pack(texture.At(t.angle[i], (t.depth[i] + offset) & 255));
    return frame;
}

// The logo's corner (160 x 64 from row 479 - 64) and the help text's lines.
bool Covered(int x, int y) {
    return (x < 160 && y >= 415 && y < 479) || (x < 300 && y >= 16 && y < 110);
}

// The first pixel where the screenshot differs from `expected`, outside the
// logo and the help text.
::testing::AssertionResult ShowsFrame(const Picture& shot, const std::vector<uint16_t>& expected,
                                      ScreenFormat format) {
    if (shot.width != kWidth || shot.height != kHeight)
        return ::testing::AssertionFailure() << "no 640 x 480 screenshot";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!Covered(x, y) && format.Pack(shot.At(x, y)) != expected[y * kWidth + x])
                return ::testing::AssertionFailure() << "first difference at x " << x << ", y " << y;
    return ::testing::AssertionSuccess();
}

fs::path& ResultDirectory() {
    static fs::path directory;
    return directory;
}

orbex::machine::ExitProcedure previousExit = nullptr;
// Runs after the program's own end: leaves its state for the test.
void WriteState() {
    orbex::machine::SetExitProcedure(previousExit);
    const tubeview::State& s = tubeview::ProgramState();
    std::ofstream(ResultDirectory() / "state")
        << s.textureOffset << ' ' << s.speed << ' ' << s.motionOn << ' ' << s.motionStep << ' '
        << s.currentTexture << ' ' << s.targetTexture << ' ' << int(s.lastKey) << ' ' << s.flipping << '\n';
    std::fputs(orbex::machine::KeyPressed() ? "keys left\n" : "keyboard empty\n", stderr);
}

struct RunOptions {
    std::string card = "vbe2", cpu = "host", keys = "Esc";
    uint32_t memoryBytes = 64u << 20;
};

// Runs tubeview in `directory` as the machine's program: the death-test
// child boots, starts the library, leaves dirty memory behind for the
// program's blocks, and runs it; stdout goes to stderr so the console text
// can be matched.
[[noreturn]] void RunTubeview(const fs::path& directory, const RunOptions& run) {
    fs::current_path(directory);
    ResultDirectory() = directory;
    dup2(2, 1);
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.card = run.card;
    config.cpu = run.cpu;
    config.keys = run.keys;
    config.memoryBytes = run.memoryBytes;
    config.screenshot = (directory / "shot.png").string();
    config.stdinText = "\n";  // the start-up's wait for Enter without a card
    orbex::machine::Boot(config);
    orbex::StartOrbex();
    // Memory as a program before it would leave it: blocks allocated later
    // start with these bytes, not with zeros.
    orbex::Selector dirty = 0;
    const uint32_t size = std::min<uint32_t>(orbex::machine::LargestFreeBlock(), 8u << 20);
    orbex::AllocBlock(dirty, size);
    if (dirty) std::fill_n(orbex::HostPointer({0, dirty}, size), size, 0xA5);
    orbex::FreeBlock(dirty);
    previousExit = orbex::machine::GetExitProcedure();
    orbex::machine::SetExitProcedure(WriteState);
    tubeview::Run();
}

class TubeviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("tubeview-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(dir_ / "images");
        for (const char* name : {"map08.png", "map05.png", "map02.png", "map01.png", "orbexsm2.png"})
            fs::copy_file(Source(name), dir_ / "images" / name);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static fs::path Source(const std::string& name) {
        return fs::path(ORBEX_SOURCE_DIR) / "images" / name;
    }
    static Picture Texture(int index) {
        std::optional<Picture> p = ReadRgbPng(Source(kTextureFiles[index]));
        EXPECT_TRUE(p && p->width == 256 && p->height == 256);
        return p.value_or(Picture{256, 256, std::vector<uint8_t>(256 * 256 * 3)});
    }

    // Runs the program to its end; returns the screenshot and reads the state.
    Picture RunToEnd(const RunOptions& run) {
        EXPECT_EXIT(RunTubeview(dir_, run), ::testing::ExitedWithCode(0), "keyboard empty");
        std::ifstream in(dir_ / "state");
        int motion = 0, key = 0, flipping = 0;
        in >> state_.textureOffset >> state_.speed >> motion >> state_.motionStep >>
            state_.currentTexture >> state_.targetTexture >> key >> flipping;
        EXPECT_TRUE(in) << "no state";
        state_.motionOn = motion != 0;
        state_.lastKey = uint8_t(key);
        state_.flipping = flipping != 0;
        std::optional<Picture> shot = ReadRgbPng(dir_ / "shot.png");
        EXPECT_TRUE(shot.has_value());
        return shot.value_or(Picture{});
    }
    // The offset of the frame shown at the end: the one before the last add.
    uint16_t ShownOffset() const { return uint16_t(state_.textureOffset - state_.speed); }

    fs::path dir_;
    tubeview::State state_;
};

// The first frame on each 15- and 16-bit card and on a processor with and
// without MMX: Esc waits from the start, so the loop shows one frame.
struct Machine {
    const char* card;
    const char* cpu;
    int greenBits;
};
void PrintTo(const Machine& m, std::ostream* out) { *out << m.card << " on " << m.cpu; }
class TubeviewFirstFrameTest : public TubeviewTest,
                               public ::testing::WithParamInterface<Machine> {};

TEST_P(TubeviewFirstFrameTest, MatchesTheTablesAndTheFirstTexture) {
    const Machine m = GetParam();
    const Picture shot = RunToEnd({m.card, m.cpu, "Esc"});
    EXPECT_EQ(state_.textureOffset, 2);
    const ScreenFormat format{m.greenBits};
    EXPECT_TRUE(ShowsFrame(shot, ExpectedFrame(ExpectedTables(), Texture(0), format, 0), format));
}

INSTANTIATE_TEST_SUITE_P(
    Machines, TubeviewFirstFrameTest,
    ::testing::Values(Machine{"vbe2", "pentium", 6}, Machine{"vbe2", "mmx", 6},
                      Machine{"vbe12", "mmx", 6}, Machine{"split", "pentium", 6},
                      Machine{"vbe15", "pentium", 5}, Machine{"vbe15", "mmx", 5}),
    [](const auto& info) { return std::string(info.param.card) + "_" + info.param.cpu; });

TEST_F(TubeviewTest, SpeedZeroStandsStillAndNeverGoesBelowZero) {
    // Frame 1 adds 2 and reads the first -, frame 2 adds 1, then nothing moves.
    for (const char* keys : {"-; -; wait 1s; Esc", "-; -; -; -; -; wait 2s; Esc"}) {
        SCOPED_TRACE(keys);
        const Picture shot = RunToEnd({"vbe2", "host", keys});
        EXPECT_EQ(state_.speed, 0);
        EXPECT_EQ(state_.textureOffset, 3);
        EXPECT_TRUE(ShowsFrame(shot, ExpectedFrame(ExpectedTables(), Texture(0), {6}, 3), {6}));
    }
}

TEST_F(TubeviewTest, SpeedNeverGoesAboveTen) {
    RunToEnd({"vbe2", "host", "+; +; +; +; +; +; +; +; +; +; +; +; wait 1s; Esc"});
    EXPECT_EQ(state_.speed, 10);
}

TEST_F(TubeviewTest, MMovesTheDepthTableOneMotionStepAFrame) {
    const Picture shot = RunToEnd({"vbe2", "host", "M; wait 3s; Esc"});
    ASSERT_TRUE(state_.motionOn);
    ASSERT_GT(state_.motionStep, 130);  // into the third phase: left and down
    // The shown frame was drawn before the last step was taken.
    Tables tables = ExpectedTables();
    Move(tables.depth, state_.motionStep - 2);
    EXPECT_TRUE(ShowsFrame(shot, ExpectedFrame(tables, Texture(0), {6}, ShownOffset()), {6}));
}

// The same key script gives the same screenshots, and so does every
// processor outside a cross-fade (where the plain and the MMX mix differ by
// design): with MMX or without, paced on the time-stamp counter or, on the
// 386 and 486, on the interval timer after seconds of clock calibration.
// The scripts end while the help text fades in and while it fades out.
TEST_F(TubeviewTest, SameScriptSamePictures) {
    for (const char* keys : {"M; wait 0.4s; +; +; wait 0.3s; Esc", "wait 5.4s; Esc"}) {
        SCOPED_TRACE(keys);
        const Picture first = RunToEnd({"vbe2", "mmx", keys});
        ASSERT_EQ(first.rgb.size(), size_t(kPixels) * 3);
        for (const char* cpu : {"mmx", "pentium", "k6-2", "486", "386"}) {
            SCOPED_TRACE(cpu);
            EXPECT_TRUE(RunToEnd({"vbe2", cpu, keys}).rgb == first.rgb);
        }
    }
}

// A texture key fades for two seconds; afterwards the tunnel shows that
// texture.  The help text offers 1 and 2, but 3 and 4 work as well.
TEST_F(TubeviewTest, CrossFadesToTheThirdAndFourthTexture) {
    for (const int index : {2, 3}) {
        SCOPED_TRACE(index);
        const std::string keys = "wait 0.5s; " + std::to_string(index + 1) + "; wait 2.5s; Esc";
        const Picture shot = RunToEnd({"vbe2", "host", keys});
        EXPECT_EQ(state_.currentTexture, index);
        EXPECT_EQ(state_.targetTexture, index);
        EXPECT_TRUE(ShowsFrame(shot, ExpectedFrame(ExpectedTables(), Texture(index), {6}, ShownOffset()), {6}));
    }
}

// In the middle of a fade from the texture shown to itself both mixes (the
// plain processor's and the MMX one, which differ in general) give that
// texture back unchanged.
TEST_F(TubeviewTest, FadeToTheTextureShownLeavesItUnchanged) {
    for (const char* cpu : {"pentium", "mmx"}) {
        SCOPED_TRACE(cpu);
        const Picture shot = RunToEnd({"vbe2", cpu, "wait 0.5s; 1; wait 1s; Esc"});
        EXPECT_EQ(state_.targetTexture, 0);
        EXPECT_TRUE(ShowsFrame(shot, ExpectedFrame(ExpectedTables(), Texture(0), {6}, ShownOffset()), {6}));
    }
}

// The help text is added to the frame: the largest step of the red field
// that it adds in its region.
int HelpBrightness(const Picture& shot, const std::vector<uint16_t>& expected) {
    int most = 0;
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 260; ++x)
            most = std::max(most, (ScreenFormat{6}.Pack(shot.At(x, y)) >> 11) - (expected[y * kWidth + x] >> 11));
    return most;
}

// Half a second into its fade-out the help text is still bright; H then
// starts it again from level 0, so two frames later it is barely there.
TEST_F(TubeviewTest, HDuringTheFadeOutStartsTheHelpFromLevelZero) {
    const Tables tables = ExpectedTables();
    const Picture fading = RunToEnd({"vbe2", "host", "wait 5.53s; Esc"});
    EXPECT_GE(HelpBrightness(fading, ExpectedFrame(tables, Texture(0), {6}, ShownOffset())), 6);
    const Picture restarted = RunToEnd({"vbe2", "host", "wait 5.5s; H; wait 30ms; Esc"});
    EXPECT_LE(HelpBrightness(restarted, ExpectedFrame(tables, Texture(0), {6}, ShownOffset())), 1);
}

// F draws every frame into the page not shown and flips to it, and F again
// goes back to one page: the pictures stay those of one page, with the help
// text over the tunnel, on a card that flips (vbe2, drawn straight into its
// page), one that cannot (vbe12: the copied pages) and a banked one (split:
// drawn through the frame image).
TEST_F(TubeviewTest, FlippingShowsTheSamePictures) {
    for (const char* card : {"vbe2", "vbe12", "split"}) {
        SCOPED_TRACE(card);
        const Picture single = RunToEnd({card, "mmx", "wait 0.5s; Esc"});
        EXPECT_FALSE(state_.flipping);
        EXPECT_TRUE(RunToEnd({card, "mmx", "F; wait 0.5s; Esc"}).rgb == single.rgb);
        EXPECT_TRUE(state_.flipping);
        EXPECT_TRUE(RunToEnd({card, "mmx", "F; F; wait 0.5s; Esc"}).rgb == single.rgb);
        EXPECT_FALSE(state_.flipping);
    }
}

// An arrow key reads as 0 and a scan code that is the code of a letter
// (Right: 'M'); the program takes the pair as one key that does nothing.
TEST_F(TubeviewTest, ArrowKeysDoNothing) {
    RunToEnd({"vbe2", "host", "Right; Up; wait 1s; Esc"});
    EXPECT_FALSE(state_.motionOn);
    EXPECT_EQ(state_.speed, 2);
}

TEST_F(TubeviewTest, NoGraphicsModeEndsWithItsMessage) {
    EXPECT_EXIT(RunTubeview(dir_, {"none", "host", "Esc"}), ::testing::ExitedWithCode(0),
                "Orbex -- application error\r?\nError while initializing video mode\r?\nQuitting...");
}

// The images load after "Please wait, generating tables..." is drawn: the
// screen as the report leaves it shows the white text at the top left and
// nothing else.
TEST_F(TubeviewTest, MissingImagesEndWithTheErrorReport) {
    for (const char* name : {"map02.png", "orbexsm2.png"}) {
        SCOPED_TRACE(name);
        fs::remove(dir_ / "images" / name);
        EXPECT_EXIT(RunTubeview(dir_, {}), ::testing::ExitedWithCode(0),
                    "Orbex -- application error(.|\n)*File error(.|\n)*Quitting...");
        fs::copy_file(Source(name), dir_ / "images" / name);
        const std::optional<Picture> shot = ReadRgbPng(dir_ / "shot.png");
        ASSERT_TRUE(shot && shot->width == kWidth && shot->height == kHeight);
        int white = 0, other = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = shot->At(x, y);
                const bool isWhite = p[0] == 255 && p[1] == 255 && p[2] == 255;
                white += isWhite && x < 33 * 8 && y < 8;
                other += !isWhite && (p[0] | p[1] | p[2]) != 0;
            }
        EXPECT_GT(white, 100);
        EXPECT_EQ(other, 0);
        fs::remove(dir_ / "shot.png");
    }
}

// A texture smaller than 256 x 256 would be read beyond its end.
TEST_F(TubeviewTest, SmallTextureEndsWithTheErrorReport) {
    fs::remove(dir_ / "images" / "map05.png");
    fs::copy_file(Source("orbexsm2.png"), dir_ / "images" / "map05.png");
    EXPECT_EXIT(RunTubeview(dir_, {}), ::testing::ExitedWithCode(0),
                "Image has got wrong size(.|\n)*Quitting...");
}

// Too little memory for the frame, the tables or the textures: the error
// report, never a machine fault.
TEST_F(TubeviewTest, TooLittleMemoryEndsWithTheErrorReport) {
    for (const uint32_t memory : {400u << 10, 1200u << 10, 1600u << 10}) {
        SCOPED_TRACE(memory);
        EXPECT_EXIT(RunTubeview(dir_, {"vbe2", "host", "Esc", memory}), ::testing::ExitedWithCode(0),
                    "Orbex -- application error(.|\n)*(Out of memory|Memory allocation error)"
                    "(.|\n)*Quitting...");
    }
}

// The render rows of every depth, plain and vector, against the rule on
// random tables: a frame and textures whose rows are longer than their
// pixels (the frame 37 pixels wide; a 300-wide texture as well as a
// 256-wide one), so every image is stepped by its own line length.
class TunnelRenderTest : public orbex::testing::LibraryTest {
protected:
    void TearDown() override {
        tubeview::FreeTables(tables_);
        LibraryTest::TearDown();
    }
    template <typename Pixel>
    static Pixel At(const orbex::Image& image, uint32_t x, uint32_t y) {
        Pixel p;
        std::memcpy(&p, orbex::HostPointer(orbex::ImagePixels(image), image.bytesPerLine * image.height) +
                            y * image.bytesPerLine + x * sizeof(Pixel),
                    sizeof(Pixel));
        return p;
    }
    template <typename Pixel>
    void Check(uint16_t depth, uint16_t textureWidth) {
        SCOPED_TRACE(::testing::Message() << "depth " << depth << ", texture width " << textureWidth);
        constexpr uint32_t w = 37, h = 9;
        std::mt19937 random(depth * 1000 + textureWidth);
        ASSERT_TRUE(tubeview::AllocTables(tables_, w, h));
        uint8_t* d = orbex::HostPointer({0, tables_.depth}, w * h);
        uint8_t* a = orbex::HostPointer({0, tables_.angle}, w * h);
        for (uint32_t i = 0; i < w * h; ++i) d[i] = uint8_t(random()), a[i] = uint8_t(random());
        orbex::Image texture{}, frame{};
        ASSERT_EQ(orbex::AllocImage(texture, textureWidth, 256, depth, 0, 0), 0);
        ASSERT_EQ(orbex::AllocImage(frame, w, h, depth, 0, 0), 0);
        const uint32_t size = texture.bytesPerLine * 256;
        uint8_t* t = orbex::HostPointer(orbex::ImagePixels(texture), size);
        for (uint32_t i = 0; i < size; ++i) t[i] = uint8_t(random());
        for (const uint32_t features : {0u, orbex::kCpuMmx}) {
            tubeview::BindRenderRoutines(features);
            for (const uint16_t offset : {0, 1, 200, 0x1FF}) {
                tubeview::RenderTunnel(tables_, texture, frame, offset);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t i = y * w + x;
                        ASSERT_EQ(At<Pixel>(frame, x, y), At<Pixel>(texture, a[i], (d[i] + offset) & 255))
                            << "features " << features << ", offset " << offset << ", x " << x << ", y " << y;
                    }
            }
        }
        orbex::FreeImage(frame);
        orbex::FreeImage(texture);
        tubeview::FreeTables(tables_);
    }
    tubeview::Tables tables_;
};

TEST_F(TunnelRenderTest, EveryDepthFollowsTheRuleInBothForms) {
    for (const uint16_t width : {256, 300}) {
        Check<uint8_t>(8, width);
        Check<uint16_t>(15, width);
        Check<uint16_t>(16, width);
        Check<uint32_t>(32, width);
    }
}

// Memory that held something before: the tables start as zeros, and the
// pixels the spiral does not reach keep them.  (At 640 x 480 the spiral
// reaches every pixel; the corners of a larger frame lie beyond it.)
TEST_F(TunnelRenderTest, TablesStartClearedAndUnreachedPixelsStayZero) {
    constexpr uint32_t w = 1000, h = 900;
    orbex::Selector dirty = 0;
    orbex::AllocBlock(dirty, 3 * w * h);
    ASSERT_NE(dirty, 0);
    std::fill_n(orbex::HostPointer({0, dirty}, 3 * w * h), 3 * w * h, 0xA5);
    orbex::FreeBlock(dirty);
    ASSERT_TRUE(tubeview::AllocTables(tables_, w, h));
    const uint8_t* d = orbex::HostPointer({0, tables_.depth}, w * h);
    const uint8_t* a = orbex::HostPointer({0, tables_.angle}, w * h);
    EXPECT_TRUE(std::all_of(d, d + w * h, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(a, a + w * h, [](uint8_t b) { return b == 0; }));
    tubeview::GenerateTables(tables_);
    for (const uint32_t corner : {0u, w - 1, (h - 1) * w, w * h - 1}) {
        EXPECT_EQ(d[corner], 0);
        EXPECT_EQ(a[corner], 0);
    }
    EXPECT_NE(d[(h / 2) * w + w / 2 + 100], 0);  // inside the spiral
}

TEST_F(TunnelRenderTest, TwentyFourBitsDrawNothing) {
    ASSERT_TRUE(tubeview::AllocTables(tables_, 16, 4));
    orbex::Image texture{}, frame{};
    ASSERT_EQ(orbex::AllocImage(texture, 256, 256, 24, 0, 0), 0);
    ASSERT_EQ(orbex::AllocImage(frame, 16, 4, 24, 0, 0), 0);
    uint8_t* f = orbex::HostPointer(orbex::ImagePixels(frame), frame.bytesPerLine * 4);
    std::fill_n(f, frame.bytesPerLine * 4, 0x5A);
    tubeview::RenderTunnel(tables_, texture, frame, 0);
    EXPECT_TRUE(std::all_of(f, f + frame.bytesPerLine * 4, [](uint8_t b) { return b == 0x5A; }));
}

}  // namespace
