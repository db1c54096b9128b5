// The reliefview program, callable from its main() and from the tests.
#pragma once

namespace reliefview {

// Runs the program on the booted machine, after the library's start
// sequence; ends the program (machine::Halt) and does not return.
[[noreturn]] void Run();

}  // namespace reliefview
