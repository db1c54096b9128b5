// frondview run as a user runs it, headless with the virtual clock, on the
// 16-bit and the 15-bit card: the screenshot is checked pixel by pixel
// against a gradient and a fern computed here on their own, from the seed
// the program drew from.  The steps of the fern (the choice of map, the
// first point, the clipping and the saturation of repeated visits) are
// checked in-process on the program's own code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/startup.h"
#include "demos/frondview/fern.h"
#include "demos/frondview/program.h"
#include "device/device.h"
#include "device/image.h"
#include "machine/machine.h"
#include "support/library_fixture.h"
#include "support/reference_png.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 480;
constexpr int kLast = kHeight - 1;  // H: the viewport's extent
// The logo's corner: 160 x 64 pixels from (0, H - 64).
constexpr int kLogoWidth = 160, kLogoTop = kLast - 64, kLogoBottom = kLast - 1;

bool InLogo(int x, int y) { return x < kLogoWidth && y >= kLogoTop && y <= kLogoBottom; }

using Shot = orbex::testing::RgbPicture;

// The green channel of a 15- or 16-bit screen: its field width, and the
// field's value in a screenshot (which widens a field by repeating its top
// bits, so the top bits are the field).
struct GreenField {
    int bits;
    int FromShot(uint8_t green) const { return green >> (8 - bits); }
    int Max() const { return (1 << bits) - 1; }
    int OfByte(int g) const { return g >> (8 - bits); }  // as PackColor narrows
};

// Row i's gradient green: the nearest integer (half to even) of i / H * 255.
int GradientGreen(int i) { return int(std::nearbyint(double(i) / kLast * 255)); }

fs::path& ResultDirectory() {
    static fs::path directory;
    return directory;
}

orbex::machine::ExitProcedure previousExit = nullptr;
// Runs after the program's own end: leaves the generator's last seed for the
// test, which steps back from it to the seed the fern started from.
void WriteSeed() {
    orbex::machine::SetExitProcedure(previousExit);
    std::ofstream(ResultDirectory() / "seed") << orbex::machine::RandomSeed();
    std::fputs("frondview ended\n", stderr);
}

// Runs frondview in `directory` as the machine's program, on `card`: the
// death-test child boots, starts the library and runs it; stdout goes to
// stderr so the console text can be matched.
[[noreturn]] void RunFrondview(const fs::path& directory, const std::string& card,
                               const fs::path& screenshot) {
    fs::current_path(directory);
    ResultDirectory() = directory;
    dup2(2, 1);
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.card = card;
    config.keys = "wait 1s; a";
    config.screenshot = screenshot.string();
    config.stdinText = "\n";  // the start-up's wait for Enter without a card
    orbex::machine::Boot(config);
    orbex::StartOrbex();
    previousExit = orbex::machine::GetExitProcedure();
    orbex::machine::SetExitProcedure(WriteSeed);
    frondview::Run();
}

// The generator's step and its inverse: seed * 134775813 + 1 modulo 2^32.
constexpr uint32_t kMultiplier = 134775813u;
constexpr uint32_t Inverse(uint32_t a) {
    uint32_t x = a;  // Newton's iteration doubles the correct low bits
    for (int i = 0; i < 5; ++i) x *= 2 - a * x;
    return x;
}
static_assert(Inverse(kMultiplier) * kMultiplier == 1);

uint32_t StepBack(uint32_t seed, uint32_t steps) {
    for (uint32_t i = 0; i < steps; ++i) seed = (seed - 1) * Inverse(kMultiplier);
    return seed;
}

// How often each pixel of the 640 x 480 screen is visited by the points of
// the iteration from `seed`, for the maps and mapping the program uses.
std::vector<int> Visits(uint32_t seed, uint32_t points) {
    struct Coefficients {
        double xx, xy, yx, yy, dx, dy;
    };
    const Coefficients maps[4] = {{0, 0, 0, 0.16, 0, 0},
                                  {0.2, -0.26, 0.23, 0.22, 0, 1.6},
                                  {-0.15, 0.28, 0.26, 0.24, 0, 0.44},
                                  {0.85, 0.04, -0.04, 0.85, 0, 1.6}};
    std::vector<int> visits(size_t(kWidth) * kHeight, 0);
    orbex::machine::RandomSeed() = seed;
    double x = 0, y = 0;
    for (uint32_t n = 0; n < points; ++n) {
        const uint32_t r = orbex::machine::Random(1000);
        const Coefficients& m = maps[r <= 10 ? 0 : r <= 80 ? 1 : r <= 150 ? 2 : 3];
        const double nx = m.xx * x + m.xy * y + m.dx;
        const double ny = m.yx * x + m.yy * y + m.dy;
        x = nx;
        y = ny;
        // centre 319, base 450, scales 79 and 43 on a 640 x 480 screen
        const double px = std::nearbyint(79 * x + 319), py = std::nearbyint(450 - 43 * y);
        if (px >= 0 && px < kWidth && py >= 0 && py < kHeight) ++visits[size_t(py) * kWidth + size_t(px)];
    }
    return visits;
}

class FrondviewRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / ("frondview-" + std::to_string(getpid()) + "-" + name);
        fs::create_directories(dir_ / "images");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void InstallLogo() {
        fs::copy_file(fs::path(ORBEX_SOURCE_DIR) / "images" / "orbexsm2.png",
                      dir_ / "images" / "orbexsm2.png");
    }
    // Runs the program to its end; returns the screenshot.
    Shot Run(const std::string& card, const std::string& shotName = "shot.png") {
        EXPECT_EXIT(RunFrondview(dir_, card, dir_ / shotName), ::testing::ExitedWithCode(0),
                    "frondview ended");
        std::optional<Shot> shot = orbex::testing::ReadRgbPng(dir_ / shotName);
        EXPECT_TRUE(shot.has_value());
        if (!shot || shot->width != kWidth || shot->height != kHeight) {
            ADD_FAILURE() << "no 640 x 480 screenshot";
            return Shot{};
        }
        return *shot;
    }
    uint32_t LastSeed() {
        uint32_t seed = 0;
        EXPECT_TRUE(std::ifstream(dir_ / "seed") >> seed);
        return seed;
    }

    fs::path dir_;
};

// On the 16-bit card (vbe2) and the 15-bit one (vbe15).
class FrondviewTest : public FrondviewRunTest, public ::testing::WithParamInterface<const char*> {
protected:
    Shot Run(const std::string& shotName = "shot.png") {
        return FrondviewRunTest::Run(GetParam(), shotName);
    }
    GreenField Green() const { return {std::string(GetParam()) == "vbe15" ? 5 : 6}; }
};

// Rows above the fern's tip and below its stem hold the gradient alone.
TEST_P(FrondviewTest, RowsOutsideTheFernHoldTheGradient) {
    InstallLogo();
    const Shot shot = Run();
    ASSERT_FALSE(shot.rgb.empty());
    const GreenField green = Green();
    for (int y = 0; y <= kLast; ++y) {
        if (y >= 20 && y <= 450) continue;  // the fern's rows
        for (int x = 0; x < kWidth; ++x) {
            if (InLogo(x, y)) continue;
            const uint8_t* p = shot.At(x, y);
            ASSERT_EQ(p[0], 0) << "x " << x << ", y " << y;
            ASSERT_EQ(p[2], 0) << "x " << x << ", y " << y;
            ASSERT_EQ(green.FromShot(p[1]), green.OfByte(GradientGreen(y))) << "x " << x << ", y " << y;
        }
    }
}

// Every pixel outside the logo is the gradient plus one green step per visit
// of the fern computed here, saturated at full green; a second run shows the
// same picture.
TEST_P(FrondviewTest, DrawsTheFernOfItsSeed) {
    InstallLogo();
    const Shot shot = Run();
    ASSERT_FALSE(shot.rgb.empty());
    const uint32_t points = kLast * 600 + 1;
    const std::vector<int> visits = Visits(StepBack(LastSeed(), points), points);
    const GreenField green = Green();
    const int step = green.bits == 5 ? 1 : 2;
    int saturated = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (InLogo(x, y)) continue;
            const uint8_t* p = shot.At(x, y);
            const int v = visits[size_t(y) * kWidth + x];
            const int expected = std::min(green.OfByte(GradientGreen(y)) + v * step, green.Max());
            saturated += v > 0 && expected == green.Max();
            ASSERT_EQ(p[0] | p[2], 0) << "x " << x << ", y " << y;
            ASSERT_EQ(green.FromShot(p[1]), expected) << "x " << x << ", y " << y << ", visits " << v;
        }
    }
    EXPECT_GT(saturated, 100);  // the stem's pixels are visited far more often than full green needs
    const Shot again = Run("again.png");
    EXPECT_TRUE(again.rgb == shot.rgb) << "the same machine drew another picture";
}

