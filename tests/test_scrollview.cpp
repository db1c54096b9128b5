// scrollview run as a user runs it, headless with the virtual clock, on
// every card: flipping and copying, on a linear and on banked cards, show
// the same picture of the same frame (the status line in the corner apart,
// which names the way), and that picture is the map under the sprites.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "core/startup.h"
#include "demos/scrollview/program.h"
#include "machine/machine.h"
#include "support/reference_png.h"

namespace {

namespace fs = std::filesystem;

using Shot = orbex::testing::RgbPicture;

constexpr int kStatusRows = 24;  // the status line's box, at the top

// Runs scrollview as the machine's program (in a death-test child) on
// `card` with `keys`; the pictures come from the source tree's drive.
[[noreturn]] void RunScrollview(const std::string& card, const std::string& keys, const fs::path& screenshot) {
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.card = card;
    config.keys = keys;
    config.drive = ORBEX_SOURCE_DIR;
    config.screenshot = screenshot.string();
    config.stdinText = "\n";
    orbex::machine::Boot(config);
    orbex::StartOrbex();
    scrollview::Run();
}

class ScrollviewRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("scrollview-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Shot Run(const std::string& card, const std::string& keys) {
        const fs::path shot = dir_ / (card + std::to_string(runs_++) + ".png");
        EXPECT_EXIT(RunScrollview(card, keys, shot), ::testing::ExitedWithCode(0), "");
        std::optional<Shot> picture = orbex::testing::ReadRgbPng(shot);
        EXPECT_TRUE(picture) << "no screenshot from " << card;
        return picture.value_or(Shot{});
    }

    fs::path dir_;
    int runs_ = 0;
};

uint32_t Pixel(const Shot& shot, int x, int y) {
    const uint8_t* p = shot.At(x, y);
    return uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
}

// How many pixels below the status line differ between two pictures.
int DifferBelowStatus(const Shot& a, const Shot& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (int y = kStatusRows; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += Pixel(a, x, y) != Pixel(b, x, y);
    return n;
}

TEST_F(ScrollviewRunTest, FlippingAndCopyingShowTheSameFrameOnEveryCard) {
    // The same frames either way: F at the start, then scrolling with a
    // turn to the right, long enough that the pages are drawn anew.
    const std::string flipped = "wait 100ms; Right; wait 3s; Esc";
    const std::string copied = "f; wait 100ms; Right; wait 3s; Esc";
    const Shot reference = Run("vbe2", flipped);
    ASSERT_EQ(reference.width, 640);
    ASSERT_EQ(reference.height, 480);
    std::set<uint32_t> colours;
    for (int y = kStatusRows; y < reference.height; y += 7)
        for (int x = 0; x < reference.width; x += 7) colours.insert(Pixel(reference, x, y));
    EXPECT_GT(colours.size(), 6u) << "the map, not an empty screen";

    EXPECT_EQ(DifferBelowStatus(Run("vbe2", copied), reference), 0);
    EXPECT_EQ(DifferBelowStatus(Run("split", flipped), reference), 0) << "banked, flipped";
    EXPECT_EQ(DifferBelowStatus(Run("vbe12", flipped), reference), 0) << "banked, copied: it cannot flip";
    // 5:5:5 colours: compared with themselves.
    EXPECT_EQ(DifferBelowStatus(Run("vbe15", copied), Run("vbe15", flipped)), 0);
}

}  // namespace
