// reliefview run as a user runs it, headless with the virtual clock and a key
// script; the screenshot is checked against the lighting arithmetic,
// computed here on its own from the two pictures.  The vector form of the
// lighting loop is checked against the scalar loop frame by frame.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/startup.h"
#include "demos/reliefview/program.h"
#include "demos/reliefview/relief.h"
#include "device/device.h"
#include "device/image.h"
#include "machine/machine.h"
#include "tests/support/reference_png.h"
#include "support/library_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> bytes;
    const uint8_t* At(int x, int y) const {
        return &bytes[(size_t(y) * width + x) * channels];
    }
};

void WritePng(const fs::path& path, const Picture& picture) {
    const orbex::testing::Bytes file = orbex::testing::WritePng(
        uint32_t(picture.width), uint32_t(picture.height), 8,
        picture.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, picture.bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Any PNG as 8-bit RGB.
std::optional<Picture> ReadPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Picture picture{int(image.width), int(image.height), 3, {}};
    picture.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.bytes.data(), 0, nullptr))
        return std::nullopt;
    return picture;
}

// The frame of light position t as 5:6:5 words (the screen is 16 bits on
// the default card), black outside what the light reaches.
std::vector<uint16_t> ExpectedFrame(const Picture& heights, const Picture& colours, int t) {
    const int lx = int(std::nearbyint(std::cos(t / 13.0) * 133 + 320));
    const int ly = int(std::nearbyint(std::sin(t / 23.0) * 133 + 240));
    std::vector<uint16_t> frame(640 * 480, 0);
    const auto h = [&](int x, int y) { return int(*heights.At(x, y)); };
    for (int y = 120; y <= 350; ++y) {
        for (int x = 100; x <= 510; ++x) {
            const int dx = x - lx, dy = y - ly;
            if (dx <= -260 || dx >= 260 || dy <= -260 || dy >= 260) continue;
            if (h(x + 1, y) == 0) continue;
            const int nx = h(x + 1, y) - h(x - 1, y);
            const int ny = h(x, y + 1) - h(x, y - 1);
            const int vx = 127 - std::min(std::abs(dx - nx) / 2, 127);
            const int vy = 127 - std::min(std::abs(dy - ny) / 2, 127);
            const int brightness = vx + vy;
            if (brightness <= 128) continue;
            const int f = brightness - 128;
            const uint8_t* c = colours.At(x, y);  // red, green, blue
            const auto lit = [f](int channel) { return std::min(channel * f / 32, 255); };
            frame[y * 640 + x] =
                uint16_t((lit(c[0]) >> 3) << 11 | (lit(c[1]) >> 2) << 5 | (lit(c[2]) >> 3));
        }
    }
    return frame;
}

std::vector<uint16_t> As565(const Picture& screen) {
    std::vector<uint16_t> words(size_t(screen.width) * screen.height);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint8_t* p = &screen.bytes[i * 3];
        words[i] = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    }
    return words;
}

// The light position whose frame the screen shows, if any.
std::optional<int> FrameShown(const Picture& heights, const Picture& colours,
                              const Picture& screen) {
    const std::vector<uint16_t> shown = As565(screen);
    for (int t = 1; t <= 1200; ++t)
        if (ExpectedFrame(heights, colours, t) == shown) return t;
    return std::nullopt;
}

orbex::machine::ExitProcedure previousExit = nullptr;
// Runs after the program's own end: tells the test whether keys were left.
void ReportKeyboard() {
    orbex::machine::SetExitProcedure(previousExit);
    std::fputs(orbex::machine::KeyPressed() ? "keys left\n" : "keyboard empty\n", stderr);
}

// Runs reliefview in `directory` as the machine's program: the death-test
// child boots, starts the library and runs it; stdout goes to stderr so the
// console text can be matched.
[[noreturn]] void RunReliefview(const fs::path& directory, const std::string& keys,
                                const fs::path& screenshot, uint32_t memoryBytes = 64u << 20) {
    fs::current_path(directory);
    dup2(2, 1);
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.keys = keys;
    config.screenshot = screenshot.string();
    config.memoryBytes = memoryBytes;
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
    orbex::machine::SetExitProcedure(ReportKeyboard);
    reliefview::Run();
}

class ReliefviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("reliefview-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "images");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Install(const Picture& heights, const Picture& colours) {
        WritePng(dir_ / "images" / "bumpchn.png", heights);
        WritePng(dir_ / "images" / "bumpimg.png", colours);
    }
    // Runs the program until the scripted keys; returns the screenshot.
    Picture Run(const std::string& keys = "wait 2s; a; b; c") {
        EXPECT_EXIT(RunReliefview(dir_, keys, dir_ / "shot.png"),
                    ::testing::ExitedWithCode(0), "keyboard empty");
        std::optional<Picture> shot = ReadPng(dir_ / "shot.png");
        EXPECT_TRUE(shot.has_value());
        return shot.value_or(Picture{});
    }

    fs::path dir_;
};

