// Filled shapes and their outlines, pixel for pixel against exact
// point-in-shape tests at pixel centres computed here in integers; XOR
// tilings that must flip every pixel once; the raster modes and patterns
// through the run slots on every depth and card; antialiased edges; and
// bad input.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "draw/fill_patterns.h"
#include "draw/lines.h"
#include "draw/shapes.h"
#include "pixel/color.h"
#include "support/drawing_fixture.h"

namespace orbex {
namespace {

using testing::RawPixel;
using testing::SetRawPixel;
using testing::Target;
using testing::TargetTest;

// Differences of 32-bit coordinates can need 33 bits, so a product of two can pass 64 bits; the
// references therefore multiply in 128. The type is a compiler extension, and __extension__ keeps
// pedantic builds quiet about it.
__extension__ using Int128 = __int128;

// --- Exact references, relative coordinates ----------------------------------

using Inside = std::function<bool(int64_t x, int64_t y)>;

// Winding of the polygon around the centre (x, y) nudged right by e and
// down by e^2: an edge counts on rows from its upper end to just above its
// lower end, and when its crossing lies at or left of x.
bool InPolygon(const std::vector<ShapePoint>& p, int64_t x, int64_t y, bool nonZero) {
    int winding = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const ShapePoint a = p[i], b = p[(i + 1) % p.size()];
        // A level edge has no rows between its ends, so it adds nothing, and the sides next to it
        // settle the pixels along it.
        if (a.y == b.y) continue;
        const bool down = a.y < b.y;
        const int64_t top = down ? a.y : b.y, bottom = down ? b.y : a.y;
        // The half-open row range makes a corner between two edges count once. In the case
        // "triangle", row 10 skips the edge from (2, 3) to (40, 10), whose lower end is there, and
        // takes the one from (40, 10) to (12, 33), so the row still has two crossings, not one or
        // three.
        if (y < top || y >= bottom) continue;
        // crossing <= x  <=>  (x - a.x)(b.y - a.y) >= (y - a.y)(b.x - a.x), for b.y > a.y.
        const Int128 lhs = Int128(x - a.x) * (int64_t(b.y) - a.y);
        const Int128 rhs = Int128(y - a.y) * (int64_t(b.x) - a.x);
        // For an edge that runs upwards b.y - a.y is negative, and multiplying the inequality by
        // it turns the comparison round. Cross-multiplying instead of dividing keeps the test
        // exact, so a centre that lies right on an edge is decided by the rule and not by
        // rounding.
        if (down ? lhs >= rhs : lhs <= rhs) winding += down ? 1 : -1;
    }
    // Each crossing adds 1 or -1, so the sum has the same parity as the number of crossings and
    // one counter serves both rules. In the middle of the five-pointed star the sum is 2 or -2:
    // inside by non-zero, outside by even-odd.
    return nonZero ? winding != 0 : (winding & 1) != 0;
}

bool InEllipse(int64_t dx, int64_t dy, int64_t rx, int64_t ry) {
    // The half axes are rx + 1/2 and ry + 1/2, doubled to keep them whole. Radius 0 gives P = Q =
    // 1, which only the centre pixel meets. Radius 1 gives 3, and the diagonal neighbour has 36 +
    // 36 = 72 < 81, so that circle is a full 3 x 3 square.
    const Int128 P = 2 * rx + 1, Q = 2 * ry + 1;
    // This is (2dx/P)^2 + (2dy/Q)^2 < 1 multiplied out by P^2 Q^2. The left side is a multiple of
    // 4 and the right side is odd, so no pixel centre can lie exactly on the curve and the strict
    // comparison hides no tie.
    return Int128(4) * dx * dx * Q * Q + Int128(4) * dy * dy * P * P < P * P * Q * Q;
}

// Side of the nudged centre against the ray at `degrees`: true when it lies
// counter-clockwise ahead of it (within half a turn).
bool Ahead(int degrees, int64_t dx, int64_t dy) {
    // Adding 360 after the first remainder brings negative angles into 0 to 359: -30 becomes 330.
    // The second remainder takes the 360 off again where the first was not negative.
    const double r = ((degrees % 360 + 360) % 360) * M_PI / 180;
    const int64_t ux = std::llround(std::cos(r) * 16777216.0);
    // Rows grow downwards while angles grow counter-clockwise, hence the minus. Scaling by 2^24
    // and rounding makes the rays at 0, 90, 180 and 270 degrees exactly axis-parallel, so that
    // pixels on them give a side of exactly 0 below.
    const int64_t uy = -std::llround(std::sin(r) * 16777216.0);
    const int64_t side = ux * dy - uy * dx;
    if (side != 0) return side < 0;
    // On the ray itself the nudge decides: moving right by e changes the side by -uy * e, and the
    // smaller step down matters only for a level ray. So a pixel straight above the centre is not
    // ahead of 90 degrees and belongs to the sector that ends there, not to the one that starts
    // there.
    return uy != 0 ? -uy < 0 : ux < 0;
}

bool InSector(int start, int end, int64_t dx, int64_t dy) {
    // The difference is taken in 64 bits because two int angles can lie further apart than an int
    // holds.
    const int64_t sweep = int64_t(end) - start;
    if (sweep == 0) return false;
    if (sweep >= 360 || sweep <= -360) return true;
    // A sweep below zero is read as the counter-clockwise way from start to end: 200 to 100 is
    // -100 and becomes 260, and 350 to 10 is -340 and becomes 20.
    const int64_t turn = (sweep % 360 + 360) % 360;
    // Ahead covers half a turn, so up to 180 degrees the sector is the overlap of two half planes.
    // A wider one cannot be written that way; it is everything except the sector from end back to
    // start, which is narrower than half a turn.
    if (turn <= 180) return Ahead(start, dx, dy) && !Ahead(end, dx, dy);
    return !(Ahead(end, dx, dy) && !Ahead(start, dx, dy));
}

// The pixels of `inside` with a 4-neighbour outside it.
Inside Border(Inside inside) {
    // The test is captured by value, so the result stays usable after the caller's own lambda is
    // gone. It asks the unclipped shape about the neighbours; a shape cut by the viewport
    // therefore gets no outline along the cut.
    return [inside](int64_t x, int64_t y) {
        return inside(x, y) && !(inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) &&
                                 inside(x, y + 1));
    };
}

// --- Cases -----------------------------------------------------------------

