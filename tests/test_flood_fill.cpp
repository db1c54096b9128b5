// FloodFill and FloodFillBorder against a breadth-first search done here:
// mazes, a spiral, a one-pixel diagonal wall, a whole 640 x 480 screen on
// linear, banked and split cards, raster modes that leave the region's
// colour behind, and a heap that runs out in the middle.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "draw/shapes.h"
#include "support/drawing_fixture.h"

namespace orbex {
namespace {

using testing::RawPixel;
using testing::SetRawPixel;
using testing::Target;
using testing::TargetTest;

constexpr uint32_t kWall = 0x0101, kOpen = 0x0202, kFill = 0x0C0C;

class FloodFillTest : public TargetTest {
protected:
    int32_t W() const { return device.width; }
    int32_t H() const { return device.height; }
    uint32_t Mask(uint32_t v) const {
        return device.bytesPerPixel == 4 ? v : v & ((1u << (8 * device.bytesPerPixel)) - 1);
    }
    std::vector<uint32_t> Snapshot() const {
        std::vector<uint32_t> pixels;
        for (int32_t y = 0; y < H(); ++y)
            for (int32_t x = 0; x < W(); ++x) pixels.push_back(RawPixel(device, x, y));
        return pixels;
    }
    // The 4-connected region of the seed inside the viewport: pixels equal
    // to the seed's value, or (border) different from `border`.
    std::vector<bool> Region(const std::vector<uint32_t>& pixels, int32_t sx, int32_t sy,
                             const uint32_t* border) const {
        std::vector<bool> in(pixels.size());
        const int32_t l = std::max(device.viewLeft, 0), t = std::max(device.viewTop, 0);
        const int32_t r = std::min<int32_t>(device.viewRight, W() - 1), b = std::min<int32_t>(device.viewBottom, H() - 1);
        const uint32_t seed = pixels[size_t(sy * W() + sx)];
        auto fits = [&](int32_t x, int32_t y) {
            if (x < l || x > r || y < t || y > b || in[size_t(y * W() + x)]) return false;
            const uint32_t v = pixels[size_t(y * W() + x)];
            return border ? v != Mask(*border) : v == seed;
        };
        if (!fits(sx, sy)) return in;
        std::deque<std::pair<int32_t, int32_t>> queue{{sx, sy}};
        in[size_t(sy * W() + sx)] = true;
        while (!queue.empty()) {
            auto [x, y] = queue.front();
            queue.pop_front();
            const int32_t next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (auto& n : next) {
                if (!fits(n[0], n[1])) continue;
                in[size_t(n[1] * W() + n[0])] = true;
                queue.push_back({n[0], n[1]});
            }
        }
        return in;
    }
    // A maze of corridors `cell` pixels apart with walls one pixel wide.
    void Maze(int cell, uint32_t seed) {
        testing::FillRaw(device, kWall);
        const int cw = (W() - 1) / cell, ch = (H() - 1) / cell;
        std::vector<bool> seen(size_t(cw * ch));
        std::mt19937 random(seed);
        std::vector<std::pair<int, int>> stack{{0, 0}};
        seen[0] = true;
        auto open = [&](int x0, int y0, int x1, int y1) {
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) SetRawPixel(device, x, y, kOpen);
        };
        open(1, 1, cell - 1, cell - 1);
        while (!stack.empty()) {
            auto [cx, cy] = stack.back();
            std::vector<std::pair<int, int>> options;
            const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (auto& s : d) {
                const int nx = cx + s[0], ny = cy + s[1];
                if (nx >= 0 && ny >= 0 && nx < cw && ny < ch && !seen[size_t(ny * cw + nx)]) options.push_back({nx, ny});
            }
            if (options.empty()) {
                stack.pop_back();
                continue;
            }
            auto [nx, ny] = options[random() % options.size()];
            seen[size_t(ny * cw + nx)] = true;
            open(std::min(cx, nx) * cell + 1, std::min(cy, ny) * cell + 1, std::max(cx, nx) * cell + cell - 1,
                 std::max(cy, ny) * cell + cell - 1);
            stack.push_back({nx, ny});
        }
    }
    // Fills from the seed and checks every pixel: the region's pixels as
    // `expect` makes them from their old value, all others unchanged.
    template <class Expect>
    void FillAndCheck(int32_t sx, int32_t sy, const uint32_t* border, uint32_t mode, Expect expect,
                      uint32_t colour = kFill) {
        const std::vector<uint32_t> before = Snapshot();
        const std::vector<bool> region = Region(before, sx, sy, border);
        const int32_t rx = sx - device.viewLeft, ry = sy - device.viewTop;
        const ErrorCode result = border ? FloodFillBorder(device, rx, ry, *border, colour, mode)
                                        : FloodFill(device, rx, ry, colour, mode);
        ASSERT_EQ(result, 0);
        const std::vector<uint32_t> after = Snapshot();
        for (size_t i = 0; i < after.size(); ++i) {
            const int32_t x = int32_t(i % size_t(W())), y = int32_t(i / size_t(W()));
            const uint32_t want = region[i] ? Mask(expect(before[i], x, y)) : before[i];
            ASSERT_EQ(after[i], want) << "at " << x << ", " << y;
        }
    }
};

TEST_P(FloodFillTest, MazesSpiralsAndADiagonalWall) {
    const auto copy = [](uint32_t, int32_t, int32_t) { return kFill; };
    // Banked screens draw on their second page: rows through lineOffset.
    if (GetParam().IsScreen() && !IsLinear(device) &&
        2u * device.height * device.bytesPerLine <= machine::CurrentVideoState().videoMemorySize)
        device.lineOffset = device.height;
    Maze(4, 1);
    FillAndCheck(2, 2, nullptr, 0, copy);
    Maze(2, 2);  // corridors one pixel wide
    FillAndCheck(1, 1, nullptr, 0, copy);
    // A square spiral of walls.
    testing::FillRaw(device, kOpen);
    for (int i = 0; 4 * i + 2 < std::min(W(), H()) / 2; ++i) {
        const int a = 2 * i, b = W() - 1 - 2 * i, c = H() - 1 - 2 * i;
        for (int x = a; x <= b; ++x) SetRawPixel(device, x, a, kWall), SetRawPixel(device, x, c, kWall);
        for (int y = a + 2; y <= c; ++y) SetRawPixel(device, a, y, kWall), SetRawPixel(device, b, y, kWall);
    }
    FillAndCheck(1, 1, nullptr, 0, copy);
    // One-pixel diagonal walls: 4-connected fills stay on their side.
    testing::FillRaw(device, kOpen);
    for (int32_t x = 0; x < W(); ++x) {
        if (x < H()) SetRawPixel(device, x, x, kWall);
        if (x / 2 < H()) SetRawPixel(device, x, H() - 1 - x / 2, kWall);
    }
    FillAndCheck(W() - 1, 0, nullptr, 0, copy);
    FillAndCheck(0, H() - 1, &kWall, 0, copy);
}

// Open rows, as a flood of a screen meets them: runs of whole rows, a bar
// and a single pixel that stop such a run inside a row, going up and going
// down, walls at either end of a row, and a closed pocket that stays as it
// is; over the whole viewport (rows end to end) and an inset one.  Where a
// run stops, one-pixel notches beyond both ends of what it filled of that
// row can only be reached from those ends.
TEST_P(FloodFillTest, OpenRowsStoppedInsideAndAtTheEnds) {
    const auto fill = [](uint32_t, int32_t, int32_t) { return kFill; };
    const auto wall = [](uint32_t, int32_t, int32_t) { return kWall; };
    const int32_t w = W(), h = H();
    // (x, y) open with walls beside it and beyond it in direction dy.
    auto notch = [&](int32_t x, int32_t y, int32_t dy) {
        for (const int32_t wx : {x - 1, x + 1})
            if (wx >= 0 && wx < w) SetRawPixel(device, wx, y, kWall);
        SetRawPixel(device, x, y + dy, kWall);
    };
    auto draw = [&] {
        const int32_t left = device.viewLeft, right = std::min<int32_t>(device.viewRight, w - 1);
        testing::FillRaw(device, kOpen);
        // Going up from the middle, the run stops at the bar's right end.
        for (int32_t x = w / 3; x < 2 * w / 3; ++x) SetRawPixel(device, x, h / 4, kWall);
        notch(2 * w / 3, h / 4 - 1, -1);
        notch(right, h / 4 - 1, -1);
        // Going down, at the pixel.
        SetRawPixel(device, w / 2, 3 * h / 4, kWall);
        notch(w / 2 - 1, 3 * h / 4 + 1, 1);
        notch(left, 3 * h / 4 + 1, 1);
        SetRawPixel(device, 0, h / 8, kWall);
        SetRawPixel(device, w - 1, h / 8 + 1, kWall);
        SetRawPixel(device, w - 1, 7 * h / 8, kWall);
        SetRawPixel(device, 0, 7 * h / 8 + 3, kWall);
        for (int32_t i = 0; i <= 6; ++i) {
            SetRawPixel(device, 10 + i, h / 2 - 3, kWall), SetRawPixel(device, 10 + i, h / 2 + 3, kWall);
            SetRawPixel(device, 10, h / 2 - 3 + i, kWall), SetRawPixel(device, 16, h / 2 - 3 + i, kWall);
        }
    };
    for (const bool inset : {false, true}) {
        if (inset) SetViewport(device, 3, 2, int16_t(w - 5), int16_t(h - 4));
        for (const int32_t y : {h / 2, 4, h - 6}) {
            draw();
            FillAndCheck(w / 2, y, nullptr, 0, fill);
        }
        // Filled with the border's own colour, which also leaves the region.
        draw();
        FillAndCheck(w / 2, h / 2, &kWall, 0, wall, kWall);
    }
    // Bands of open rows between rows of scattered walls about as dense as
    // still lets paths through: runs of whole rows end anywhere, and many
    // pixels are reached by one path only.
    std::mt19937 random(7);
    for (int layout = 0; layout < 4; ++layout) {
        testing::FillRaw(device, kOpen);
        for (int32_t y = 0; y < h; ++y) {
            if (random() % 3 == 0) continue;
            for (int32_t x = 0; x < w; ++x)
                if (random() % 100 < 40) SetRawPixel(device, x, y, kWall);
        }
        int32_t x = 0, y = 0;
        do {
            x = int32_t(random() % uint32_t(w)), y = int32_t(random() % uint32_t(h));
        } while (RawPixel(device, x, y) == kWall || x < device.viewLeft || y < device.viewTop ||
                 x > device.viewRight || y > device.viewBottom);
        FillAndCheck(x, y, nullptr, 0, fill);
    }
}

// XOR, and a pattern that leaves holes of the region's colour: every pixel
// of the region is drawn exactly once and nothing else.
TEST_P(FloodFillTest, ModesThatLeaveTheRegionsColour) {
    Maze(6, 3);
    SetViewport(device, 5, 3, int16_t(W() - 8), int16_t(H() - 5));
    FillAndCheck(7, 7, nullptr, RasterXor << kRasterModeShift,
                 [](uint32_t old, int32_t, int32_t) { return old ^ kFill; });
    device.FillPattern[0] = 0;
    for (int r = 0; r < 8; ++r) device.FillPattern[1 + r] = uint8_t(0x55 << (r % 2));
    auto patterned = [&](uint32_t old, int32_t x, int32_t y) {
        const uint8_t row = device.FillPattern[1 + y % 8];
        return (row >> ((8 - x % 8) % 8)) & 1 ? kFill : old;
    };
    Maze(5, 4);
    FillAndCheck(2, 2, nullptr, 0, patterned);
    device.FillPattern[0] = kFillSolid;
    // The fill colour is the region's own (the seed is on an open pixel,
    // absolute 7, 5).
    Maze(3, 5);
    const std::vector<uint32_t> before = Snapshot();
    EXPECT_EQ(FloodFill(device, 2, 2, kOpen, 0), 0);
    EXPECT_EQ(Snapshot(), before);
    // A seed on the border (absolute 6, 5), or outside the viewport, fills nothing.
    EXPECT_EQ(FloodFillBorder(device, 1, 2, kWall, kFill, 0), 0);
    EXPECT_EQ(FloodFill(device, -1, 4, kFill, 0), 0);
    EXPECT_EQ(FloodFill(device, 4, W(), kFill, 0), 0);
    EXPECT_EQ(Snapshot(), before);
}

// The heap runs out after n allocations: either the whole region is
// filled, or kErrorOutOfMemory with every drawn pixel in the region.
TEST_P(FloodFillTest, RunningOutOfMemoryLeavesAConsistentFill) {
    bool sawPartial = false, sawComplete = false;
    for (uint32_t allowed = 0; allowed < 12; ++allowed) {
        Maze(2, 6);
        const std::vector<uint32_t> before = Snapshot();
        const std::vector<bool> region = Region(before, 1, 1, nullptr);
        machine::LimitAllocations(allowed);
        const ErrorCode result = FloodFill(device, 1, 1, kFill, 0);
        machine::LimitAllocations(machine::kNoAllocationLimit);
        const std::vector<uint32_t> after = Snapshot();
        size_t drawn = 0, total = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            total += region[i];
            if (after[i] == before[i]) continue;
            ASSERT_TRUE(region[i]) << "allowed " << allowed;
            ASSERT_EQ(after[i], Mask(kFill));
            ++drawn;
        }
        if (result == 0) {
            EXPECT_EQ(drawn, total);
            sawComplete = true;
        } else {
            ASSERT_EQ(result, kErrorOutOfMemory);
            sawPartial |= drawn > 0;
        }
    }
    EXPECT_TRUE(sawPartial);
    EXPECT_TRUE(sawComplete);
}

const Target kFloodTargets[] = {
    {"image", 8}, {"image", 16}, {"image", 24}, {"image", 32}, {"vbe2", 16}, {"vbe2", 32, kScreenBanked},
    {"vbe12", 16}, {"split", 15}, {"image", 16, 0, "386"},
};
INSTANTIATE_TEST_SUITE_P(Targets, FloodFillTest, ::testing::ValuesIn(kFloodTargets), testing::TargetName);

}  // namespace
}  // namespace orbex
