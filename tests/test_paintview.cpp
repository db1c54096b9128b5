// paintview driven as a user drives it, headless with the virtual clock and
// a mouse script: the picture in its screenshot equals the same strokes
// drawn here with the library on an image, a step taken back leaves no
// trace, S saves the picture under the next free number and L loads the
// newest back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/startup.h"
#include "demos/paintview/program.h"
#include "device/device.h"
#include "device/image.h"
#include "draw/shapes.h"
#include "machine/machine.h"
#include "support/library_fixture.h"
#include "support/reference_png.h"
#include "text/clipped_lines.h"

namespace {

namespace fs = std::filesystem;
using namespace paintview;
using Shot = orbex::testing::RgbPicture;

// A mouse script of screen positions, every event a few frames after the
// last, so the program sees each one on its own; `seconds` is its length.
struct Script {
    std::string text;
    double seconds = 0;
    void Event(const std::string& item) {
        text += item + "; wait 60ms; ";
        seconds += 0.06;
    }
    void Move(int32_t x, int32_t y) { Event("move " + std::to_string(x) + " " + std::to_string(y)); }
    void Click(int32_t x, int32_t y) {
        Move(x, y);
        Event("press left");
        Event("release left");
    }
    // Pressed at the first point, moved through the others, let go at the last.
    void Drag(const std::vector<orbex::ShapePoint>& points) {
        Move(points[0].x, points[0].y);
        Event("press left");
        for (size_t i = 1; i < points.size(); ++i) Move(points[i].x, points[i].y);
        Event("release left");
    }
};

// Runs paintview in `directory` with the scripts; the screenshot goes to
// shot.png there.
[[noreturn]] void RunPaintview(const fs::path& directory, const std::string& mouse, const std::string& keys) {
    fs::current_path(directory);
    dup2(2, 1);
    orbex::machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.mouse = mouse;
    config.keys = keys;
    config.screenshot = (directory / "shot.png").string();
    orbex::machine::Boot(config);
    orbex::StartOrbex();
    paintview::Run();
}

std::string KeysAfter(const Script& script, const std::string& keys) {
    return "wait " + std::to_string(script.seconds + 0.5) + "s; " + keys;
}

class PaintviewTest : public orbex::testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        dir_ = fs::temp_directory_path() /
               ("paintview-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        ASSERT_EQ(orbex::AllocImage(expected_, kCanvasWidth, kCanvasHeight, 16, 1, 0), orbex::kOk);
        ASSERT_TRUE(orbex::CreateImageDevice(canvas_, expected_));
        orbex::FillRect(canvas_, 0, 0, kCanvasWidth, kCanvasHeight, Ink(kCanvasColour), 0);
    }
    void TearDown() override {
        orbex::DestroyImageDevice(canvas_);
        orbex::FreeImage(expected_);
        fs::remove_all(dir_);
        LibraryTest::TearDown();
    }

    uint32_t Ink(uint32_t rgb) {
        return canvas_.PackColor(uint16_t(rgb >> 16), uint16_t(rgb >> 8 & 0xFF), uint16_t(rgb & 0xFF));
    }

    Shot Run(const Script& script, const std::string& keys) {
        EXPECT_EXIT(RunPaintview(dir_, script.text, KeysAfter(script, keys)), ::testing::ExitedWithCode(0), "");
        std::optional<Shot> shot = orbex::testing::ReadRgbPng(dir_ / "shot.png");
        if (!shot || shot->width != kScreenWidth || shot->height != kScreenHeight) {
            ADD_FAILURE() << "no 640 x 480 screenshot";
            return Shot{};
        }
        return *shot;
    }

    // The picture part of `shot` (or a saved picture, at `top` 0) against
    // the expected image, in the 5:6:5 the screen holds.
    void ExpectCanvas(const Shot& shot, int top) {
        int wrong = 0;
        for (int y = 0; y < kCanvasHeight && wrong < 5; ++y)
            for (int x = 0; x < kCanvasWidth && wrong < 5; ++x) {
                const uint8_t* p = shot.At(x, y + top);
                const uint32_t seen = uint32_t(p[0] >> 3) << 11 | uint32_t(p[1] >> 2) << 5 | uint32_t(p[2] >> 3);
                const uint32_t want = canvas_.GetPixel(x, y, canvas_);
                if (seen != want) {
                    ADD_FAILURE() << "canvas pixel (" << x << ", " << y << "): " << std::hex << seen << " not "
                                  << want;
                    ++wrong;
                }
            }
    }

    fs::path dir_;
    orbex::Image expected_{};
    orbex::Device canvas_;
};

// Screen positions of the script, canvas positions for the library.
orbex::ShapePoint OnCanvas(orbex::ShapePoint p) { return {p.x, p.y - kCanvasTop}; }