struct ShapeCase {
    // The makers below return cases in pairs, the fill first and its outline second. Check tells
    // the two apart by an odd index, and the mode tests pick [0] or [1], so a new maker has to
    // keep that order.
    const char* name;
    std::function<void(Device&, uint32_t colour, uint32_t mode)> draw;
    // Takes coordinates relative to the viewport's corner, as the drawing calls do, and knows
    // nothing of clipping; whoever compares pixels has to apply the viewport.
    Inside inside;
};

std::vector<ShapeCase> Polygon(const char* name, std::vector<ShapePoint> points, bool nonZero) {
    const uint32_t rule = nonZero ? kShapeNonZero : 0;
    // The points are copied into the lambdas because the cases outlive this call, and with it the
    // parameter.
    auto inside = [points, nonZero](int64_t x, int64_t y) { return InPolygon(points, x, y, nonZero); };
    return {{name,
             [points, rule](Device& d, uint32_t c, uint32_t m) {
                 EXPECT_EQ(FillPolygon(d, points.data(), uint32_t(points.size()), c, m | rule), 0);
             },
             inside},
            {name,
             [points, rule](Device& d, uint32_t c, uint32_t m) {
                 EXPECT_EQ(DrawPolygon(d, points.data(), uint32_t(points.size()), c, m | rule), 0);
             },
             Border(inside)}};
}

std::vector<ShapeCase> Ellipse(const char* name, int cx, int cy, int rx, int ry) {
    auto inside = [=](int64_t x, int64_t y) { return InEllipse(x - cx, y - cy, rx, ry); };
    return {{name, [=](Device& d, uint32_t c, uint32_t m) { FillEllipse(d, cx, cy, rx, ry, c, m); }, inside},
            {name, [=](Device& d, uint32_t c, uint32_t m) { DrawEllipse(d, cx, cy, rx, ry, c, m); },
             Border(inside)}};
}

std::vector<ShapeCase> Circle(const char* name, int cx, int cy, int r) {
    auto inside = [=](int64_t x, int64_t y) { return InEllipse(x - cx, y - cy, r, r); };
    return {{name, [=](Device& d, uint32_t c, uint32_t m) { FillCircle(d, cx, cy, r, c, m); }, inside},
            {name, [=](Device& d, uint32_t c, uint32_t m) { DrawCircle(d, cx, cy, r, c, m); },
             Border(inside)}};
}

std::vector<ShapeCase> Pie(const char* name, int cx, int cy, int r, int a, int b) {
    auto disc = [=](int64_t x, int64_t y) { return InEllipse(x - cx, y - cy, r, r); };
    auto pie = [=](int64_t x, int64_t y) { return disc(x, y) && InSector(a, b, x - cx, y - cy); };
    // The rim is taken from the whole disc and cut to the sector afterwards. The border of the pie
    // itself would include the two straight sides, which DrawArc must leave out.
    Inside rim = Border(disc);
    auto arc = [=](int64_t x, int64_t y) { return rim(x, y) && InSector(a, b, x - cx, y - cy); };
    return {{name, [=](Device& d, uint32_t c, uint32_t m) { FillPie(d, cx, cy, r, a, b, c, m); }, pie},
            {name, [=](Device& d, uint32_t c, uint32_t m) { DrawArc(d, cx, cy, r, a, b, c, m); }, arc}};
}

std::vector<ShapeCase> Rect(const char* name, int x1, int y1, int x2, int y2) {
    auto inside = [=](int64_t x, int64_t y) {
        // The right column and the bottom row are outside, whichever way round the corners are
        // given. (3, 4) to (20, 15) fills columns 3 to 19 and rows 4 to 14, and equal x values
        // leave nothing. This is what lets rectangles that share a grid line tile without overlap.
        return x >= std::min(x1, x2) && x < std::max(x1, x2) && y >= std::min(y1, y2) &&
               y < std::max(y1, y2);
    };
    return {{name, [=](Device& d, uint32_t c, uint32_t m) { FillRect(d, x1, y1, x2, y2, c, m); }, inside},
            {name, [=](Device& d, uint32_t c, uint32_t m) { DrawRect(d, x1, y1, x2, y2, c, m); },
             Border(inside)}};
}

std::vector<ShapeCase> AllCases() {
    std::vector<ShapeCase> all;
    // Appends whole pairs, so fills stay at even and outlines at odd positions of the list.
    auto add = [&](std::vector<ShapeCase> more) { all.insert(all.end(), more.begin(), more.end()); };
    add(Rect("rect", 3, 4, 20, 15));
    add(Rect("rect corners swapped, off the left and top", 12, 9, -7, -5));
    add(Rect("rect one column", 30, 2, 31, 30));
    add(Rect("rect empty", 5, 5, 5, 30));
    add(Polygon("triangle", {{2, 3}, {40, 10}, {12, 33}}, false));
    add(Polygon("triangle clockwise, flat top", {{5, 5}, {5, 30}, {45, 5}}, false));
    add(Polygon("thin sliver", {{1, 1}, {50, 4}, {2, 2}}, false));
    add(Polygon("concave", {{2, 2}, {40, 2}, {40, 34}, {20, 12}, {2, 34}}, false));
    add(Polygon("star even-odd", {{25, 0}, {33, 34}, {2, 12}, {48, 12}, {17, 34}}, false));
    add(Polygon("star non-zero", {{25, 0}, {33, 34}, {2, 12}, {48, 12}, {17, 34}}, true));
    add(Polygon("bow tie", {{0, 0}, {40, 30}, {40, 0}, {0, 30}}, true));
    // The left side is passed twice in the same direction, which makes the winding -2 throughout
    // the square. Non-zero fills it; the next case has the same points under even-odd and must
    // stay empty.
    add(Polygon("twice round non-zero", {{5, 5}, {30, 5}, {30, 30}, {5, 30}, {5, 5}, {30, 5}, {30, 30}, {5, 30}}, true));
    add(Polygon("twice round even-odd", {{5, 5}, {30, 5}, {30, 30}, {5, 30}, {5, 5}, {30, 5}, {30, 30}, {5, 30}}, false));
    add(Polygon("off every edge", {{-30, 20}, {25, -40}, {90, 20}, {25, 80}}, false));
    add(Circle("circle r0", 10, 10, 0));
    add(Circle("circle r1", 10, 10, 1));
    add(Circle("circle r2", 10, 10, 2));
    add(Circle("circle r9", 20, 15, 9));
    add(Circle("circle off the corner", 1, 2, 14));
    add(Ellipse("ellipse 0 x 3", 8, 8, 0, 3));
    add(Ellipse("ellipse 5 x 0", 8, 8, 5, 0));
    add(Ellipse("ellipse 17 x 6", 24, 16, 17, 6));
    add(Ellipse("ellipse 3 x 14", 10, 16, 3, 14));
    add(Pie("pie 0-90", 20, 16, 12, 0, 90));
    add(Pie("pie 45-300", 20, 16, 12, 45, 300));
    add(Pie("pie -30-30", 20, 16, 12, -30, 30));
    add(Pie("pie 350-10", 20, 16, 12, 350, 10));
    add(Pie("pie 90-270", 20, 16, 12, 90, 270));
    // Equal angles mean an empty sector, while a difference of 360, as in the next case, means the
    // whole disc.
    add(Pie("pie 10-10", 20, 16, 12, 10, 10));
    add(Pie("pie full turn", 20, 16, 12, 30, 390));
    add(Pie("pie backwards", 20, 16, 12, 200, 100));
    // The disc is the centre pixel alone. Its nudged position lies just below the ray at 0
    // degrees, so the sector from 0 to 90 does not hold it and the expected picture is empty.
    add(Pie("pie r0", 20, 16, 0, 0, 90));
    return all;
}