Picture Uniform(int channels, uint8_t value) {
    return {640, 480, channels, std::vector<uint8_t>(640u * 480 * channels, value)};
}

TEST_F(ReliefviewTest, ShowsTheLitPicturesOfAFrame) {
    const fs::path images = fs::path(ORBEX_SOURCE_DIR) / "images";
    const std::optional<Picture> heights = ReadPng(images / "bumpchn.png");
    const std::optional<Picture> colours = ReadPng(images / "bumpimg.png");
    ASSERT_TRUE(heights && colours);
    fs::copy_file(images / "bumpchn.png", dir_ / "images" / "bumpchn.png");
    fs::copy_file(images / "bumpimg.png", dir_ / "images" / "bumpimg.png");
    // The pictures as the program reads them: grey heights, RGB colours.
    Picture grey{heights->width, heights->height, 1, {}};
    for (size_t i = 0; i < heights->bytes.size(); i += 3) grey.bytes.push_back(heights->bytes[i]);

    const Picture shot = Run();
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const std::optional<int> t = FrameShown(grey, *colours, shot);
    ASSERT_TRUE(t.has_value()) << "the screen shows no frame of the light's path";
    EXPECT_GT(*t, 60);  // the light moved for two seconds of frames
}

// A key at once: the screen shows the first frame, lit inside the light's
// window and black outside it, whatever the frame's memory held before.
TEST_F(ReliefviewTest, TheFirstFrameIsDrawnOnACleanFrame) {
    const Picture heights = Uniform(1, 90), colours = Uniform(3, 64);
    Install(heights, colours);
    EXPECT_EQ(FrameShown(heights, colours, Run("a")), 1);
}

