// drawdemo: draws every drawing primitive once on a 640 x 480 screen at 16
// bits (15 where the card has no 16), waits for a key when one can come (a
// window, a key script) and returns to the text screen.  Run headless with
// ORBEX_SCREENSHOT set to keep the picture:
//
//   ORBEX_DISPLAY=headless ORBEX_SCREENSHOT=docs/primitives.png drawdemo
//
// Panels, left to right and top to bottom: Bresenham lines (solid and
// styled), smoothed lines, the built-in fill patterns through StyledHLine
// with each raster mode, saturating AddPixel and SubPixel discs, BlendPixel
// opacity ramps, and lines clipped to a small viewport framed with
// DrawHLine and DrawVLine.
//
// A key (other than Esc) turns to the second screen, the shapes: four
// columns for the raster modes copy, subtract, add and exclusive-or over a
// colour ramp; in each, every shape solid, then every shape with a fill
// pattern, then the smoothed fills.  Headless without keys both screens are
// drawn and the screenshot shows the second; ORBEX_KEYS=Esc keeps the first.
#include <cmath>
#include <cstdio>

#include "core/startup.h"
#include "device/device.h"
#include "draw/fill_patterns.h"
#include "draw/shapes.h"
#include "machine/machine.h"
#include "text/clipped_lines.h"

namespace orbex {
namespace {

constexpr int kPanelWidth = 213;
constexpr int kPanelHeight = 240;

uint32_t Rgb(const Device& device, int red, int green, int blue) {
    return device.PackColor(uint16_t(red), uint16_t(green), uint16_t(blue));
}

// Viewport on one panel (column, row), inset by a margin.
void SelectPanel(Device& device, int column, int row) {
    const int left = column * kPanelWidth + 6, top = row * kPanelHeight + 6;
    SetViewport(device, int16_t(left), int16_t(top), int16_t(left + kPanelWidth - 13),
                int16_t(top + kPanelHeight - 13));
}

void Background(Device& device) {
    ClearDevice(device);
    SetViewport(device, 0, 0, 639, 479);
    for (int y = 0; y < 480; ++y) {
        device.HLine(0, y, 640, Rgb(device, 16 + y / 12, 20 + y / 10, 40 + y / 6), device);
    }
}

void Lines(Device& device) {
    SelectPanel(device, 0, 0);
    const int cx = 100, cy = 110;
    for (int i = 0; i < 48; ++i) {
        const double angle = i * 3.14159265358979 / 24;
        const int x = cx + int(std::lround(95 * std::cos(angle)));
        const int y = cy + int(std::lround(95 * std::sin(angle)));
        device.LineStyle = (i % 4 == 3) ? 0x0F0F0F0F : kSolidLineStyle;
        DrawLine(device, cx, cy, x, y, Rgb(device, 255, 128 + i * 2, 40 + i * 4), 0);
    }
    device.LineStyle = kSolidLineStyle;
}

void SmoothLines(Device& device) {
    SelectPanel(device, 1, 0);
    for (int i = 0; i < 16; ++i) {
        DrawLine(device, 5, 5 + i * 14, 195, 10 + i * 7, Rgb(device, 250, 250, 250), kLineSmooth);
        DrawLine(device, 5 + i * 12, 225, 100, 120, Rgb(device, 120, 220, 255), kLineSmooth);
    }
}

void Patterns(Device& device) {
    SelectPanel(device, 2, 0);
    const uint32_t modes[4] = {RasterCopy << kRasterModeShift, RasterSubtract << kRasterModeShift,
                               RasterAdd << kRasterModeShift, RasterXor << kRasterModeShift};
    for (int p = 0; p < kFillPatternCount; ++p) {
        const FillPatternEntry& entry = FillPatternTable[p];
        device.FillPattern[0] = entry.solid;
        for (int r = 0; r < 8; ++r) device.FillPattern[1 + r] = entry.rows[r];
        for (int m = 0; m < 4; ++m) {
            const uint32_t colour = m == 1 ? Rgb(device, 80, 80, 80) : Rgb(device, 255, 220, 90);
            for (int y = 0; y < 16; ++y) {
                device.StyledHLine(int16_t(m * 50), int16_t(p * 19 + y), 46, colour, modes[m],
                                   device);
            }
        }
    }
    device.FillPattern[0] = kFillSolid;
}

void Discs(Device& device) {
    SelectPanel(device, 0, 1);
    const int centres[3][2] = {{70, 80}, {130, 80}, {100, 130}};
    const uint32_t colours[3] = {Rgb(device, 200, 0, 0), Rgb(device, 0, 200, 0),
                                 Rgb(device, 0, 0, 200)};
    for (int d = 0; d < 3; ++d) {
        for (int y = -50; y <= 50; ++y) {
            for (int x = -50; x <= 50; ++x) {
                if (x * x + y * y > 2500) continue;
                device.AddPixel(centres[d][0] + x, centres[d][1] + y, colours[d], device);
            }
        }
    }
    // A subtracted band across the three.
    for (int y = 112; y < 136; ++y) {
        for (int x = 10; x < 190; ++x) device.SubPixel(x, y, Rgb(device, 0, 60, 120), device);
    }
    // Single pixels on a grid.
    for (int y = 0; y < 228; y += 6) {
        for (int x = 196; x < 200; x += 2) device.PutPixel(x, y, Rgb(device, 255, 255, 255), device);
    }
}

void Blends(Device& device) {
    SelectPanel(device, 1, 1);
    const int left = device.viewLeft, top = device.viewTop;
    const uint32_t colours[4] = {0xFF4040, 0x40FF40, 0x4080FF, 0xFFFFFF};
    for (int band = 0; band < 4; ++band) {
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 200; ++x) {
                device.BlendPixel(left + x, top + band * 56 + y, colours[band],
                                  uint16_t(x * 255 / 199), device);
            }
        }
    }
}