// --- Pixel for pixel -----------------------------------------------------------

// Image devices at 8 and 16 bits with the viewport inset, so that every
// shape is clipped on some side and relative coordinates are exercised.
class ShapeExactTest : public TargetTest {
protected:
    // Both ends belong to the viewport: 50 columns and 37 rows, which shapes see as 0 to 49 and 0
    // to 36. The corner away from the device's own also shows up code that mixes relative and
    // absolute coordinates.
    static constexpr int kLeft = 7, kTop = 5, kRight = 56, kBottom = 41;
    void SetUp() override {
        TargetTest::SetUp();
        SetViewport(device, kLeft, kTop, kRight, kBottom);
    }
    uint32_t Colour() const { return device.depth == 8 ? 0x5A : 0xA5B6; }
    static constexpr uint32_t kBackground = 0x11;

    // Scans the whole device and not just the viewport, so a stray pixel outside the clip counts
    // as wrong too. Five wrong pixels end the scan, which keeps a badly broken shape from flooding
    // the log while the cases after it still run.
    void Check(const ShapeCase& shape, int index) {
        testing::FillRaw(device, kBackground);
        shape.draw(device, Colour(), 0);
        int wrong = 0;
        for (int32_t y = 0; y < device.height && wrong < 5; ++y) {
            for (int32_t x = 0; x < device.width && wrong < 5; ++x) {
                const bool inView = x >= kLeft && x <= kRight && y >= kTop && y <= kBottom;
                // Pixels are read at absolute positions but the reference works relative to the
                // viewport, hence the subtraction. Outside the viewport the shape is not asked,
                // and the background is expected.
                const bool in = inView && shape.inside(x - kLeft, y - kTop);
                const uint32_t want = in ? Colour() : kBackground;
                if (RawPixel(device, x, y) != want) {
                    ADD_FAILURE() << shape.name << (index % 2 ? " (outline)" : " (fill)")
                                  << ": pixel " << x - kLeft << ", " << y - kTop << " is "
                                  << RawPixel(device, x, y) << ", want " << want;
                    ++wrong;
                }
            }
        }
    }
};

TEST_P(ShapeExactTest, EveryShapeMatchesItsExactTest) {
    const std::vector<ShapeCase> cases = AllCases();
    for (size_t i = 0; i < cases.size(); ++i) Check(cases[i], int(i));
}

// Outlines lie inside their fills and go round without a gap: checked for
// random polygons and ellipses against the fill as drawn.
TEST_P(ShapeExactTest, OutlinesAreTheBordersOfTheFills) {
    // A fixed seed repeats the same shapes from run to run, so the round number in a failure
    // message is enough to find the shape again.
    std::mt19937 random(29);
    auto coordinate = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 60; ++round) {
        std::vector<ShapePoint> points(size_t(coordinate(3, 9)));
        for (ShapePoint& p : points) p = {coordinate(-10, 60), coordinate(-10, 46)};
        const int rx = coordinate(0, 25), ry = coordinate(0, 25), cx = coordinate(0, 50), cy = coordinate(0, 36);
        // Even rounds draw polygons and odd rounds ellipses. Among the polygons, rounds 0, 4, 8
        // and so on use even-odd and rounds 2, 6, 10 and so on non-zero; the reference in filled
        // has to choose its rule by the same test.
        const bool polygon = round % 2 == 0;
        auto draw = [&](bool outline) {
            // Clears first, so the fill and the outline are each drawn on an empty device and the
            // two pictures do not mix.
            testing::FillRaw(device, 0);
            if (polygon) {
                (outline ? DrawPolygon : FillPolygon)(device, points.data(), uint32_t(points.size()), 1,
                                                      round % 4 ? kShapeNonZero : 0);
            } else {
                (outline ? DrawEllipse : FillEllipse)(device, cx, cy, rx, ry, 1, 0);
            }
            std::vector<uint8_t> shot;
            for (int32_t y = 0; y < device.height; ++y)
                for (int32_t x = 0; x < device.width; ++x) shot.push_back(uint8_t(RawPixel(device, x, y)));
            return shot;
        };
        const std::vector<uint8_t> fill = draw(false), outline = draw(true);
        const int w = device.width;
        auto filled = [&](int x, int y) {
            // The viewport's edge is not the shape's: beyond it, ask the reference.
            if (x < kLeft || x > kRight || y < kTop || y > kBottom) {
                return polygon ? InPolygon(points, x - kLeft, y - kTop, round % 4 != 0)
                               : InEllipse(x - kLeft - cx, y - kTop - cy, rx, ry);
            }
            // Inside the viewport the fill as drawn is the authority, so this test checks that the
            // two routines agree with each other; whether the fill itself is right is left to the
            // exact test above.
            return fill[size_t(y * w + x)] != 0;
        };
        for (int y = kTop; y <= kBottom; ++y) {
            for (int x = kLeft; x <= kRight; ++x) {
                const bool edge = filled(x, y) && !(filled(x - 1, y) && filled(x + 1, y) &&
                                                    filled(x, y - 1) && filled(x, y + 1));
                ASSERT_EQ(outline[size_t(y * w + x)] != 0, edge) << "round " << round << " at " << x << ", " << y;
            }
        }
    }
}