TEST_F(ReliefviewTest, ZeroHeightMapLeavesTheScreenBlack) {
    Install(Uniform(1, 0), Uniform(3, 200));
    const Picture shot = Run();
    EXPECT_TRUE(std::all_of(shot.bytes.begin(), shot.bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReliefviewTest, FlatHeightMapLightsThePixelUnderTheLightFully) {
    const Picture heights = Uniform(1, 90), colours = Uniform(3, 64);
    Install(heights, colours);
    // After 2.5 s the light is well inside the lit window (x 100-510,
    // y 120-350) for some frames either way of what start-up takes; around
    // frame 100 to 118 it is above it.
    const Picture shot = Run("wait 2.5s; a; b; c");
    const std::optional<int> t = FrameShown(heights, colours, shot);
    ASSERT_TRUE(t.has_value());
    // Under the light brightness is 254, f = 126: 64 becomes 252.
    const int lx = int(std::nearbyint(std::cos(*t / 13.0) * 133 + 320));
    const int ly = int(std::nearbyint(std::sin(*t / 23.0) * 133 + 240));
    ASSERT_TRUE(lx >= 100 && lx <= 510 && ly >= 120 && ly <= 350) << "frame " << *t;
    EXPECT_EQ(As565(shot)[ly * 640 + lx], (252 >> 3) << 11 | (252 >> 2) << 5 | (252 >> 3));
}

TEST_F(ReliefviewTest, MissingPictureEndsWithTheErrorReport) {
    EXPECT_EXIT(RunReliefview(dir_, "wait 2s; a", dir_ / "shot.png"),
                ::testing::ExitedWithCode(0), "Orbex -- application error(.|\n)*Quitting...");
}

TEST_F(ReliefviewTest, TooSmallPictureEndsWithTheErrorReport) {
    Install(Picture{64, 64, 1, std::vector<uint8_t>(64 * 64, 90)}, Uniform(3, 64));
    EXPECT_EXIT(RunReliefview(dir_, "wait 2s; a", dir_ / "shot.png"),
                ::testing::ExitedWithCode(0), "Image has got wrong size");
}

TEST_F(ReliefviewTest, NoMemoryForTheFrameEndsWithTheErrorReport) {
    // Enough for the start-up and both pictures, not for the frame as well.
    Install(Uniform(1, 90), Uniform(3, 64));
    EXPECT_EXIT(RunReliefview(dir_, "wait 2s; a", dir_ / "shot.png", 2u << 20),
                ::testing::ExitedWithCode(0), "Out of memory(.|\n)*Quitting...");
}

// The lighting loop itself: its vector form against the scalar loop packing
// through the frame device's own PackColor, on random pictures, for light
// positions along the path and around the window's edges.
class LightLoopTest : public orbex::testing::LibraryTest {
protected:
    using Light = reliefview::Light;

    // The source images are exactly as large as the loop reads, so that
    // every read at the window's edges is at the edge of its block.
    void SetUp() override {
        LibraryTest::SetUp();
        const uint16_t width = reliefview::kMinWidth, height = reliefview::kMinHeight;
        ASSERT_EQ(orbex::AllocImage(heights_, width, height, 8, 0, 0), 0);
        ASSERT_EQ(orbex::AllocImage(picture_, width, height, 32, 0, 0), 0);
        for (uint8_t& byte : Bytes(picture_)) byte = uint8_t(random_());
    }

    static std::span<uint8_t> Bytes(const orbex::Image& image) {
        const uint32_t size = image.bytesPerLine * image.height;
        return {orbex::HostPointer(orbex::ImagePixels(image), size), size};
    }

    // Heights drawn from `values`: repeated values make zeros and the
    // steepest slopes as frequent as wanted.
    void FillHeights(const std::vector<uint8_t>& values) {
        for (uint8_t& byte : Bytes(heights_)) byte = values[random_() % values.size()];
    }

    // A 640 x 480 frame at `depth`, its device, and random words as the
    // frame's previous contents, which the pixels that are left keep.
    void MakeFrame(uint16_t depth) {
        ASSERT_EQ(orbex::AllocImage(frame_, 640, 480, depth, 0, 0), 0);
        ASSERT_TRUE(orbex::CreateImageDevice(frameDevice_, frame_));
        previous_.resize(Bytes(frame_).size());
        for (uint8_t& byte : previous_) byte = uint8_t(random_());
    }
    void TearDown() override {
        orbex::DestroyImageDevice(frameDevice_);
        LibraryTest::TearDown();
    }

    template <typename Format>
    ::testing::AssertionResult SameFrames(Light light) {
        const std::span<uint8_t> frame = Bytes(frame_);
        std::memcpy(frame.data(), previous_.data(), frame.size());
        reliefview::detail::LightRows(heights_, picture_, frame_, light, frameDevice_.PackColor);
        const std::vector<uint8_t> scalar(frame.begin(), frame.end());
        std::memcpy(frame.data(), previous_.data(), frame.size());
        reliefview::detail::ForEachRow(heights_, picture_, frame_, light,
                                       reliefview::detail::LightSpanVector<Format>);
        const auto [mismatch, unused] = std::mismatch(frame.begin(), frame.end(), scalar.begin());
        if (mismatch == frame.end()) return ::testing::AssertionSuccess();
        const size_t offset = size_t(mismatch - frame.begin());
        return ::testing::AssertionFailure()
               << "light (" << light.x << ", " << light.y << "): first difference at x "
               << offset % frame_.bytesPerLine / 2 << ", y " << offset / frame_.bytesPerLine;
    }

    // Every light of `lights` on each height map, at 16 and at 15 bits.
    void CheckLights(const std::vector<Light>& lights) {
        const std::vector<std::vector<uint8_t>> maps = {
            {0, 0, 17, 90, 128, 200, 254, 255},  // a quarter zeros, mixed slopes
            {0, 255},                            // only the steepest slopes
            {90},                                // flat: lit around the light
            {0},                                 // nothing lit
        };
        for (const uint16_t depth : {16, 15}) {
            MakeFrame(depth);
            for (size_t m = 0; m < maps.size(); ++m) {
                FillHeights(maps[m]);
                for (const Light light : lights) {
                    SCOPED_TRACE(::testing::Message() << "depth " << depth << ", map " << m);
                    ASSERT_TRUE(depth == 16 ? SameFrames<reliefview::detail::Rgb565>(light)
                                            : SameFrames<reliefview::detail::Rgb555>(light));
                }
            }
            orbex::DestroyImageDevice(frameDevice_);
        }
    }

    std::mt19937 random_{20240611};
    orbex::Image heights_{}, picture_{}, frame_{};
    orbex::Device frameDevice_{};
    std::vector<uint8_t> previous_;
};

TEST_F(LightLoopTest, VectorFormMatchesTheScalarLoopAlongThePath) {
    std::vector<Light> lights;
    for (int t = 1; t <= 400; ++t) lights.push_back(reliefview::LightAt(int16_t(t)));
    CheckLights(lights);
}

// Lights whose reach ends just inside, on or just beyond each edge of the
// window, so spans of 0 to 10 pixels and every ragged end occur, and
// columns and rows at |dx|, |dy| = 259 and 260 meet the window's edges.
TEST_F(LightLoopTest, VectorFormMatchesTheScalarLoopAtTheEdges) {
    using reliefview::kBottom, reliefview::kLeft, reliefview::kReach, reliefview::kRight,
        reliefview::kTop;
    std::vector<int> xs = {kLeft, reliefview::kCentreX, kRight, INT16_MIN, INT16_MAX};
    for (int d = -1; d <= 10; ++d) {
        xs.push_back(kLeft - kReach + d);
        xs.push_back(kRight + kReach - d);
    }
    const std::vector<int> ys = {kTop - kReach,    kTop - kReach + 1, kTop - kReach + 2,
                                 kTop,             reliefview::kCentreY, kBottom,
                                 kBottom + kReach - 2, kBottom + kReach - 1, kBottom + kReach,
                                 INT16_MIN,        INT16_MAX};
    std::vector<Light> lights;
    for (const int x : xs)
        for (const int y : ys) lights.push_back({int16_t(x), int16_t(y)});
    CheckLights(lights);
}

}  // namespace