void Clipping(Device& device) {
    SetViewport(device, 2 * kPanelWidth + 40, kPanelHeight + 40, 2 * kPanelWidth + 170,
                kPanelHeight + 190);
    const uint32_t frame = Rgb(device, 255, 255, 255);
    const int w = device.viewWidth, h = device.viewHeight;
    DrawHLine(device, 0, 0, w + 1, frame);
    DrawHLine(device, 0, h, w + 1, frame);
    DrawVLine(device, 0, 0, h + 1, frame);
    DrawVLine(device, w, 0, h + 1, frame);
    for (int i = -60; i <= 200; i += 10) {
        DrawLine(device, i, -40, 130 - i, h + 40, Rgb(device, 255, 90 + i / 2, 60), i % 20 ? 0 : kLineSmooth);
    }
    for (int i = 0; i < 8; ++i) {
        device.VLine(int16_t(10 + i * 15), int16_t(h - 30 - i * 5), int16_t(60), Rgb(device, 90, 255, 120),
                     device);
    }
}

// --- The shapes screen -----------------------------------------------------

constexpr int kModeColumnWidth = 160;
constexpr int kCell = 53;
constexpr int kCellsAcross = 3;

// The shapes of one cell, drawn around its centre (the cell's viewport).
void Shape(Device& device, int index, uint32_t colour, uint32_t mode) {
    const int c = kCell / 2 - 1;
    const ShapePoint star[] = {{c, 2}, {c + 13, 46}, {2, 18}, {48, 18}, {c - 13, 46}};
    switch (index) {
        case 0: FillRect(device, 5, 8, 46, 43, colour, mode); break;
        case 1: DrawRect(device, 5, 8, 46, 43, colour, mode); break;
        case 2: FillTriangle(device, 3, 46, c, 4, 48, 40, colour, mode); break;
        case 3: FillPolygon(device, star, 5, colour, mode); break;
        case 4: FillPolygon(device, star, 5, colour, mode | kShapeNonZero); break;
        case 5: DrawPolygon(device, star, 5, colour, mode | kShapeNonZero); break;
        case 6: FillCircle(device, c, c, 21, colour, mode); break;
        case 7: DrawCircle(device, c, c, 21, colour, mode); break;
        case 8: FillEllipse(device, c, c, 23, 12, colour, mode); break;
        case 9: DrawEllipse(device, c, c, 12, 23, colour, mode); break;
        case 10: FillPie(device, c, c, 22, 30, 300, colour, mode); break;
        case 11: DrawArc(device, c, c, 22, 200, 70, colour, mode); break;
        default:
            // A ring drawn in copy mode, flooded up to it in the cell's mode.
            DrawCircle(device, c, c, 21, Rgb(device, 255, 255, 255), 0);
            DrawRect(device, c - 8, c - 8, c + 9, c + 9, Rgb(device, 255, 255, 255), 0);
            FloodFillBorder(device, c, c - 14, Rgb(device, 255, 255, 255), colour, mode);
    }
}
constexpr int kShapeCount = 13;