// A fan of triangles, a grid of rectangles and the pies of a circle, all in
// XOR mode, then the whole once more: every pixel must be back to 0.
TEST_P(ShapeExactTest, XorTilingsFlipEveryPixelOnce) {
    // Under XOR a pixel drawn twice by neighbouring pieces returns to 0 and one missed by both
    // stays 0. The later pass over the whole shape then turns either mistake into a pixel that is
    // not 0.
    const uint32_t xorMode = RasterXor << kRasterModeShift;
    const uint32_t c = Colour();
    testing::FillRaw(device, 0);
    // Fan around (24, 18) over a ring of 11 points, partly off the viewport.
    std::vector<ShapePoint> ring;
    for (int i = 0; i < 11; ++i) {
        const double a = i * 2 * M_PI / 11;
        // Rounding once and storing the corner gives neighbouring triangles identical end points.
        // Had each triangle computed its own, their shared sides could differ by a pixel.
        ring.push_back({24 + int(std::lround(31 * std::cos(a))), 18 + int(std::lround(23 * std::sin(a)))});
    }
    for (size_t i = 0; i < ring.size(); ++i) {
        const ShapePoint a = ring[i], b = ring[(i + 1) % ring.size()];
        FillTriangle(device, 24, 18, a.x, a.y, b.x, b.y, c, xorMode);
    }
    // Undoes the fan: the same ring as one polygon covers the triangles' union, so a colour XORed
    // in once is now taken out again.
    EXPECT_EQ(FillPolygon(device, ring.data(), uint32_t(ring.size()), c, xorMode), 0);
    // Rectangles on uneven grid lines.
    const int xs[] = {-3, 4, 5, 17, 30, 44, 60}, ys[] = {-2, 3, 11, 12, 27, 40};
    for (int i = 0; i + 1 < 7; ++i)
        for (int j = 0; j + 1 < 6; ++j) FillRect(device, xs[i], ys[j], xs[i + 1], ys[j + 1], c, xorMode);
    FillRect(device, -3, -2, 60, 40, c, xorMode);
    // Pies at odd angles, one across 0.
    const int angles[] = {-20, 17, 45, 90, 91, 180, 233, 300, 340};
    for (int i = 0; i + 1 < 9; ++i) FillPie(device, 22, 17, 19, angles[i], angles[i + 1], c, xorMode);
    FillPie(device, 22, 17, 19, 340, 340 + 360, c, xorMode);  // the whole circle
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x) ASSERT_EQ(RawPixel(device, x, y), 0u) << x << ", " << y;
}

const Target kExactTargets[] = {{"image", 8}, {"image", 16}};
INSTANTIATE_TEST_SUITE_P(Depths, ShapeExactTest, ::testing::ValuesIn(kExactTargets), testing::TargetName);

// --- Raster modes and patterns on every depth and card --------------------------

// Each shape drawn in each mode with a pattern gives exactly what the
// StyledHLine slot gives for the rows of its reference pixels.
class ShapeModeTest : public TargetTest {};

TEST_P(ShapeModeTest, ModesAndPatternsGoThroughTheRunSlots) {
    // The inclusive bounds give 148 columns and 99 rows, which is where the limits 147 and 98 of
    // the reference loops come from. Those loops have to change along with this viewport.
    SetViewport(device, 3, 2, 150, 100);
    const uint32_t colour = device.depth == 8 ? 0x3C : (device.depth <= 16 ? 0x4A29 : 0x406080);
    const uint32_t modes[] = {RasterCopy << kRasterModeShift, RasterSubtract << kRasterModeShift,
                              RasterAdd << kRasterModeShift, RasterXor << kRasterModeShift};
    // The index picks the fill [0] or the outline [1] of a pair. Several of the shapes run past
    // the viewport's edges, so clipped runs are compared as well.
    const std::vector<ShapeCase> cases = {
        Circle("circle", 40, 30, 27)[0], Pie("pie", 60, 50, 40, 30, 250)[0],
        Polygon("star", {{25, 0}, {33, 80}, {-5, 12}, {148, 12}, {17, 84}}, true)[0],
        Ellipse("ellipse outline", 70, 50, 66, 30)[1], Rect("rect", 100, 3, 160, 70)[0]};
    // 8-bit devices have no run slots; the shapes use the run template for
    // palette indices, and so does the reference.
    const StyledHLineSlot styled = device.depth != 8 ? device.StyledHLine
                                   : IsLinear(device) ? draw::StyledHLine<draw::Pixel8, draw::LinearAccess>
                                                      : draw::StyledHLine<draw::Pixel8, draw::BankedAccess>;
    for (int pattern : {0, 7}) {
        const FillPatternEntry& entry = FillPatternTable[pattern];
        // Entry 0 of the device's pattern holds the solid flag and entries 1 to 8 the eight rows.
        // It stays set for the reference and for the shape, so both are drawn through the same
        // pattern.
        device.FillPattern[0] = entry.solid;
        for (int r = 0; r < 8; ++r) device.FillPattern[1 + r] = entry.rows[r];
        for (uint32_t mode : modes) {
            for (const ShapeCase& shape : cases) {
                // Same start on both: a pattern of values.
                auto background = [&] {
                    // Adding, subtracting and XOR depend on what is already there, so the start
                    // values vary from pixel to pixel and are laid down anew before the second
                    // drawing. The 160 x 110 area reaches past the viewport, which lets the
                    // comparison catch drawing beyond its right and bottom edges.
                    for (int32_t y = 0; y < 110; ++y)
                        for (int32_t x = 0; x < 160; ++x) SetRawPixel(device, x, y, uint32_t(x * 0x0813 + y * 0x2101));
                };
                background();
                for (int32_t y = 0; y <= 98; ++y) {
                    // The loop header has no step: x moves by one over outside pixels and jumps to
                    // end after a run. Stopping at 147 is the reference's own clipping, and rows
                    // with several separate runs, as in the star, take several calls.
                    for (int32_t x = 0; x <= 147;) {
                        if (!shape.inside(x, y)) {
                            ++x;
                            continue;
                        }
                        int32_t end = x;
                        while (end <= 147 && shape.inside(end, y)) ++end;
                        styled(int16_t(x), int16_t(y), int16_t(end - x), colour, mode, device);
                        x = end;
                    }
                }
                std::vector<uint32_t> want;
                for (int32_t y = 0; y < 110; ++y)
                    for (int32_t x = 0; x < 160; ++x) want.push_back(RawPixel(device, x, y));
                background();
                shape.draw(device, colour, mode);
                for (int32_t y = 0, i = 0; y < 110; ++y)
                    for (int32_t x = 0; x < 160; ++x, ++i)
                        ASSERT_EQ(RawPixel(device, x, y), want[size_t(i)])
                            << shape.name << " mode " << (mode >> 24) << " pattern " << pattern << " at " << x << ", " << y;
            }
        }
    }
}

