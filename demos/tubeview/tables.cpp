/*
 * Builds a polar lookup pair for the tunnel and shifts one half of it each frame. AllocTables must
 * succeed before GenerateTables fills depth and angle in a single spiral walk. MoveTables then
 * picks rotations for a motion step; they change only the depth table, with the row block as
 * scratch space, while the angle table stays as generated.
 */
#include "demos/tubeview/tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/raster_routines.h"

namespace tubeview {
namespace {

using orbex::HugeAddress;

constexpr double kMouthRadius = 207;
constexpr double kTurn = 1024;              // angle units a turn
constexpr double kStepScale = 0.7;          // radius and angle step, times 320 / width
constexpr double kGrowthScale = 0.02;       // depth growth a turn, times 320 / width
constexpr double kReferenceWidth = 320;

// Rounds, then wraps modulo 256, negatives included: -127 becomes 129.
uint8_t LowByte(double value) { return uint8_t(std::llrint(value) & 0xFF); }

void Move(HugeAddress source, HugeAddress destination, uint32_t count) {
    orbex::RasterRoutines.MoveBytes(source, destination, count);
}

}  // namespace

bool AllocTables(Tables& t, uint32_t width, uint32_t height) {
    const uint32_t size = width * height;
    orbex::AllocBlock(t.depth, size);
    orbex::AllocBlock(t.angle, size);
    orbex::AllocBlock(t.row, width);
    t.width = width;
    t.height = height;
    if (t.depth == 0 || t.angle == 0 || t.row == 0 || size == 0) {
        FreeTables(t);
        return false;
    }
    std::fill_n(orbex::HostPointer({0, t.depth}, size), size, 0);
    std::fill_n(orbex::HostPointer({0, t.angle}, size), size, 0);
    return true;
}

void FreeTables(Tables& t) {
    orbex::FreeBlock(t.row);
    orbex::FreeBlock(t.angle);
    orbex::FreeBlock(t.depth);
}

void GenerateTables(const Tables& t) {
    const uint32_t w = t.width, h = t.height;
    uint8_t* depth = orbex::HostPointer({0, t.depth}, w * h);
    uint8_t* angle = orbex::HostPointer({0, t.angle}, w * h);
    // At width 640 the step is 0.35 and the growth 0.01, half their values at width 320.
    const double step = kReferenceWidth / w * kStepScale;
    const double growth = kReferenceWidth / w * kGrowthScale;
    double r = kMouthRadius, a = kTurn - 1, z = 1;
    while (r >= 0) {
        const double theta = a * 2 * std::numbers::pi / kTurn;
        const double x = std::nearbyint(std::sin(theta) * r * 2 + w / 2.0);
        const double y = std::nearbyint(std::cos(theta) * r * 2 + h / 2.0);
        a -= step;
        // The position above uses the old angle; the stored texel uses the stepped one. At width
        // 320 about 296 turns multiply z by 1.02 each, to roughly 350, so depth wraps past 255.
        if (a < 0) {
            a += kTurn;
            z += z * growth;
            r -= step;
        }
        // The spiral starts 414 pixels from the centre, so many points miss the frame and must not
        // be indexed.
        if (x >= 0 && x < w && y >= 0 && y < h) {
            const size_t i = size_t(y) * w + size_t(x);
            depth[i] = LowByte(z);
            // A quarter of 1024 units spans the 256 texture columns once a turn; adding z twists
            // them with depth.
            angle[i] = LowByte(z - a / 4);
        }
    }
}

void RotateUp(const Tables& t) {
    const uint32_t w = t.width, last = (t.height - 1) * w;
    Move({0, t.depth}, {0, t.row}, w);
    // Source and destination overlap, so this relies on MoveBytes copying upwards from the lowest
    // address.
    Move({w, t.depth}, {0, t.depth}, last);
    Move({0, t.row}, {last, t.depth}, w);
}

void RotateDown(const Tables& t) {
    const uint32_t w = t.width, last = (t.height - 1) * w;
    Move({last, t.depth}, {0, t.row}, w);
    // Row by row from the bottom up: each move leaves the row above intact.
    for (uint32_t row = t.height - 1; row > 0; --row)
        Move({(row - 1) * w, t.depth}, {row * w, t.depth}, w);
    Move({0, t.row}, {0, t.depth}, w);
}

void RotateLeft(const Tables& t) {
    const uint32_t size = t.width * t.height;
    Move({0, t.depth}, {0, t.row}, 1);
    // The table moves as one run of bytes, without row boundaries.
    Move({1, t.depth}, {0, t.depth}, size - 1);
    Move({0, t.row}, {size - 1, t.depth}, 1);
}

void MoveTables(const Tables& t, int step) {
    if (kMotion.horizontal[step] == 0) RotateLeft(t);
    if (kMotion.vertical[step] == 0) {
        RotateDown(t);
    } else {
        RotateUp(t);
    }
}

}  // namespace tubeview