void SelectCell(Device& device, int modeColumn, int cell) {
    const int left = modeColumn * kModeColumnWidth + 2 + (cell % kCellsAcross) * kCell;
    const int top = 2 + (cell / kCellsAcross) * kCell;
    SetViewport(device, int16_t(left), int16_t(top), int16_t(left + kCell - 2), int16_t(top + kCell - 2));
}

void ShapesScreen(Device& device) {
    ClearDevice(device);
    SetViewport(device, 0, 0, 639, 479);
    for (int y = 0; y < 480; ++y) {
        for (int m = 0; m < 4; ++m) {
            device.HLine(m * kModeColumnWidth, y, kModeColumnWidth - 2,
                         Rgb(device, 40 + y / 3, 90 - y / 8, 150 - y / 4 + m * 20), device);
        }
    }
    const uint32_t modes[4] = {RasterCopy << kRasterModeShift, RasterSubtract << kRasterModeShift,
                               RasterAdd << kRasterModeShift, RasterXor << kRasterModeShift};
    const uint32_t colours[4] = {Rgb(device, 255, 200, 60), Rgb(device, 90, 60, 120),
                                 Rgb(device, 90, 120, 30), Rgb(device, 200, 255, 160)};
    const FillPatternEntry& pattern = FillPatternTable[7];
    for (int m = 0; m < 4; ++m) {
        for (int i = 0; i < 2 * kShapeCount; ++i) {
            const bool patterned = i >= kShapeCount;
            device.FillPattern[0] = patterned ? pattern.solid : kFillSolid;
            for (int r = 0; r < 8; ++r) device.FillPattern[1 + r] = patterned ? pattern.rows[r] : 0xFF;
            SelectCell(device, m, i);
            Shape(device, i % kShapeCount, colours[m], modes[m]);
        }
        device.FillPattern[0] = kFillSolid;
        // The last cell: smoothed fills, which blend and ignore the mode.
        SelectCell(device, m, 2 * kShapeCount);
        const ShapePoint sliver[] = {{2, 48}, {20, 3}, {49, 30}};
        FillPolygon(device, sliver, 3, Rgb(device, 250, 250, 250), kShapeSmooth);
        FillCircle(device, 34, 14, 11, Rgb(device, 255, 90, 40), kShapeSmooth);
        FillEllipse(device, 18, 38, 15, 7, Rgb(device, 60, 160, 255), kShapeSmooth);
    }
    SetViewport(device, 0, 0, 639, 479);
}

}  // namespace
}  // namespace orbex

int main() {
    using namespace orbex;
    machine::Config config = machine::Config::FromEnvironment();
    // The start-up's wait for Enter on a card without VBE.  (Appended: GCC 12
    // reports a false overlap for a literal assigned here after inlining.)
    config.stdinText.push_back('\n');
    machine::Boot(config);
    StartOrbex();
    Device screen;
    // 16 bits, or 15 on a card without a 16-bit mode of this size.
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0)) {
        std::printf("Error while initializing video mode\n");
        machine::Halt(1);
    }
    Background(screen);
    Lines(screen);
    SmoothLines(screen);
    Patterns(screen);
    Discs(screen);
    Blends(screen);
    Clipping(screen);
    // In a window (or with a key script) each picture stays until a key,
    // and Esc ends at once; headless without keys both are drawn in turn.
    constexpr uint8_t kEsc = 27;
    if (!machine::KeysCanArrive() || machine::ReadKey() != kEsc) {
        ShapesScreen(screen);
        if (machine::KeysCanArrive()) machine::ReadKey();
    }
    DestroyScreenDevice(screen);
    machine::Halt(0);
}