INSTANTIATE_TEST_SUITE_P(Cards, FrondviewTest, ::testing::Values("vbe2", "vbe15"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(FrondviewRunTest, MissingLogoEndsWithTheErrorReport) {
    EXPECT_EXIT(RunFrondview(dir_, "vbe2", dir_ / "shot.png"), ::testing::ExitedWithCode(0),
                "Orbex -- application error(.|\n)*Importance: (.|\n)*File error(.|\n)*Quitting...");
}

TEST_F(FrondviewRunTest, NoGraphicsModeEndsWithItsMessage) {
    InstallLogo();
    EXPECT_EXIT(RunFrondview(dir_, "none", dir_ / "shot.png"), ::testing::ExitedWithCode(0),
                "Orbex -- application error\r?\nError while initializing video mode(.|\n)*Quitting...");
}

// The fern's steps on the program's own code.
class FernTest : public orbex::testing::LibraryTest {
protected:
    void MakeImage(uint16_t depth) {
        ASSERT_EQ(orbex::AllocImage(image_, kWidth, kHeight, depth, 0, 0), 0);
        ASSERT_TRUE(orbex::CreateImageDevice(device_, image_));
        orbex::ClearDevice(device_);  // a new image holds what its memory held
    }
    void TearDown() override {
        orbex::DestroyImageDevice(device_);
        LibraryTest::TearDown();
    }
    uint32_t Pixel(int x, int y) { return device_.GetPixel(x, y, device_); }

    orbex::Image image_{};
    orbex::Device device_{};
};

TEST_F(FernTest, ThresholdsChooseTheSmallestMapThatCoversR) {
    const struct {
        uint32_t r;
        size_t map;
    } cases[] = {{0, 0}, {10, 0}, {11, 1}, {80, 1}, {81, 2}, {150, 2}, {151, 3}, {999, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(&frondview::ChooseMap(c.r), &frondview::kMaps[c.map]) << "r " << c.r;
}

TEST_F(FernTest, FirstPointLandsBelowTheCentre) {
    MakeImage(16);
    const frondview::Mapping m = frondview::MappingOf(device_);
    EXPECT_EQ(m.centreX, 319);
    EXPECT_EQ(m.baseY, 450);
    EXPECT_EQ(m.scaleX, 79);
    EXPECT_EQ(m.scaleY, 43);
    const frondview::Point leaf = frondview::Apply(frondview::kMaps[3], {});
    EXPECT_DOUBLE_EQ(leaf.x, 0);
    EXPECT_DOUBLE_EQ(leaf.y, 1.6);
    const frondview::Pixel p4 = frondview::PixelOf(m, leaf);  // 450 - 43 * 1.6 = 381.2
    EXPECT_EQ(p4.x, 319);
    EXPECT_EQ(p4.y, 381);
    const frondview::Pixel p1 = frondview::PixelOf(m, frondview::Apply(frondview::kMaps[0], {}));
    EXPECT_EQ(p1.x, 319);
    EXPECT_EQ(p1.y, 450);
}

// A fern placed for the whole image but drawn through a smaller viewport:
// what falls inside is the same fern moved to the viewport's corner, and
// nothing outside changes, so no point wraps into another row.
TEST_F(FernTest, PointsOutsideTheViewportAreDropped) {
    MakeImage(16);
    const frondview::Mapping whole = frondview::MappingOf(device_);
    orbex::machine::RandomSeed() = 12345;
    frondview::Point point;
    frondview::DrawFern(device_, whole, point, 50000);
    std::vector<uint32_t> full(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) full[size_t(y) * kWidth + x] = Pixel(x, y);

    orbex::ClearDevice(device_);
    constexpr int left = 100, top = 50, right = 400, bottom = 300;
    orbex::SetViewport(device_, left, top, right, bottom);
    orbex::machine::RandomSeed() = 12345;
    point = {};
    frondview::DrawFern(device_, whole, point, 50000);
    orbex::SetViewport(device_, 0, 0, kWidth - 1, kHeight - 1);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            const uint32_t expected = inside ? full[size_t(y - top) * kWidth + (x - left)] : 0;
            ASSERT_EQ(Pixel(x, y), expected) << "x " << x << ", y " << y;
        }
    }
}

// Visits to one black pixel: a step of the 5-bit green channel each at 15
// bits (full after 31), two steps of the 6-bit one at 16 bits; no other
// channel changes.
TEST_F(FernTest, RepeatedVisitsSaturateAtFullGreen) {
    const struct {
        uint16_t depth;
        int visits;
        uint32_t green;
    } cases[] = {{15, 1, 1},  {15, 30, 30}, {15, 31, 31}, {15, 40, 31},
                 {16, 1, 2},  {16, 31, 62}, {16, 32, 63}, {16, 40, 63}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << c.depth << ", visits " << c.visits);
        MakeImage(c.depth);
        const uint32_t colour = frondview::VisitColour(device_);
        for (int i = 0; i < c.visits; ++i) device_.AddPixel(7, 5, colour, device_);
        EXPECT_EQ(Pixel(7, 5), c.green << 5);
        EXPECT_EQ(Pixel(8, 5), 0u);
        orbex::DestroyImageDevice(device_);
        orbex::FreeImage(image_);
    }
}

}  // namespace