// Whole rows of a device go in one run of memory: the rows around them stay.
TEST_P(ShapeModeTest, WholeRowsAndWholeDevices) {
    const int32_t w = device.width, h = device.height;
    const uint32_t colour = device.depth == 8 ? 0x3C : 0x2A4A29;
    // The raw value read back holds just the bytes of one pixel: with two bytes 0x2A4A29 is stored
    // as 0x4A29. Four bytes are a case of their own because shifting a 32-bit value by 32 is
    // undefined.
    const uint32_t stored = (colour & (device.bytesPerPixel == 4 ? ~0u : (1u << (8 * device.bytesPerPixel)) - 1));
    testing::FillRaw(device, 7);
    // Starts left of the device and ends right of it, so clipping must leave exactly rows 3 to 8
    // at full width. The second call runs 40 rows past the bottom and must leave just the last
    // two.
    FillRect(device, -5, 3, w + 9, 9, colour, 0);
    FillRect(device, 0, h - 2, w, h + 40, colour, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool in = (y >= 3 && y < 9) || y >= h - 2;
            ASSERT_EQ(RawPixel(device, x, y), in ? stored : 7u) << x << ", " << y;
        }
}

const Target kModeTargets[] = {
    {"image", 8}, {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16, kScreenBanked}, {"vbe2", 32, kScreenBanked}, {"vbe12", 16}, {"split", 15},
    {"image", 32, 0, "386"},
};
INSTANTIATE_TEST_SUITE_P(Targets, ShapeModeTest, ::testing::ValuesIn(kModeTargets), testing::TargetName);

// --- Antialiased fills ---------------------------------------------------------------

class SmoothShapeTest : public TargetTest {};

// A rectangle with corners on pixel centres covers its inner pixels whole
// and the pixels of its rim half (a quarter at the corners).
TEST_P(SmoothShapeTest, RectangleEdgesAreHalfCovered) {
    SetViewport(device, 0, 0, 100, 100);
    // Smoothed shapes take the corners as pixel centres, and pixel 10 reaches from 9.5 to 10.5.
    // The side at x = 10 therefore covers its right half, and the side at x = 30 the left half of
    // column 30, a column the plain fill rule would leave out.
    const ShapePoint square[] = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    testing::FillRaw(device, 0);
    const uint32_t colour = device.PackColor(255, 255, 255);
    ASSERT_EQ(FillPolygon(device, square, 4, colour, kShapeSmooth), 0);
    Device reference = device;  // for BlendPixel of the expected values
    // Obtains the expected value from the device's own blending of white over black, so the
    // rounding of each pixel format is already in it. The scratch pixel in row 99 is far from the
    // rectangle, whose rows end at 20.
    auto blended = [&](int alpha) {
        SetRawPixel(device, 0, 99, 0);
        device.BlendPixel(0, 99, 0xFFFFFF, uint16_t(alpha), reference);
        return RawPixel(device, 0, 99);
    };
    const uint32_t half = blended(128), quarter = blended(64);
    EXPECT_EQ(RawPixel(device, 20, 15), colour);
    EXPECT_EQ(RawPixel(device, 11, 11), colour);
    EXPECT_EQ(RawPixel(device, 10, 15), half);
    EXPECT_EQ(RawPixel(device, 30, 15), half);
    EXPECT_EQ(RawPixel(device, 20, 10), half);
    EXPECT_EQ(RawPixel(device, 20, 20), half);
    EXPECT_EQ(RawPixel(device, 10, 10), quarter);
    EXPECT_EQ(RawPixel(device, 30, 20), quarter);
    EXPECT_EQ(RawPixel(device, 9, 15), 0u);
    EXPECT_EQ(RawPixel(device, 31, 15), 0u);
}

// A smoothed circle: whole inside, untouched more than a pixel outside its
// rim, symmetric, and its coverage sums to its area.
TEST_P(SmoothShapeTest, CircleCoverageIsSymmetricAndSumsToTheArea) {
    testing::FillRaw(device, 0);
    const int cx = 50, cy = 50, r = 20;
    const uint32_t colour = device.PackColor(255, 255, 255);
    FillCircle(device, cx, cy, r, colour, kShapeSmooth);
    // With few bits for each colour, white may not unpack to 255. Dividing by what full colour
    // unpacks to turns red into a share from 0 to 1 at every depth.
    RgbTriple full;
    device.UnpackColor(colour, full);
    double total = 0;
    for (int y = cy - r - 3; y <= cy + r + 3; ++y) {
        for (int x = cx - r - 3; x <= cx + r + 3; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            const uint32_t p = RawPixel(device, x, y);
            RgbTriple t;
            device.UnpackColor(p, t);
            total += double(t.red) / full.red;
            // The rim lies at r + 0.5 = 20.5, and a pixel's corner is about 0.71 from its centre.
            // A centre nearer than 19.25 thus has its whole pixel inside, and one further than
            // 21.25 has its whole pixel outside; the pixels between are left to the sum and the
            // symmetry checks.
            if (d < r - 0.75) {
                ASSERT_EQ(p, colour) << x << ", " << y;
            }
            if (d > r + 1.25) {
                ASSERT_EQ(p, 0u) << x << ", " << y;
            }
            ASSERT_EQ(p, RawPixel(device, 2 * cx - x, y));
            ASSERT_EQ(p, RawPixel(device, x, 2 * cy - y));
        }
    }
    const double rim = 2 * M_PI * r, area = M_PI * (r + 0.5) * (r + 0.5);
    // The area is that of radius 20.5, about 1320. Only rim pixels can be rounded, so the
    // tolerance grows with the rim's length: about 126 pixels times 0.05, or 6.3.
    EXPECT_NEAR(total, area, rim * 0.05);
}

// Nothing outside the viewport, also where the shape runs far beyond it.
TEST_P(SmoothShapeTest, ClipsToTheViewport) {
    testing::FillRaw(device, 0x12);
    SetViewport(device, 20, 15, 70, 60);
    // The corners lie far outside, so the edges are cut on the way in and a mistake in the clipped
    // coverage would land in the columns and rows next to the viewport.
    const ShapePoint big[] = {{-500, -300}, {900, 40}, {30, 700}};
    FillPolygon(device, big, 3, device.PackColor(200, 100, 50), kShapeSmooth);
    FillEllipse(device, 25, 20, 400, 30, device.PackColor(20, 100, 250), kShapeSmooth);
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x)
            if (x < 20 || x > 70 || y < 15 || y > 60) {
                ASSERT_EQ(RawPixel(device, x, y), 0x12u) << x << ", " << y;
            }
}

