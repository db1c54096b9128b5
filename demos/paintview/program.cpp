// paintview: a small paint program.  Tools along the top (pen, line,
// rectangle, filled rectangle, ellipse, filled ellipse, polygon, filled
// polygon, flood fill, text, eraser), colours along the bottom, the picture
// between them, drawn with the left button.  A polygon takes a point at
// each click and closes with the right button; text goes where the text
// tool was clicked, typed on the keyboard, in the font that F chooses.
// U takes the last step back, S saves the picture as PAINT001.PNG (then
// the next free number) on the drive, L loads the newest of those back,
// Esc ends the program.
//
// The program draws straight onto the screen, under the library's mouse
// cursor.  Before each step the picture is kept in an image: the step's
// undo, and what a line or a shape being dragged is drawn over afresh.
#include "demos/paintview/program.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/graphics_core.h"
#include "device/device.h"
#include "device/image.h"
#include "device/mouse.h"
#include "draw/shapes.h"
#include "formats/picture.h"
#include "formats/png_writer.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "text/clipped_lines.h"
#include "text/font.h"
#include "text/text.h"
#include "transfer/transfer.h"

namespace paintview {
namespace {

using namespace orbex;

constexpr uint8_t kEsc = 27, kBackspace = 8, kEnter = 13;
constexpr int kMostFiles = 999;
constexpr const char* kToolNames[kToolCount] = {"Pen", "Line", "Rect", "Box", "Oval", "Disc",
                                               "Poly", "PolyF", "Fill", "Text", "Erase"};
constexpr const char* kFontFiles[] = {"fonts\\bold.fnt", "fonts\\smooth.fnt", "fonts\\stroke.fnt"};

struct Point {
    int32_t x, y;  // canvas coordinates
};

struct Painter {
    Device screen;
    Image undo{};        // the picture before the current step
    bool undoValid = false;
    Tool tool = Tool::kPen;
    int colour = 0;
    bool dragging = false;
    Point anchor{}, last{};
    std::vector<ShapePoint> polygon;
    bool typing = false;
    Point caret{};
    std::array<Font, std::size(kFontFiles)> fonts{};
    std::vector<const Font*> fontChoice;  // the system font, then those that loaded
    size_t font = 0;
};

Painter g;

uint32_t Pixel(uint32_t rgb) {
    return g.screen.PackColor(uint16_t(rgb >> 16 & 0xFF), uint16_t(rgb >> 8 & 0xFF), uint16_t(rgb & 0xFF));
}
uint32_t Ink() { return Pixel(kPalette[g.colour]); }

void WholeScreen() { SetViewport(g.screen, 0, 0, kScreenWidth - 1, kScreenHeight - 1); }
void CanvasView() { SetViewport(g.screen, 0, kCanvasTop, kCanvasWidth - 1, kPaletteTop - 1); }
bool InCanvas(int32_t y) { return y >= kCanvasTop && y < kPaletteTop; }
Point ToCanvas(int32_t x, int32_t y) { return {x, y - kCanvasTop}; }

// --- the interface -------------------------------------------------------------

void DrawToolBar() {
    WholeScreen();
    const uint32_t face = Pixel(0xC0C0C0), chosen = Pixel(0x2040E0), edge = Pixel(0x404040);
    for (int t = 0; t < kToolCount; ++t) {
        const int32_t x = t * kToolWidth;
        const bool on = int(g.tool) == t;
        FillRect(g.screen, x, 0, x + kToolWidth, kToolBarHeight, on ? chosen : face, 0);
        DrawRect(g.screen, x, 0, x + kToolWidth, kToolBarHeight, edge, 0);
        g.screen.font = &SystemFont;
        SetTextTransform(g.screen, 1, 1, 0);
        const int32_t w = TextWidth(g.screen, kToolNames[t]);
        DrawText(g.screen, x + (kToolWidth - w) / 2, 8, kToolNames[t], Pixel(on ? 0xFFFFFF : 0x000000));
    }
    FillRect(g.screen, kToolCount * kToolWidth, 0, kScreenWidth, kToolBarHeight, face, 0);
}

void DrawPalette() {
    WholeScreen();
    for (int c = 0; c < kColourCount; ++c) {
        const int32_t x = c * kSwatchWidth;
        FillRect(g.screen, x, kPaletteTop, x + kSwatchWidth, kScreenHeight, Pixel(kPalette[c]), 0);
        if (c == g.colour) {
            DrawRect(g.screen, x, kPaletteTop, x + kSwatchWidth, kScreenHeight, Pixel(0x000000), 0);
            DrawRect(g.screen, x + 1, kPaletteTop + 1, x + kSwatchWidth - 1, kScreenHeight - 1, Pixel(0xFFFFFF), 0);
        }
    }
}

// --- steps and undo ----------------------------------------------------------------

// The picture as it is now becomes the step's undo.
void BeginStep() {
    CanvasView();
    g.screen.GetImage(0, 0, kCanvasWidth - 1, kCanvasHeight - 1, g.undo, g.screen);
    g.undoValid = true;
}

// The picture from before the step: what a dragged shape is drawn over.
void RestoreStep() {
    CanvasView();
    if (g.undoValid) PutImage(0, 0, g.undo, kTransferCopy, g.screen);
}

void Undo() {
    if (!g.undoValid) return;
    g.dragging = g.typing = false;
    g.polygon.clear();
    RestoreStep();
    g.undoValid = false;
}

// --- the tools -------------------------------------------------------------------

void Erase(Point from, Point to) {
    const int32_t steps = std::max({std::abs(to.x - from.x), std::abs(to.y - from.y), 1});
    const uint32_t paper = Pixel(kCanvasColour);
    for (int32_t i = 0; i <= steps; i += 2) {
        const int32_t x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
        FillRect(g.screen, x - kEraserSide / 2, y - kEraserSide / 2, x + kEraserSide / 2, y + kEraserSide / 2, paper, 0);
    }
    FillRect(g.screen, to.x - kEraserSide / 2, to.y - kEraserSide / 2, to.x + kEraserSide / 2,
             to.y + kEraserSide / 2, paper, 0);
}

// The shape from the anchor to `p` (a drag's preview or its end).
void Shape(Point p) {
    const Point a = g.anchor;
    const uint32_t ink = Ink();
    const int32_t x1 = std::min(a.x, p.x), y1 = std::min(a.y, p.y);
    const int32_t x2 = std::max(a.x, p.x) + 1, y2 = std::max(a.y, p.y) + 1;
    switch (g.tool) {
        case Tool::kLine: DrawLine(g.screen, a.x, a.y, p.x, p.y, ink, false); break;
        case Tool::kRect: DrawRect(g.screen, x1, y1, x2, y2, ink, 0); break;
        case Tool::kBox: FillRect(g.screen, x1, y1, x2, y2, ink, 0); break;
        case Tool::kOval: DrawEllipse(g.screen, a.x, a.y, std::abs(p.x - a.x), std::abs(p.y - a.y), ink, 0); break;
        case Tool::kDisc: FillEllipse(g.screen, a.x, a.y, std::abs(p.x - a.x), std::abs(p.y - a.y), ink, 0); break;
        default: break;
    }
}

// The polygon so far, open, with a line on to `p`.
void PolygonPreview(Point p) {
    RestoreStep();
    const uint32_t ink = Ink();
    for (size_t i = 1; i < g.polygon.size(); ++i)
        DrawLine(g.screen, g.polygon[i - 1].x, g.polygon[i - 1].y, g.polygon[i].x, g.polygon[i].y, ink, false);
    if (!g.polygon.empty()) DrawLine(g.screen, g.polygon.back().x, g.polygon.back().y, p.x, p.y, ink, false);
}

void ClosePolygon() {
    if (g.polygon.size() < 2) return;
    RestoreStep();
    const uint32_t count = uint32_t(g.polygon.size());
    if (g.tool == Tool::kFilledPolygon) FillPolygon(g.screen, g.polygon.data(), count, Ink(), 0);
    else DrawPolygon(g.screen, g.polygon.data(), count, Ink(), 0);
    g.polygon.clear();
}

void Press(Point p) {
    CanvasView();
    switch (g.tool) {
        case Tool::kPolygon:
        case Tool::kFilledPolygon:
            if (g.polygon.empty()) BeginStep();
            g.polygon.push_back({p.x, p.y});
            PolygonPreview(p);
            return;
        case Tool::kFill:
            BeginStep();
            FloodFill(g.screen, p.x, p.y, Ink(), 0);
            return;
        case Tool::kText:
            BeginStep();
            g.typing = true;
            g.caret = p;
            return;
        default: break;
    }
    BeginStep();
    g.dragging = true;
    g.anchor = g.last = p;
    if (g.tool == Tool::kPen) DrawLine(g.screen, p.x, p.y, p.x, p.y, Ink(), false);
    else if (g.tool == Tool::kEraser) Erase(p, p);
}

// The pointer at `p` with the button held (a drag), or let go there.
void Drag(Point p) {
    if (!g.dragging) {
        if (!g.polygon.empty()) PolygonPreview(p);
        return;
    }
    CanvasView();
    if (g.tool == Tool::kPen) {
        DrawLine(g.screen, g.last.x, g.last.y, p.x, p.y, Ink(), false);
    } else if (g.tool == Tool::kEraser) {
        Erase(g.last, p);
    } else if (p.x != g.last.x || p.y != g.last.y) {
        RestoreStep();
        Shape(p);
    }
    g.last = p;
}

void Release(Point p) {
    if (!g.dragging) return;
    Drag(p);
    if (g.tool != Tool::kPen && g.tool != Tool::kEraser) {
        RestoreStep();
        Shape(p);
    }
    g.dragging = false;
}

// --- keys -------------------------------------------------------------------------

void Type(uint8_t ascii) {
    if (!g.typing || ascii < 0x20 || ascii >= 0x7F) return;
    CanvasView();
    g.screen.font = g.fontChoice[g.font];
    SetTextTransform(g.screen, 1, 1, 0);
    const char text[2] = {char(ascii), 0};
    DrawText(g.screen, g.caret.x, g.caret.y, text, Ink());
    g.caret.x += TextWidth(g.screen, text);
}

std::string FileName(int number) {
    char name[24];
    std::snprintf(name, sizeof name, "PAINT%03d.PNG", number);
    return name;
}

// Asked quietly: a free number is no failed open.
bool Exists(const std::string& name) {
    orbex::machine::DosFile file;
    orbex::machine::FileBindName(file, name);
    const bool found = orbex::machine::FileAttributes(file) != 0;
    orbex::machine::LastIoResult();
    return found;
}

void Save() {
    int number = 1;
    while (number <= kMostFiles && Exists(FileName(number))) ++number;
    if (number > kMostFiles) return;
    WholeScreen();
    SavePngFile(FileName(number), g.screen, 0, kCanvasTop, kCanvasWidth, kCanvasHeight);
}

// The newest picture saved (the highest number) into the canvas, as a step.
void Load() {
    int newest = 0;
    for (int number = 1; number <= kMostFiles && Exists(FileName(number)); ++number) newest = number;
    if (newest == 0) return;
    FileStream file;
    file.Open(FileName(newest), OpenModeRead);
    Image picture{};
    if (LoadPicture(file, picture, g.screen.depth, 0) != kOk) return;
    BeginStep();
    FillRect(g.screen, 0, 0, kCanvasWidth, kCanvasHeight, Pixel(kCanvasColour), 0);
    PutImage(0, 0, picture, kTransferCopy, g.screen);
    FreeImage(picture);
}

// False for Esc.
bool Key(uint8_t ascii) {
    if (ascii == 0) {
        orbex::machine::ReadKey();  // the scan code of an extended key
        return true;
    }
    if (ascii == kEsc) return false;
    if (g.typing) {
        if (ascii == kEnter) g.typing = false;
        else if (ascii != kBackspace) Type(ascii);
        return true;
    }
    switch (ascii) {
        case 'u': case 'U': Undo(); break;
        case 's': case 'S': Save(); break;
        case 'l': case 'L': Load(); break;
        case 'f': case 'F': g.font = (g.font + 1) % g.fontChoice.size(); break;
        default: break;
    }
    return true;
}

// --- the mouse ---------------------------------------------------------------------

void Choose(int32_t x, int32_t y) {
    if (y < kToolBarHeight) {
        const int t = std::min(x / kToolWidth, kToolCount - 1);
        if (t < 0) return;
        ClosePolygon();
        g.typing = false;
        g.tool = Tool(t);
        DrawToolBar();
    } else if (y >= kPaletteTop) {
        g.colour = std::clamp(x / kSwatchWidth, 0, kColourCount - 1);
        DrawPalette();
    }
}

void Mouse(const MouseState& s) {
    if (s.pressed & kMouseLeft) {
        const int32_t x = s.pressX[0], y = s.pressY[0];
        if (InCanvas(y) && !g.dragging) Press(ToCanvas(x, y));
        else if (!InCanvas(y)) Choose(x, y);
    }
    if (g.dragging || !g.polygon.empty()) {
        const bool held = (s.buttons & kMouseLeft) != 0;
        Drag(held || !(s.released & kMouseLeft) ? ToCanvas(s.x, s.y) : ToCanvas(s.releaseX[0], s.releaseY[0]));
    }
    if (s.released & kMouseLeft) Release(ToCanvas(s.releaseX[0], s.releaseY[0]));
    if (s.pressed & kMouseRight) ClosePolygon();
}

void LoadFonts() {
    g.fontChoice = {&SystemFont};
    for (size_t i = 0; i < std::size(kFontFiles); ++i) {
        FileStream file;
        file.Open(kFontFiles[i], OpenModeRead);
        if (LoadFont(file, g.fonts[i]) == kOk) g.fontChoice.push_back(&g.fonts[i]);
    }
}

}  // namespace

void Run() {
    LoadFonts();
    if (!CreateScreenDevice(g.screen, kScreenWidth, kScreenHeight, kScreenDepth16Or15, 0))
        FatalWriteLine("Error while initializing video mode");
    ErrorReportHook(AllocImage(g.undo, kCanvasWidth, kCanvasHeight, g.screen.depth, 1, 0));
    DrawToolBar();
    DrawPalette();
    CanvasView();
    FillRect(g.screen, 0, 0, kCanvasWidth, kCanvasHeight, Pixel(kCanvasColour), 0);
    const bool mouse = InitMouse() == kOk;
    if (mouse) ShowMouseCursor(g.screen);
    for (;;) {
        if (orbex::machine::KeyPressed() && !Key(orbex::machine::ReadKey())) break;
        if (!mouse) continue;
        MouseState state;
        ReadMouse(state);
        Mouse(state);
    }
    HideMouseCursor();
    DestroyScreenDevice(g.screen);
    FreeImage(g.undo);
    for (Font& font : g.fonts) FreeFont(font);
    orbex::machine::Halt(0);
}

}  // namespace paintview
