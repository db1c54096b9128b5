// The scrollview program, callable from its main() and from the tests.
#pragma once

namespace scrollview {

// Runs the program on the booted machine, after the library's start
// sequence; ends the program (machine::Halt) and does not return.
[[noreturn]] void Run();

}  // namespace scrollview