const Target kSmoothTargets[] = {
    {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32}, {"vbe2", 32, kScreenBanked}, {"split", 15},
    {"image", 32, 0, "386"},
};
INSTANTIATE_TEST_SUITE_P(Targets, SmoothShapeTest, ::testing::ValuesIn(kSmoothTargets), testing::TargetName);

// Smoothed polygons against the coverage computed here from every edge on
// each of a row's 16 sample lines: polygons that cross themselves, a star
// of 1000 corners 32 pixels across (neighbouring corners round to the same
// pixels), and a comb whose 100 teeth edges all start on one row, under
// both rules.  Each pixel of white on black is within 3 of 255 times the
// part of it that the lines' intervals cover.
class SmoothPolygonTest : public testing::LibraryTestBase {
protected:
    static constexpr int32_t kW = 120, kH = 90;
    static std::vector<double> Reference(const std::vector<ShapePoint>& points, bool nonZero) {
        std::vector<double> cover(size_t(kW * kH));
        const size_t n = points.size();
        for (int32_t Y = 0; Y < kH; ++Y) {
            for (int line = 0; line < 16; ++line) {
                // Pixel row Y reaches from Y - 0.5 to Y + 0.5 and the lines sit in the middle of
                // its sixteenths, from Y - 0.46875 to Y + 0.46875. None has a whole y, so no line
                // passes through a corner and no rule for shared corners is needed.
                const double y = Y - 0.5 + (line + 0.5) / 16;
                std::vector<std::pair<double, int>> crossings;
                for (size_t i = 0; i < n; ++i) {
                    ShapePoint a = points[i], b = points[(i + 1) % n];
                    // The direction has to be read before the swap below, which puts the upper end
                    // first and loses it.
                    const int winding = a.y < b.y ? 1 : -1;
                    if (a.y > b.y) std::swap(a, b);
                    if (a.y == b.y || a.y > y || b.y <= y) continue;
                    crossings.push_back({a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), winding});
                }
                std::sort(crossings.begin(), crossings.end());
                int winding = 0;
                double start = 0;
                for (size_t i = 0; i < crossings.size(); ++i) {
                    // Under even-odd, crossing number i has i crossings to its left: an odd i is
                    // met from inside and leaves the shape, an even i enters it. Under non-zero
                    // the interval goes on until the sum is back at 0, so crossings in the middle
                    // neither start nor end one.
                    const bool was = nonZero ? winding != 0 : i % 2 == 1;
                    winding += crossings[i].second;
                    const bool now = nonZero ? winding != 0 : i % 2 == 0;
                    if (now && !was) start = crossings[i].first;
                    if (was && !now) {
                        const double from = std::max(start, -0.5), to = std::min(crossings[i].first, kW - 0.5);
                        for (int32_t x = 0; x < kW; ++x) {
                            const double overlap = std::min(to, x + 0.5) - std::max(from, x - 0.5);
                            // One line adds at most 1/16 to a pixel, so 16 full lines make 1. An
                            // upright side through a pixel's centre gives 0.5 on each line and 0.5
                            // in all.
                            if (overlap > 0) cover[size_t(Y * kW + x)] += overlap / 16;
                        }
                    }
                }
            }
        }
        return cover;
    }
};

TEST_F(SmoothPolygonTest, CoverageOfEveryPixelFollowsTheSampleLines) {
    Image image{};
    Device device;
    ASSERT_EQ(AllocImage(image, kW, kH, 32, 1, 0), 0);
    ASSERT_TRUE(CreateImageDevice(device, image));
    std::vector<std::vector<ShapePoint>> shapes(1);
    for (int i = 0; i < 1000; ++i) {
        // Radii of 8 and 15.5 in turn make narrow spikes. With 1000 corners in so small a space
        // many round to the same pixel, which yields edges of no length and many crossings on one
        // line.
        const double a = i * 2 * M_PI / 1000, d = i % 2 ? 8 : 15.5;
        shapes[0].push_back({int32_t(std::lround(40 + d * std::cos(a))), int32_t(std::lround(30 + d * std::sin(a)))});
    }
    std::vector<ShapePoint> comb = {{5, 5}, {110, 5}};
    // Tips lie on row 70 and the notches between them on row 12, each one column further left, so
    // most of the steep edges begin or end on the same two rows. The last turn has x = 12 and ends
    // at (10, 12), from where the polygon closes to (5, 5).
    for (int x = 110; x > 10; x -= 2) comb.push_back({x - 1, 70}), comb.push_back({x - 2, 12});
    shapes.push_back(comb);
    std::mt19937 random(29);
    for (int k = 0; k < 6; ++k) {
        std::vector<ShapePoint> crossing;
        // Positions run from -10 to 129 and from -10 to 99 on a device of 120 x 90, so edges leave
        // it on all four sides. The polygons grow from 8 to 58 corners.
        for (int i = 0; i < 8 + 10 * k; ++i)
            crossing.push_back({int32_t(random() % 140) - 10, int32_t(random() % 110) - 10});
        shapes.push_back(crossing);
    }
    for (const std::vector<ShapePoint>& shape : shapes) {
        for (const uint32_t rule : {0u, kShapeNonZero}) {
            testing::FillRaw(device, 0);
            ASSERT_EQ(FillPolygon(device, shape.data(), uint32_t(shape.size()), 0xFFFFFF, kShapeSmooth | rule), 0);
            const std::vector<double> cover = Reference(shape, rule != 0);
            for (int32_t y = 0; y < kH; ++y)
                for (int32_t x = 0; x < kW; ++x) {
                    // White on black makes red the coverage itself on a scale of 255; one channel
                    // is enough to compare.
                    const double red = double(RawPixel(device, x, y) >> 16 & 0xFF);
                    ASSERT_NEAR(red, 255 * cover[size_t(y * kW + x)], 3)
                        << x << ", " << y << " of " << shape.size() << " corners, rule " << rule;
                }
        }
    }
    DestroyDevice(device);
    FreeImage(image);
}

// A device wider than the coverage row kept in place, and a full heap:
// the smoothed fills draw their plain fills instead.
class WideSmoothTest : public testing::LibraryTestBase {};

