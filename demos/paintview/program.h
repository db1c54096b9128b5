// The paintview program, callable from its main() and from the tests, with
// the layout of its screen, which the tests click on.
#pragma once

#include <cstdint>

namespace paintview {

// 640 x 480: the tools along the top, the colours along the bottom, the
// picture between them.
inline constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;
inline constexpr int32_t kToolBarHeight = 24;
inline constexpr int32_t kPaletteTop = 456;
inline constexpr int32_t kCanvasTop = kToolBarHeight;
inline constexpr int32_t kCanvasWidth = kScreenWidth, kCanvasHeight = kPaletteTop - kToolBarHeight;

enum class Tool : uint8_t {
    kPen, kLine, kRect, kBox, kOval, kDisc, kPolygon, kFilledPolygon, kFill, kText, kEraser,
};
inline constexpr int kToolCount = 11;
inline constexpr int32_t kToolWidth = kScreenWidth / kToolCount;  // 58

// The colours, 0x00RRGGBB; each one kSwatchWidth wide from the left.
inline constexpr int kColourCount = 16;
inline constexpr uint32_t kPalette[kColourCount] = {
    0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0xE02020, 0x20A020, 0x2040E0, 0xF0D020,
    0x8020C0, 0x20C0C0, 0xF08020, 0x804020, 0xF080C0, 0x004080, 0x80FF80, 0x400000,
};
inline constexpr int32_t kSwatchWidth = kScreenWidth / kColourCount;  // 40
inline constexpr uint32_t kCanvasColour = 0xFFFFFF;
inline constexpr int32_t kEraserSide = 12;

// The middle of a tool's button and of a colour's swatch, on the screen.
inline constexpr int32_t ToolX(Tool tool) { return int32_t(tool) * kToolWidth + kToolWidth / 2; }
inline constexpr int32_t kToolY = kToolBarHeight / 2;
inline constexpr int32_t SwatchX(int colour) { return colour * kSwatchWidth + kSwatchWidth / 2; }
inline constexpr int32_t kSwatchY = kPaletteTop + (kScreenHeight - kPaletteTop) / 2;

// Runs the program on the booted machine, after the library's start
// sequence; ends the program (machine::Halt) and does not return.
[[noreturn]] void Run();

}  // namespace paintview
