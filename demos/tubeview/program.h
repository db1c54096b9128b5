// The tubeview program, callable from its main() and from the tests.
#pragma once

#include <cstdint>

namespace tubeview {

// Runs the program on the booted machine, after the library's start
// sequence; ends the program (machine::Halt) and does not return.
[[noreturn]] void Run();

// What the frame loop keeps between frames, for the tests to look at once
// the program has ended (from an exit procedure).
struct State {
    uint16_t textureOffset = 0;  // its low byte is added to every depth
    uint16_t speed = 0;          // 0..10, added to the offset each frame
    bool motionOn = false;
    uint16_t motionStep = 1;     // 1..512
    uint16_t currentTexture = 0, targetTexture = 0;
    uint8_t lastKey = 0;
    bool flipping = false;       // F: frames drawn into a second page, then flipped to
};
const State& ProgramState();

}  // namespace tubeview