TEST_F(PaintviewTest, ScriptedStrokesDrawWhatTheLibraryDraws) {
    Script s;
    // Red freehand: segments from point to point.
    s.Click(SwatchX(4), kSwatchY);
    const std::vector<orbex::ShapePoint> pen = {{100, 100}, {150, 130}, {220, 110}, {260, 200}, {262, 201}};
    s.Drag(pen);
    for (size_t i = 1; i < pen.size(); ++i) {
        const auto a = OnCanvas(pen[i - 1]), b = OnCanvas(pen[i]);
        orbex::DrawLine(canvas_, a.x, a.y, b.x, b.y, Ink(kPalette[4]), false);
    }
    // A line dragged about: only where it was let go stays.
    s.Click(ToolX(Tool::kLine), kToolY);
    s.Drag({{300, 300}, {350, 320}, {330, 100}, {400, 260}});
    orbex::DrawLine(canvas_, 300, 300 - kCanvasTop, 400, 260 - kCanvasTop, Ink(kPalette[4]), false);
    // A blue box, then its outline in black and the inside flood-filled
    // in yellow where the cursor stands.
    s.Click(SwatchX(6), kSwatchY);
    s.Click(ToolX(Tool::kBox), kToolY);
    s.Drag({{450, 100}, {480, 150}, {520, 180}});
    orbex::FillRect(canvas_, 450, 100 - kCanvasTop, 521, 181 - kCanvasTop, Ink(kPalette[6]), 0);
    s.Click(SwatchX(0), kSwatchY);
    s.Click(ToolX(Tool::kRect), kToolY);
    s.Drag({{40, 250}, {140, 340}});
    orbex::DrawRect(canvas_, 40, 250 - kCanvasTop, 141, 341 - kCanvasTop, Ink(kPalette[0]), 0);
    s.Click(SwatchX(7), kSwatchY);
    s.Click(ToolX(Tool::kFill), kToolY);
    s.Click(90, 300);
    orbex::FloodFill(canvas_, 90, 300 - kCanvasTop, Ink(kPalette[7]), 0);
    // A green disc, and a filled polygon closed with the right button.
    s.Click(SwatchX(5), kSwatchY);
    s.Click(ToolX(Tool::kDisc), kToolY);
    s.Drag({{500, 350}, {540, 380}});
    orbex::FillEllipse(canvas_, 500, 350 - kCanvasTop, 40, 30, Ink(kPalette[5]), 0);
    s.Click(ToolX(Tool::kFilledPolygon), kToolY);
    const std::vector<orbex::ShapePoint> polygon = {{200, 380}, {300, 420}, {250, 440}, {180, 430}};
    for (const auto& p : polygon) s.Click(p.x, p.y);
    s.Event("press right");
    s.Event("release right");
    std::vector<orbex::ShapePoint> onCanvas;
    for (const auto& p : polygon) onCanvas.push_back(OnCanvas(p));
    orbex::FillPolygon(canvas_, onCanvas.data(), uint32_t(onCanvas.size()), Ink(kPalette[5]), 0);
    // The pointer left over the picture: the cursor must not be in the shot.
    s.Move(320, 240);
    const Shot shot = Run(s, "Esc");
    ExpectCanvas(shot, kCanvasTop);
}

TEST_F(PaintviewTest, UndoTakesTheLastStepBack) {
    Script s;
    s.Drag({{100, 100}, {200, 200}});  // black pen, kept
    orbex::DrawLine(canvas_, 100, 100 - kCanvasTop, 200, 200 - kCanvasTop, Ink(kPalette[0]), false);
    s.Drag({{300, 100}, {200, 300}, {100, 380}});  // taken back
    const Shot shot = Run(s, "u; wait 200ms; Esc");
    ExpectCanvas(shot, kCanvasTop);
}

// S saves the picture as PAINT001.PNG, then PAINT002.PNG beside it; L
// loads the newest back over what is drawn after.
TEST_F(PaintviewTest, SaveTakesTheNextNumberAndLoadBringsTheNewestBack) {
    Script s;
    s.Drag({{100, 100}, {300, 200}});
    orbex::DrawLine(canvas_, 100, 100 - kCanvasTop, 300, 200 - kCanvasTop, Ink(kPalette[0]), false);
    Run(s, "s; wait 300ms; s; wait 300ms; Esc");
    for (const char* name : {"PAINT001.PNG", "PAINT002.PNG"}) {
        SCOPED_TRACE(name);
        std::optional<Shot> saved = orbex::testing::ReadRgbPng(dir_ / name);
        ASSERT_TRUE(saved.has_value());
        ASSERT_EQ(saved->width, kCanvasWidth);
        ASSERT_EQ(saved->height, kCanvasHeight);
        ExpectCanvas(*saved, 0);
    }
    EXPECT_FALSE(fs::exists(dir_ / "PAINT003.PNG"));

    // Scribbled over, then the newest picture loaded back: the picture as saved.
    fs::remove(dir_ / "PAINT001.PNG");
    fs::rename(dir_ / "PAINT002.PNG", dir_ / "PAINT001.PNG");
    Script scribble;
    scribble.Drag({{50, 50}, {600, 400}});
    const Shot shot = Run(scribble, "l; wait 300ms; Esc");
    ExpectCanvas(shot, kCanvasTop);
}

}  // namespace
