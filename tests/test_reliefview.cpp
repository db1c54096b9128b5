// reliefview run as a user runs it, headless with the virtual clock and a key
// script; the screenshot is checked against the lighting arithmetic,
// computed here on its own from the two pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/startup.h"
#include "demos/reliefview/program.h"
#include "machine/machine.h"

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
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 picture.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<uint8_t*>(picture.At(0, y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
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
    orbex::machine::SetExitProc(previousExit);
    std::fputs(orbex::machine::KeyPressed() ? "keys left\n" : "keyboard empty\n", stderr);
}

// Runs reliefview in `directory` as the machine's program: the death-test
// child boots, starts the library and runs it; stdout goes to stderr so the
// console text can be matched.
[[noreturn]] void RunReliefview(const fs::path& directory, const std::string& keys,
                                const fs::path& screenshot) {
    fs::current_path(directory);
    dup2(2, 1);
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.keys = keys;
    config.screenshot = screenshot.string();
    orbex::machine::Boot(config);
    orbex::StartOrbex();
    previousExit = orbex::machine::GetExitProc();
    orbex::machine::SetExitProc(ReportKeyboard);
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

TEST_F(ReliefviewTest, ZeroHeightMapLeavesTheScreenBlack) {
    Install(Uniform(1, 0), Uniform(3, 200));
    const Picture shot = Run();
    EXPECT_TRUE(std::all_of(shot.bytes.begin(), shot.bytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(ReliefviewTest, FlatHeightMapLightsThePixelUnderTheLightFully) {
    const Picture heights = Uniform(1, 90), colours = Uniform(3, 64);
    Install(heights, colours);
    const Picture shot = Run();
    const std::optional<int> t = FrameShown(heights, colours, shot);
    ASSERT_TRUE(t.has_value());
    // Under the light brightness is 254, f = 126: 64 becomes 252.
    const int lx = int(std::nearbyint(std::cos(*t / 13.0) * 133 + 320));
    const int ly = int(std::nearbyint(std::sin(*t / 23.0) * 133 + 240));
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

}  // namespace