TEST_F(WideSmoothTest, AFullHeapGivesThePlainFill) {
    Image image{};
    Device device, plainDevice;
    Image plainImage{};
    ASSERT_EQ(AllocImage(image, 1500, 40, 32, 1, 0), 0);
    ASSERT_EQ(AllocImage(plainImage, 1500, 40, 32, 1, 0), 0);
    ASSERT_TRUE(CreateImageDevice(device, image));
    ASSERT_TRUE(CreateImageDevice(plainDevice, plainImage));
    testing::FillRaw(device, 0);
    testing::FillRaw(plainDevice, 0);
    const ShapePoint triangle[] = {{3, 2}, {1490, 20}, {40, 37}};
    // The limit comes after both images and devices have been made, since they need memory of
    // their own, and is lifted before the plain drawings. The result of 0 below says that falling
    // back is not reported as an error.
    machine::LimitAllocations(0);
    EXPECT_EQ(FillPolygon(device, triangle, 3, 0x123456, kShapeSmooth), 0);
    FillEllipse(device, 700, 20, 690, 15, 0x654321, kShapeSmooth);
    machine::LimitAllocations(machine::kNoAllocationLimit);
    EXPECT_EQ(FillPolygon(plainDevice, triangle, 3, 0x123456, 0), 0);
    // Same shapes, same order, same colours as above: the ellipse overlaps the triangle, so the
    // order decides what the shared pixels show.
    FillEllipse(plainDevice, 700, 20, 690, 15, 0x654321, 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 1500; ++x) ASSERT_EQ(RawPixel(device, x, y), RawPixel(plainDevice, x, y)) << x << ", " << y;
    DestroyDevice(device);
    DestroyDevice(plainDevice);
    FreeImage(image);
    FreeImage(plainImage);
}

// --- Bad input -------------------------------------------------------------------------

class ShapeInputTest : public TargetTest {};

TEST_P(ShapeInputTest, BadInputDrawsNothingOrIsReported) {
    testing::FillRaw(device, 0);
    const ShapePoint two[] = {{0, 0}, {50, 50}};
    EXPECT_EQ(FillPolygon(device, nullptr, 5, 1, 0), kErrorGeneric);
    EXPECT_EQ(FillPolygon(device, nullptr, 0, 1, 0), 0);
    EXPECT_EQ(FillPolygon(device, two, 0, 1, 0), 0);
    EXPECT_EQ(FillPolygon(device, two, 1, 1, 0), 0);
    EXPECT_EQ(DrawPolygon(device, two, 2, 1, 0), 0);
    // The array holds two points, so this passes only if the count is refused before the points
    // are read. A null pointer, by contrast, is an error just when the count is not 0.
    EXPECT_EQ(FillPolygon(device, two, kMaxPolygonPoints + 1, 1, 0), kErrorOutOfRange);
    FillCircle(device, 10, 10, -1, 1, 0);
    DrawCircle(device, 10, 10, INT32_MIN, 1, 0);
    FillEllipse(device, 10, 10, 5, -3, 1, 0);
    FillPie(device, 10, 10, kMaxShapeRadius + 1, 0, 90, 1, 0);
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x) ASSERT_EQ(RawPixel(device, x, y), 0u);
    // Coordinates at the ends of the 32-bit range.
    const ShapePoint far[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN + 7}, {INT32_MAX, INT32_MAX},
                              {INT32_MIN, INT32_MAX}};
    EXPECT_EQ(FillPolygon(device, far, 4, 1, 0), 0);
    EXPECT_EQ(RawPixel(device, 100, 60), 1u);
    EXPECT_EQ(DrawPolygon(device, far, 4, 2, kShapeNonZero), 0);
    // The outline runs along the ends of the coordinate range, so the pixel keeps the 1 of the
    // fill.
    EXPECT_EQ(RawPixel(device, 100, 60), 1u);  // far from the border
    FillRect(device, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 3, RasterXor << kRasterModeShift);
    // The polygon left 1 here and XOR with 3 makes it 2, so the rectangle reached the pixel
    // exactly once.
    EXPECT_EQ(RawPixel(device, 0, 0), 2u);
    // Centre plus or minus radius leaves the 32-bit range here; the call has to cope with that
    // without wrapping round onto the device.
    FillCircle(device, INT32_MAX, INT32_MIN, kMaxShapeRadius, 4, 0);
    FillCircle(device, 100, 60, kMaxShapeRadius, 5, 0);
    EXPECT_EQ(RawPixel(device, 199, 119), 5u);
    DrawCircle(device, 100, 60, kMaxShapeRadius, 6, 0);
    EXPECT_EQ(RawPixel(device, 199, 119), 5u);
    // The angles differ by more than an int holds, and in the arc below the difference is
    // negative. No pixel is checked for these two; they have to return without a fault.
    FillPie(device, 0, 0, 1000, INT32_MIN, INT32_MAX, 7, 0);
    DrawArc(device, 0, 0, 1000, INT32_MAX, INT32_MIN, 7, 0);
    FillEllipse(device, 0, 0, kMaxShapeRadius, 0, 8, 0);
    // A vertical radius of 0 is not empty: it leaves the one row through the centre, here row 0.
    EXPECT_EQ(RawPixel(device, 150, 0), 8u);
}

// A million vertices: a saw along a circle, filled in one call.
TEST_P(ShapeInputTest, AMillionVertices) {
    std::vector<ShapePoint> saw(1000000);
    for (size_t i = 0; i < saw.size(); ++i) {
        const double a = double(i) * 2 * M_PI / double(saw.size());
        // Teeth two pixels deep with thousands of corners to each pixel of the circle: after
        // rounding many neighbours coincide, and a row near the middle meets a very large number
        // of crossings.
        const double r = (i % 2) ? 50 : 48;
        saw[i] = {int32_t(std::lround(100 + r * std::cos(a))), int32_t(std::lround(60 + r * std::sin(a)))};
    }
    testing::FillRaw(device, 0);
    EXPECT_EQ(FillPolygon(device, saw.data(), uint32_t(saw.size()), 1, 0), 0);
    EXPECT_EQ(RawPixel(device, 100, 60), 1u);
    // 55 rows above the centre, past the outer radius of 50, so stray crossings that fail to pair
    // up would show here.
    EXPECT_EQ(RawPixel(device, 100, 5), 0u);
    EXPECT_EQ(DrawPolygon(device, saw.data(), uint32_t(saw.size()), 2, kShapeNonZero), 0);
    EXPECT_EQ(RawPixel(device, 100, 60), 1u);
}

