// The terminal display's parts that need no terminal: the escape sequences
// it writes for a screen, the colours it maps down, the text screen as
// cells, and the keys it decodes from what terminals send.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_keys.h"
#include "host/terminal_screen.h"

namespace orbex::testing {
namespace {

using host::Cell;
using host::ColourDepth;
using host::Grid;
using host::TermColour;

TermColour Rgb(uint32_t rgb) { return {TermColour::kRgb, rgb}; }
TermColour Ansi(uint32_t n) { return {TermColour::kAnsi16, n}; }

Grid GraphicsGrid(std::vector<Cell> cells, uint32_t columns) {
    Grid g;
    g.columns = columns;
    g.rows = uint32_t(cells.size() / columns);
    g.graphics = true;
    g.cells = std::move(cells);
    return g;
}

// --- The escape-sequence writer ----------------------------------------------------
TEST(TerminalWriter, FirstScreenIsDrawnWholeThenOnlyChangedCells) {
    const Cell red_blue{U'\u2580', Rgb(0xFF0000), Rgb(0x0000FF)};
    const Cell black{U' ', Rgb(0), Rgb(0)};
    Grid first = GraphicsGrid({red_blue, red_blue, black, black, black, red_blue}, 3);
    std::string out;
    host::WriteChanges(nullptr, first, out);
    EXPECT_EQ(out,
              "\x1b[?25l\x1b[0m\x1b[2J"
              "\x1b[1;1H\x1b[38;2;255;0;0;48;2;0;0;255m\xE2\x96\x80\xE2\x96\x80\x1b[48;2;0;0;0m "
              "\x1b[2;1H  \x1b[48;2;0;0;255m\xE2\x96\x80\x1b[0m");  // the red is still set

    // One cell in the middle and the last one change: each is reached by a
    // cursor move, and a blank sets its background alone.
    Grid second = first;
    second.cells[1] = Cell{U'\u2580', Rgb(0x00FF00), Rgb(0x0000FF)};
    second.cells[5] = black;
    out.clear();
    host::WriteChanges(&first, second, out);
    EXPECT_EQ(out,
              "\x1b[1;2H\x1b[38;2;0;255;0;48;2;0;0;255m\xE2\x96\x80"
              "\x1b[2;3H\x1b[48;2;0;0;0m \x1b[0m");

    out.clear();
    host::WriteChanges(&second, second, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing is sent";

    // Another size (the terminal was resized) is drawn whole again.
    Grid wider = GraphicsGrid({black, black, black, black}, 4);
    out.clear();
    host::WriteChanges(&second, wider, out);
    EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1;1H\x1b[48;2;0;0;0m    \x1b[0m");
}

TEST(TerminalWriter, TextUsesTheSixteenColoursAndPlacesTheCursor) {
    Grid text;
    text.columns = 2;
    text.rows = 1;
    text.cells = {Cell{U'A', Ansi(15), Ansi(4)}, Cell{U'\u2500', Ansi(3), Ansi(0)}};
    text.cursorShown = true;
    text.cursorColumn = 1;
    std::string out;
    host::WriteChanges(nullptr, text, out);
    EXPECT_EQ(out, "\x1b[?25l\x1b[0m\x1b[2J\x1b[1;1H\x1b[97;44mA\x1b[33;40m\xE2\x94\x80\x1b[0m\x1b[1;2H\x1b[?25h");

    Grid moved = text;
    moved.cursorColumn = 0;
    out.clear();
    host::WriteChanges(&text, moved, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[?25h") << "only the cursor moves";

    // Between two changed characters, unchanged ones of the same colours
    // are written again: cheaper than moving the cursor over them.
    Grid line;
    line.columns = 6;
    line.rows = 1;
    for (char32_t ch : std::u32string_view(U"ab c ")) line.cells.push_back(Cell{ch, Ansi(7), Ansi(0)});
    line.cells.push_back(Cell{U'z', Ansi(7), Ansi(1)});
    line.cells[4] = Cell{U'q', Ansi(2), Ansi(0)};  // another colour: stepped over
    Grid changed = line;
    changed.cells[0].ch = U'x';
    changed.cells[3].ch = U'y';
    changed.cells[5].ch = U'w';
    out.clear();
    host::WriteChanges(&line, changed, out);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[37;40mxb y\x1b[C\x1b[41mw\x1b[0m");
}

TEST(TerminalWriter, PaletteDepthsSendIndexedColours) {
    Grid g = GraphicsGrid({Cell{U'\u2580', {TermColour::kIndex256, 196}, Ansi(9)}}, 1);
    std::string out;
    host::WriteChanges(nullptr, g, out);
    EXPECT_NE(out.find("\x1b[38;5;196;101m"), std::string::npos) << out;
}

// --- Colours ---------------------------------------------------------------------------
TEST(TerminalColours, DepthFromTheEnvironmentAndColoursMappedDown) {
    EXPECT_EQ(host::DetectColourDepth("truecolor", "xterm"), ColourDepth::kTrue);
    EXPECT_EQ(host::DetectColourDepth("24bit", nullptr), ColourDepth::kTrue);
    EXPECT_EQ(host::DetectColourDepth(nullptr, "xterm-direct"), ColourDepth::kTrue);
    EXPECT_EQ(host::DetectColourDepth("", "tmux-256color"), ColourDepth::k256);
    EXPECT_EQ(host::DetectColourDepth(nullptr, "xterm"), ColourDepth::k16);
    EXPECT_EQ(host::DetectColourDepth(nullptr, nullptr), ColourDepth::k16);

    struct Case {
        uint32_t rgb;
        ColourDepth depth;
        TermColour sent;
    };
    const Case cases[] = {
        {0x123456, ColourDepth::kTrue, Rgb(0x123456)},
        {0xFF0000, ColourDepth::k256, {TermColour::kIndex256, 196}},  // the cube's red
        {0x000000, ColourDepth::k256, {TermColour::kIndex256, 16}},
        {0x808080, ColourDepth::k256, {TermColour::kIndex256, 244}},  // the grey ramp
        {0x5F87AF, ColourDepth::k256, {TermColour::kIndex256, 67}},   // exactly a cube colour
        {0xF00000, ColourDepth::k16, Ansi(9)},
        {0x0000A0, ColourDepth::k16, Ansi(4)},
        {0xFFFFFF, ColourDepth::k16, Ansi(15)},
        {0x101010, ColourDepth::k16, Ansi(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::MapColour(c.rgb, c.depth), c.sent) << std::hex << c.rgb;
}

// How often each of the 16 colours is sent over one 4 x 4 cell of the
// ordered dither.
std::map<uint32_t, int> DitherCounts(uint32_t rgb) {
    std::map<uint32_t, int> counts;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) ++counts[host::MapColour(rgb, ColourDepth::k16, x, y).value];
    return counts;
}

TEST(TerminalColours, SixteenColoursDitherBetweenTheTwoNearestSoHuesSurvive) {
    // Each of the sixteen colours is sent as itself, undithered.
    const uint32_t palette[] = {0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
                                0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
                                0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(DitherCounts(palette[i]), (std::map<uint32_t, int>{{i, 16}})) << std::hex << palette[i];

    // Colours between two of them show as both; a brown keeps a warm hue
    // (red or yellow among its cells), a grey gets none.
    const auto warm = [](const std::map<uint32_t, int>& c) { return c.count(1) + c.count(3) + c.count(9) + c.count(11); };
    const auto chromatic = [](const std::map<uint32_t, int>& c) {
        int n = 0;
        for (const auto& [colour, count] : c) n += (colour != 0 && colour != 7 && colour != 8 && colour != 15) ? count : 0;
        return n;
    };
    for (uint32_t brown : {0x6E3C14u, 0x8B5A2Bu, 0x4A2A10u, 0xA0522Du}) {
        const auto counts = DitherCounts(brown);
        EXPECT_EQ(counts.size(), 2u) << std::hex << brown;
        EXPECT_GT(warm(counts), 0u) << std::hex << brown;
    }
    const auto grey = DitherCounts(0x404040);
    EXPECT_EQ(grey.size(), 2u);
    EXPECT_EQ(chromatic(grey), 0);

    // The 256-colour and 24-bit paths take no position into account.
    for (uint32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(host::MapColour(0x8B5A2B, ColourDepth::k256, x, 1), host::MapColour(0x8B5A2B, ColourDepth::k256));
        EXPECT_EQ(host::MapColour(0x8B5A2B, ColourDepth::kTrue, x, 1), Rgb(0x8B5A2B));
    }
}

// --- Pictures and text screens as cells ----------------------------------------------------
TEST(TerminalPicture, FitsTheTerminalAndAveragesAreas) {
    uint32_t w = 0, h = 0;
    host::FitPicture(640, 480, 80, 24, w, h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 48u);
    host::FitPicture(640, 480, 200, 60, w, h);
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 120u);
    host::FitPicture(320, 200, 400, 200, w, h);  // never enlarged
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 200u);

    // 4 x 2 pixels to 2 x 1: each output pixel is the mean of its 2 x 2 block.
    host::Frame frame{4, 2, {0x000000, 0x0000FF, 0xFF0000, 0xFF0000,
                             0x000000, 0x0000FF, 0x00FF00, 0x00FF00}};
    EXPECT_EQ(host::ScaleDown(frame, 2, 1), (std::vector<uint32_t>{0x000080, 0x808000}));

    // The same frame in a 4 x 1 terminal: two picture rows in each cell,
    // the upper as the foreground; the picture is centred.
    Grid g = host::PictureGrid(frame, 6, 1, ColourDepth::kTrue);
    ASSERT_EQ(g.cells.size(), 6u);
    EXPECT_EQ(g.At(0, 0), (Cell{U' ', Rgb(0), Rgb(0)}));
    EXPECT_EQ(g.At(3, 0), (Cell{U'\u2580', Rgb(0xFF0000), Rgb(0x00FF00)}));
    EXPECT_EQ(g.At(2, 0), (Cell{U' ', Rgb(0x0000FF), Rgb(0x0000FF)})) << "one colour: a blank";
}

TEST(TerminalPicture, TextScreenKeepsItsCharactersColoursAndCursor) {
    uint8_t text[80 * 25 * 2] = {};
    text[0] = 'O';
    text[1] = 0x1E;  // yellow on blue
    text[2] = 0xC4;  // a line-drawing character
    text[3] = 0x8C;  // bright red, the blink bit ignored
    text[(24 * 80) * 2] = 'z';
    text[(24 * 80) * 2 + 1] = 0x07;
    machine::VideoState s{};
    s.width = 80;
    s.height = 25;
    s.textMemory = text;
    s.cursorColumn = 5;
    s.cursorRow = 24;
    Grid g = host::TextGrid(s, 100, 30);
    EXPECT_EQ(g.At(0, 0), (Cell{U'O', Ansi(11), Ansi(4)}));
    EXPECT_EQ(g.At(1, 0), (Cell{U'\u2500', Ansi(9), Ansi(0)}));
    EXPECT_EQ(g.At(90, 0).ch, U' ');
    EXPECT_TRUE(g.cursorShown);
    EXPECT_EQ(g.cursorRow, 24u);

    // A terminal of 10 rows shows the last ten, where the cursor is.
    g = host::TextGrid(s, 40, 10);
    EXPECT_EQ(g.At(0, 9).ch, U'z');
    EXPECT_EQ(g.cursorRow, 9u);
    EXPECT_EQ(g.cursorColumn, 5u);

    // A cursor put below the last row hides it, and scrolls nothing.
    s.cursorRow = 25;
    g = host::TextGrid(s, 40, 10);
    EXPECT_EQ(g.At(0, 9).ch, U'z');
    EXPECT_FALSE(g.cursorShown);
}

// A terminal resized to 10000 x 10000 adds only margin: the grid stays
// within twice the picture (or the text screen), and the picture is shown
// at its own size, never enlarged.
TEST(TerminalPicture, HugeTerminalGetsAGridBoundedByThePicture) {
    host::Frame frame{640, 480, std::vector<uint32_t>(640 * 480, 0x336699)};
    Grid g = host::PictureGrid(frame, 10000, 10000, ColourDepth::kTrue);
    EXPECT_LE(g.cells.size(), size_t{2 * 640} * 480);
    EXPECT_EQ(g.cells.size(), size_t{g.columns} * g.rows);
    size_t picture = 0;
    for (const Cell& cell : g.cells) picture += cell.bg == Rgb(0x336699);
    EXPECT_EQ(picture, size_t{640} * 240) << "one cell per pixel, two rows per cell";

    uint8_t text[80 * 25 * 2] = {};
    machine::VideoState s{};
    s.width = 80;
    s.height = 25;
    s.textMemory = text;
    g = host::TextGrid(s, 10000, 10000);
    EXPECT_LE(g.cells.size(), size_t{160} * 50);
    EXPECT_EQ(g.cells.size(), size_t{g.columns} * g.rows);
}

// --- Keys --------------------------------------------------------------------------------------
struct KeyCase {
    const char* bytes;
    std::vector<uint16_t> keys;
};

TEST(TerminalKeys, SequencesOfCommonTerminalsBecomeBiosKeyWords) {
    const KeyCase cases[] = {
        {"a", {0x1E61}},
        {"Q7", {0x1051, 0x0837}},
        {"\r", {0x1C0D}},
        {"\n", {0x1C0D}},
        {"\x7f", {0x0E08}},  // Backspace as most terminals send it
        {"\b", {0x0E08}},
        {"\t", {0x0F09}},
        {" ", {0x3920}},
        {"+-", {0x0D2B, 0x0C2D}},
        {"\x01", {0x1E01}},  // Ctrl+A
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
        {"\x1bOA\x1bOD", {0x4800, 0x4B00}},               // application cursor keys
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0x4700, 0x4F00, 0x4700, 0x4F00}},  // screen, rxvt
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0x5200, 0x5300, 0x4900, 0x5100}},
        {"\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},  // xterm F1-F4
        {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~", {0x3B00, 0x3F00, 0x4000, 0x4400}},
        {"\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},  // the Linux console's F1 and F5
        {"\x1b[1;2P\x1b[15;5~", {0x5400, 0x6200}},  // Shift+F1, Ctrl+F5
        {"\x1b[Z", {0x0F00}},                   // Shift+Tab
        {"\x1bx", {0x2D00}},                    // Alt+X
        {"\x1b\x1b[A", {0x011B, 0x4800}},       // Esc, then an arrow
        {"\x1b[200~", {}},                      // a sequence with no key
        {"\xc3\xa9z", {0x2C7A}},                // a character beyond ASCII has no key
    };
    for (const KeyCase& c : cases) {
        host::KeyDecoder decoder;
        std::vector<uint16_t> keys;
        decoder.Feed(c.bytes, keys);
        EXPECT_FALSE(decoder.Pending()) << c.bytes + 1;
        EXPECT_EQ(keys, c.keys) << "bytes: " << c.bytes + 1;
    }
}

TEST(TerminalKeys, LoneEscWaitsForTheTimeoutAndSequencesMayArriveInPieces) {
    host::KeyDecoder decoder;
    std::vector<uint16_t> keys;
    decoder.Feed("\x1b", keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.Pending());
    decoder.Flush(keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B}));
    EXPECT_FALSE(decoder.Pending());

    keys.clear();
    decoder.Feed("\x1b[", keys);
    decoder.Feed("1", keys);
    EXPECT_TRUE(keys.empty());
    decoder.Feed("5~", keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x3F00}));

    // An Esc and '[' typed slowly are the two keys.
    keys.clear();
    decoder.Feed("\x1b[", keys);
    decoder.Flush(keys);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x011B, 0x1A5B}));
}

// SGR mouse reports: the driver's buttons (the terminal numbers middle 1
// and right 2), 0-based cells, motion apart from presses; keys around them
// still come through, and a report cut in pieces waits for its end.
TEST(TerminalMouse, SgrReportsBecomeDriverButtonsAndCells) {
    struct Case {
        const char* bytes;
        int button;
        bool down, motion;
        uint32_t column, row;
    };
    const Case cases[] = {
        {"\x1b[<0;10;5M", 0, true, false, 9, 4},
        {"\x1b[<0;10;5m", 0, false, false, 9, 4},
        {"\x1b[<2;1;1M", 1, true, false, 0, 0},
        {"\x1b[<1;3;7m", 2, false, false, 2, 6},
        {"\x1b[<32;11;5M", 0, true, true, 10, 4},
        {"\x1b[<35;12;6M", -1, false, true, 11, 5},
        {"\x1b[<64;4;4M", -1, false, false, 3, 3},   // the wheel: no button
        {"\x1b[<16;2;3M", 0, true, false, 1, 2},      // Ctrl held: still the left
        {"\x1b[<0;12345;23456M", 0, true, false, 12344, 23455},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        host::KeyDecoder decoder;
        std::vector<uint16_t> keys;
        std::vector<host::MouseReport> reports;
        decoder.Feed(c.bytes, keys);
        decoder.TakeMouseReports(reports);
        EXPECT_TRUE(keys.empty());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].button, c.button);
        EXPECT_EQ(reports[0].down, c.down);
        EXPECT_EQ(reports[0].motion, c.motion);
        EXPECT_EQ(reports[0].column, c.column);
        EXPECT_EQ(reports[0].row, c.row);
    }
    host::KeyDecoder decoder;
    std::vector<uint16_t> keys;
    std::vector<host::MouseReport> reports;
    decoder.Feed("a\x1b[<0;", keys);
    decoder.Feed("3;4Mb\x1b[<0;0;4M\x1b[<9x", keys);  // cell 0 and a bad end: dropped
    decoder.TakeMouseReports(reports);
    EXPECT_EQ(keys, (std::vector<uint16_t>{0x1E61, 0x3062}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].column, 2u);
    decoder.TakeMouseReports(reports);
    EXPECT_TRUE(reports.empty()) << "taken once";
}

// Every cell of the picture points into the part of the frame it shows
// (its column of picture pixels, its two picture rows); the margin points
// beyond the frame's edge.
TEST(TerminalMouse, CellsPointIntoTheFramePixelsTheyShow) {
    struct Size {
        uint32_t frameW, frameH, columns, rows;
    };
    for (const Size& s : {Size{640, 480, 80, 24}, Size{800, 600, 120, 40}, Size{320, 200, 400, 200},
                          Size{1024, 768, 97, 31}}) {
        SCOPED_TRACE(std::to_string(s.columns) + "x" + std::to_string(s.rows));
        uint32_t w = 0, h = 0;
        const uint32_t columns = std::min(s.columns, 2 * s.frameW), rows = std::min(s.rows, s.frameH);
        host::FitPicture(s.frameW, s.frameH, columns, rows, w, h);
        const uint32_t left = (columns - w) / 2, top = (rows - (h + 1) / 2) / 2;
        for (uint32_t r = 0; r < (h + 1) / 2; ++r)
            for (uint32_t c = 0; c < w; ++c) {
                int32_t x = -1, y = -1;
                host::PicturePoint(s.frameW, s.frameH, s.columns, s.rows, left + c, top + r, x, y);
                ASSERT_GE(x, int32_t(c * s.frameW / w));
                ASSERT_LT(x, int32_t((c + 1) * s.frameW / w + 1));
                ASSERT_GE(y, int32_t(2 * r * s.frameH / h));
                ASSERT_LT(y, int32_t(std::min((2 * r + 2) * s.frameH / h + 1, s.frameH)));
            }
        int32_t x = 0, y = 0;
        if (left > 0) {
            host::PicturePoint(s.frameW, s.frameH, s.columns, s.rows, 0, top, x, y);
            EXPECT_LT(x, 0);
        }
        host::PicturePoint(s.frameW, s.frameH, s.columns, s.rows, left + w, top, x, y);
        EXPECT_GE(x, int32_t(s.frameW));
    }
}

}  // namespace
}  // namespace orbex::testing
