// tubeview's tables: for every frame pixel a depth (the texture row before
// the moving offset is added) and an angle (the texture column), made by
// walking a spiral from the tunnel's mouth inwards; and the motion tables
// that make the tunnel's centre wander.
#pragma once

#include <array>
#include <cstdint>

#include "memory/memory.h"

namespace tubeview {

// The wandering motion: 512 steps, one a frame.  At each step the depth
// table moves left by a pixel or not, and down or up a row; eight phases of
// 64 steps trace a loop that ends where it began.
inline constexpr int kMotionSteps = 512;
inline constexpr int kMotionPhase = 64;
struct MotionTables {
    std::array<uint8_t, kMotionSteps + 1> horizontal{};  // 1..512: 0 left, 1 stay
    std::array<uint8_t, kMotionSteps + 1> vertical{};    // 1..512: 0 down, 1 up
};
constexpr MotionTables MakeMotionTables() {
    constexpr uint8_t horizontal[8] = {1, 1, 0, 0, 0, 0, 1, 1};
    constexpr uint8_t vertical[8] = {1, 0, 0, 1, 1, 0, 0, 1};
    MotionTables tables;
    for (int i = 1; i <= kMotionSteps; ++i) {
        tables.horizontal[i] = horizontal[(i - 1) / kMotionPhase];
        tables.vertical[i] = vertical[(i - 1) / kMotionPhase];
    }
    return tables;
}
inline constexpr MotionTables kMotion = MakeMotionTables();
static_assert(kMotion.horizontal[64] == 1 && kMotion.vertical[65] == 0 &&
              kMotion.horizontal[129] == 0 && kMotion.vertical[512] == 1);

// The two tables and the row buffer of the rotations, width x height bytes
// each (the buffer one row), row-major.
struct Tables {
    orbex::Selector depth = 0, angle = 0, row = 0;
    uint32_t width = 0, height = 0;
};

// Allocates the three blocks and clears the tables, so that pixels no point
// of the spiral reaches show texture row and column 0 rather than whatever
// the memory held.  False, with nothing left allocated, when a block
// cannot be had.
bool AllocTables(Tables& tables, uint32_t width, uint32_t height);
void FreeTables(Tables& tables);

// The spiral: radius 207 down to 0 in steps of 320 / width x 0.7, 1024
// angle units a turn, the depth growing by 320 / width x 2 % a turn.  Each
// point lands twice its radius from the centre; later points overwrite
// earlier ones.
void GenerateTables(const Tables& tables);

// The rotations of the depth table, through the MoveBytes routine.
void RotateUp(const Tables& tables);    // row 0 to the bottom
void RotateDown(const Tables& tables);  // the last row to the top
void RotateLeft(const Tables& tables);  // byte 0 to the end; rows wrap into the row above

// One step (1..512) of the wandering motion.
void MoveTables(const Tables& tables, int step);


}  // namespace tubeview