const Target kInputTargets[] = {{"image", 8}, {"image", 32}};
INSTANTIATE_TEST_SUITE_P(Depths, ShapeInputTest, ::testing::ValuesIn(kInputTargets), testing::TargetName);

// --- Random calls ------------------------------------------------------------------------

// Random shapes, sizes, modes, patterns and positions off every edge, on a
// random viewport: nothing outside the viewport (as far as it lies on the
// device) may change, and no call may fault.
class RandomShapeTest : public TargetTest {};

// Three picks in twelve are extreme: any 32-bit value, an end of the range, or -35000 to 34999,
// which goes just past what 16 bits hold. The rest fall between -size and 2 * size - 1, so that
// enough shapes touch the device to be worth checking.
int32_t Anywhere(std::mt19937& random, int32_t size) {
    switch (random() % 12) {
        case 0: return int32_t(random());
        case 1: return random() % 2 ? INT32_MAX : INT32_MIN;
        case 2: return int32_t(random() % 70000) - 35000;
        default: return int32_t(random() % uint32_t(3 * size)) - size;
    }
}

void RandomShape(std::mt19937& random, Device& device) {
    const int32_t w = device.width, h = device.height;
    auto x = [&] { return Anywhere(random, w); };
    auto y = [&] { return Anywhere(random, h); };
    // One in ten is any 32-bit value, negative ones included, and one in ten is at or just below
    // the largest radius allowed. The rest start at -3, which mixes refused radii and 0 with
    // ordinary sizes.
    auto radius = [&] {
        const uint32_t pick = random() % 10;
        if (pick == 0) return int32_t(random());
        if (pick == 1) return kMaxShapeRadius - int32_t(random() % 3);
        return int32_t(random() % uint32_t(w)) - 3;
    };
    auto angle = [&] { return random() % 8 == 0 ? int32_t(random()) : int32_t(random() % 1000) - 500; };
    const uint32_t colour = random();
    const uint32_t mode = uint32_t(random() % 6) << kRasterModeShift | (random() % 4);
    device.FillPattern[0] = uint8_t(random() % 2);
    for (int i = 1; i < kFillPatternSize; ++i) device.FillPattern[i] = uint8_t(random());
    // Zero to eight points, so empty and too short polygons come up as well.
    std::vector<ShapePoint> points(random() % 9);
    for (ShapePoint& p : points) p = {x(), y()};
    // C++ leaves the order in which arguments are evaluated open, and x(), y() and the others
    // share one generator. The seed therefore repeats a run with the same compiler, but another
    // one may produce different shapes.
    switch (random() % 13) {
        case 0: FillRect(device, x(), y(), x(), y(), colour, mode); break;
        case 1: DrawRect(device, x(), y(), x(), y(), colour, mode); break;
        case 2: FillPolygon(device, points.data(), uint32_t(points.size()), colour, mode); break;
        case 3: DrawPolygon(device, points.data(), uint32_t(points.size()), colour, mode); break;
        case 4: FillTriangle(device, x(), y(), x(), y(), x(), y(), colour, mode); break;
        case 5: FillCircle(device, x(), y(), radius(), colour, mode); break;
        case 6: DrawCircle(device, x(), y(), radius(), colour, mode); break;
        case 7: FillEllipse(device, x(), y(), radius(), radius(), colour, mode); break;
        case 8: DrawEllipse(device, x(), y(), radius(), radius(), colour, mode); break;
        case 9: FillPie(device, x(), y(), radius(), angle(), angle(), colour, mode); break;
        case 10: DrawArc(device, x(), y(), radius(), angle(), angle(), colour, mode); break;
        // The remainder keeps the sign and brings extreme values to within two device sizes, so
        // more of the seeds land on the device and really flood.
        case 11: FloodFill(device, x() % (2 * w), y() % (2 * h), colour, mode); break;
        default: FloodFillBorder(device, x() % (2 * w), y() % (2 * h), random() % 4, colour, mode); break;
    }
}

TEST_P(RandomShapeTest, NothingOutsideTheViewport) {
    std::mt19937 random(2029);
    const int32_t w = device.width, h = device.height;
    size_t drawn = 0;
    const uint32_t guard = 0xC3C3C3C3u & (device.bytesPerPixel == 4 ? ~0u : (1u << (8 * device.bytesPerPixel)) - 1);
    for (int phase = 0; phase < 30; ++phase) {
        const int16_t left = int16_t(int32_t(random() % uint32_t(w + 40)) - 20);
        const int16_t top = int16_t(int32_t(random() % uint32_t(h + 40)) - 20);
        // The far corner is the near one plus zero or more, so the viewport is not inverted, but
        // it may hang over any edge or miss the device altogether.
        SetViewport(device, left, top, int16_t(left + int32_t(random() % uint32_t(w))),
                    int16_t(top + int32_t(random() % uint32_t(h))));
        // Banked screens: now and then the second page (rows through lineOffset).
        if (device.kind == kDeviceKindScreen && !IsLinear(device))
            device.lineOffset = phase % 3 == 2 ? device.height : 0;
        // The viewport moves with each phase, and what the last one drew would lie outside the new
        // one; the guard value has to be laid down afresh.
        testing::FillRaw(device, guard);
        for (int call = 0; call < 40; ++call) RandomShape(random, device);
        // Cuts the viewport to the device for the check. If it misses the device, say with its
        // left at w + 5, then l is greater than r and all pixels must still hold the guard.
        const int32_t l = std::max<int32_t>(device.viewLeft, 0), t = std::max<int32_t>(device.viewTop, 0);
        const int32_t r = std::min<int32_t>(device.viewRight, w - 1), b = std::min<int32_t>(device.viewBottom, h - 1);
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px)
                if (px < l || px > r || py < t || py > b) {
                    ASSERT_EQ(RawPixel(device, px, py), guard) << "phase " << phase << " at " << px << ", " << py;
                } else {
                    drawn += RawPixel(device, px, py) != guard;
                }
    }
    // Without this the test would also pass if every call were clipped away or refused.
    EXPECT_GT(drawn, size_t(w));  // the calls did draw
}

const Target kRandomTargets[] = {
    {"image", 8}, {"image", 15}, {"image", 24}, {"image", 32}, {"vbe2", 32, kScreenBanked},
    {"vbe12", 16}, {"split", 15},
};
INSTANTIATE_TEST_SUITE_P(Targets, RandomShapeTest, ::testing::ValuesIn(kRandomTargets), testing::TargetName);

}  // namespace
}  // namespace orbex
