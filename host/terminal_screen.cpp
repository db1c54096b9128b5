#include "host/terminal_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace orbex::host {
namespace {

// Bounds how many rows are read from text memory at two bytes a cell: 80 columns give 0x8000 / 2 /
// 80 = 204 rows at most.
constexpr uint32_t kTextMemoryBytes = 0x8000;
constexpr char32_t kUpperHalfBlock = U'\u2580';
// Cells stepped over by writing them again rather than moving the cursor.
constexpr uint32_t kShortGap = 3;

uint32_t Red(uint32_t rgb) { return rgb >> 16 & 0xFF; }
uint32_t Green(uint32_t rgb) { return rgb >> 8 & 0xFF; }
uint32_t Blue(uint32_t rgb) { return rgb & 0xFF; }

uint32_t Distance(uint32_t a, uint32_t b) {
    // The values are unsigned, so the smaller is taken from the larger before squaring; a plain
    // difference could wrap.
    auto d = [](uint32_t x, uint32_t y) { return (x > y ? x - y : y - x) * (x > y ? x - y : y - x); };
    return d(Red(a), Red(b)) + d(Green(a), Green(b)) + d(Blue(a), Blue(b));
}

// The 256-colour palette: a 6 x 6 x 6 cube from index 16 and a grey ramp
// of 24 steps from index 232.
constexpr uint32_t kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Returns an index into the levels, not the level itself. The comparison is strict, so a tie keeps
// the lower level: 115 is 20 away from both 95 and 135 and gives index 1.
uint32_t NearestCubeLevel(uint32_t v) {
    uint32_t best = 0;
    for (uint32_t i = 1; i < 6; ++i)
        if ((kCubeLevels[i] > v ? kCubeLevels[i] - v : v - kCubeLevels[i]) <
            (kCubeLevels[best] > v ? kCubeLevels[best] - v : v - kCubeLevels[best]))
            best = i;
    return best;
}

// Finds the best cube colour and the best grey separately and takes the closer. For 0x808080 the
// cube offers 0x878787 (distance 147) and the ramp 0x808080 exactly (step 12), so the result is
// 244. Indices below 16 are never returned.
uint32_t Nearest256(uint32_t rgb) {
    uint32_t r = NearestCubeLevel(Red(rgb)), g = NearestCubeLevel(Green(rgb)), b = NearestCubeLevel(Blue(rgb));
    uint32_t cube = kCubeLevels[r] << 16 | kCubeLevels[g] << 8 | kCubeLevels[b];
    uint32_t mean = (Red(rgb) + Green(rgb) + Blue(rgb)) / 3;
    // Adding 5 rounds to the nearest step of 10. Means under 8 are caught first because the
    // unsigned subtraction would wrap, and bright ones are capped: 255 gives 25, held to 23.
    uint32_t step = mean < 8 ? 0 : std::min<uint32_t>(23, (mean - 8 + 5) / 10);
    uint32_t level = 8 + 10 * step;
    uint32_t grey = level << 16 | level << 8 | level;
    if (Distance(rgb, grey) < Distance(rgb, cube)) return 232 + step;
    return 16 + 36 * r + 6 * g + b;
}

// The usual colours of the 16 terminal colours, to find the nearest.
constexpr uint32_t kAnsiColours[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Nearness on 16 colours is judged perceptually, in OKLab (lightness and
// two opponent axes, in which equal distances look about equally
// different), so that a dark brown finds dark red and grey rather than
// black: a distance in RGB ranks the palette by brightness alone.
struct Lab {
    float l, a, b;
};

float Linear(uint32_t channel) {
    const float c = float(channel) / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

Lab ToLab(uint32_t rgb) {
    const float r = Linear(Red(rgb)), g = Linear(Green(rgb)), b = Linear(Blue(rgb));
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

float Distance(const Lab& p, const Lab& q) {
    return (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
}

const std::array<Lab, 16>& AnsiLab() {
    static const std::array<Lab, 16> table = [] {
        std::array<Lab, 16> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = ToLab(kAnsiColours[i]);
        return t;
    }();
    return table;
}

// The nearest of the 16 colours and its partner in the dither: of the
// other fifteen, the one whose mixes with it come nearest to the colour
// (the second nearest by itself may lie off to one side: next to a dark
// grey lies blue, whose dots would add a hue the grey does not have).
// towardSecond is where the best mix lies: 0 at the nearest, up to 1 at
// the partner.
struct NearestPair {
    uint32_t first = 0, second = 0;
    float towardSecond = 0;
};

NearestPair Nearest16Pair(uint32_t rgb) {
    const Lab p = ToLab(rgb);
    const std::array<Lab, 16>& palette = AnsiLab();
    NearestPair pair;
    for (uint32_t i = 1; i < 16; ++i)
        if (Distance(p, palette[i]) < Distance(p, palette[pair.first])) pair.first = i;
    const Lab& c1 = palette[pair.first];
    float best = INFINITY;
    for (uint32_t j = 0; j < 16; ++j) {
        const Lab& c2 = palette[j];
        const float span = Distance(c1, c2);
        if (j == pair.first || span == 0) continue;
        const float along = (p.l - c1.l) * (c2.l - c1.l) + (p.a - c1.a) * (c2.a - c1.a) + (p.b - c1.b) * (c2.b - c1.b);
        const float t = std::clamp(along / span, 0.0f, 1.0f);
        const Lab mix{c1.l + t * (c2.l - c1.l), c1.a + t * (c2.a - c1.a), c1.b + t * (c2.b - c1.b)};
        const float d = Distance(p, mix);
        if (d < best) best = d, pair.second = j, pair.towardSecond = t;
    }
    return pair;
}

uint32_t Nearest16(uint32_t rgb) { return Nearest16Pair(rgb).first; }

// 4 x 4 ordered dithering: a pixel takes the second nearest colour where
// its share exceeds the cell's threshold, so a colour between two of the
// sixteen shows as a fixed pattern of both, in proportion.
constexpr uint8_t kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint32_t Dithered16(uint32_t rgb, uint32_t x, uint32_t y) {
    const NearestPair pair = Nearest16Pair(rgb);
    const float threshold = (float(kBayer4[y % 4][x % 4]) + 0.5f) / 16.0f;
    return pair.towardSecond > threshold ? pair.second : pair.first;
}

// The PC's text colours (blue, green, cyan, red, magenta, brown, grey) in
// the terminal's order (red, green, yellow, blue, magenta, cyan, white).
constexpr uint32_t kTextToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The low three bits are reordered and the bright bit is kept as an offset of 8: attribute colour
// 9 becomes 4 + 8 = 12.
TermColour TextColour(uint32_t attributeColour) {
    return {TermColour::kAnsi16, kTextToAnsi[attributeColour & 7] + (attributeColour & 8)};
}

// Writes one to three bytes, so `c` must be below 0x10000; the half block and the PC characters
// all are. U+2580 comes out as E2 96 80.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Appends only the parameters, without the leading escape or the final 'm', so that the caller can
// join foreground and background in one sequence. Terminal colour 12 gives 94 as foreground and
// 104 as background.
void AppendColour(const TermColour& c, bool background, std::string& out) {
    switch (c.kind) {
        case TermColour::kRgb:
            out += background ? "48;2;" : "38;2;";
            out += std::to_string(Red(c.value)) + ';' + std::to_string(Green(c.value)) + ';' +
                   std::to_string(Blue(c.value));
            break;
        case TermColour::kIndex256:
            out += background ? "48;5;" : "38;5;";
            out += std::to_string(c.value);
            break;
        case TermColour::kAnsi16:
            if (c.value < 8)
                out += std::to_string((background ? 40 : 30) + c.value);
            else
                out += std::to_string((background ? 100 : 90) + c.value - 8);
            break;
    }
}

// Grid positions count from 0 but the terminal's from 1, and the row goes first: column 0, row 0
// is sent as 1;1.
void MoveTo(uint32_t column, uint32_t row, std::string& out) {
    out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
}

// The writer's knowledge of the terminal while it writes: where the cursor
// is and which colours are set (unknown at the start of every update).
struct Pen {
    // While this is false, `column` and `row` mean nothing and the next move has to be absolute.
    bool placed = false;
    uint32_t column = 0, row = 0;
    bool fgSet = false, bgSet = false;
    TermColour fg, bg;

    // Moves right within a row by the shorter relative sequence, so column 5 to 9 sends a step of
    // 4. Going left, changing row or starting from an unknown place takes an absolute move.
    void Go(uint32_t c, uint32_t r, std::string& out) {
        if (placed && row == r && column == c) return;
        if (placed && row == r && c > column) {
            uint32_t n = c - column;
            out += "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + 'C';
        } else {
            MoveTo(c, r, out);
        }
        placed = true;
        column = c;
        row = r;
    }

    // A blank shows only its background, so its foreground is left as it is.
    bool NeedsFg(const Cell& cell) const { return cell.ch != U' ' && !(fgSet && fg == cell.fg); }
    bool NeedsBg(const Cell& cell) const { return !(bgSet && bg == cell.bg); }
    // Written again without a colour change, a cell costs its character only.
    bool Cheap(const Cell& cell) const { return cell.ch < 0x80 && !NeedsFg(cell) && !NeedsBg(cell); }

    // Records only the colours actually sent. A blank may leave an older foreground in force, and
    // `fg` must go on describing that one for later comparisons to hold.
    void Colours(const Cell& cell, std::string& out) {
        bool needFg = NeedsFg(cell);
        bool needBg = NeedsBg(cell);
        if (!needFg && !needBg) return;
        out += "\x1b[";
        if (needFg) AppendColour(cell.fg, false, out);
        if (needFg && needBg) out += ';';
        if (needBg) AppendColour(cell.bg, true, out);
        out += 'm';
        if (needFg) fg = cell.fg, fgSet = true;
        if (needBg) bg = cell.bg, bgSet = true;
    }

    // The cursor must already be at the cell. Every character is taken to be one column wide,
    // which keeps `column` in step with the terminal.
    void Put(const Cell& cell, uint32_t columns, std::string& out) {
        Colours(cell, out);
        AppendUtf8(cell.ch, out);
        // At the last column the terminal holds the cursor for a wrap that
        // terminals handle differently: place it afresh next time.
        if (++column >= columns) placed = false;
    }
};

bool SameShape(const Grid& a, const Grid& b) {
    return a.columns == b.columns && a.rows == b.rows && a.graphics == b.graphics &&
           a.cells.size() == b.cells.size();
}

// Two hidden cursors count as equal wherever they are, so a position that nobody sees causes no
// output.
bool SameCursor(const Grid& a, const Grid& b) {
    return a.cursorShown == b.cursorShown &&
           (!a.cursorShown || (a.cursorColumn == b.cursorColumn && a.cursorRow == b.cursorRow));
}

constexpr char32_t kCp437High[128] = {
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U' ',
};
constexpr char32_t kCp437Low[32] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
};

}  // namespace

// Null counts as unset. `colorterm` is tested first, so "truecolor" wins even when `term` is
// "xterm-256color"; with neither hint the 16 colours are assumed.
ColourDepth DetectColourDepth(const char* colorterm, const char* term) {
    std::string_view ct = colorterm ? colorterm : "", t = term ? term : "";
    if (ct == "truecolor" || ct == "24bit") return ColourDepth::kTrue;
    if (t.find("direct") != std::string_view::npos) return ColourDepth::kTrue;
    if (t.find("256color") != std::string_view::npos) return ColourDepth::k256;
    return ColourDepth::k16;
}

TermColour MapColour(uint32_t rgb, ColourDepth depth) {
    switch (depth) {
        case ColourDepth::kTrue: return {TermColour::kRgb, rgb & 0xFFFFFF};
        case ColourDepth::k256: return {TermColour::kIndex256, Nearest256(rgb)};
        case ColourDepth::k16: return {TermColour::kAnsi16, Nearest16(rgb)};
    }
    return {};
}

TermColour MapColour(uint32_t rgb, ColourDepth depth, uint32_t x, uint32_t y) {
    if (depth == ColourDepth::k16) return {TermColour::kAnsi16, Dithered16(rgb, x, y)};
    return MapColour(rgb, depth);
}

// Codes below 0x20 and 0x7F are replaced by their PC glyphs, so no byte of text memory can reach
// the terminal as a control character.
char32_t Cp437ToUnicode(uint8_t code) {
    if (code < 0x20) return kCp437Low[code];
    if (code == 0x7F) return U'⌂';
    if (code >= 0x80) return kCp437High[code - 0x80];
    return char32_t(code);
}

void FitPicture(uint32_t frameWidth, uint32_t frameHeight, uint32_t columns, uint32_t rows,
                uint32_t& outWidth, uint32_t& outHeight) {
    uint64_t w = frameWidth, h = frameHeight, maxW = columns, maxH = uint64_t{rows} * 2;
    outWidth = outHeight = 0;
    if (w == 0 || h == 0 || maxW == 0 || maxH == 0) return;
    // Compares the two shapes by cross-multiplying, in 64 bits so that the products do not
    // overflow. A 640 x 480 frame on 80 x 24 cells has 80 * 480 > 48 * 640, so the height binds
    // and the picture is 64 x 48. The free side is at least 1, even for very flat frames.
    if (maxW * h <= maxH * w) {  // the width binds
        uint64_t ow = std::min(w, maxW);
        outWidth = uint32_t(ow);
        outHeight = uint32_t(std::max<uint64_t>(1, ow * h / w));
    } else {
        uint64_t oh = std::min(h, maxH);
        outHeight = uint32_t(oh);
        outWidth = uint32_t(std::max<uint64_t>(1, oh * w / h));
    }
}

std::vector<uint32_t> ScaleDown(const Frame& frame, uint32_t width, uint32_t height) {
    std::vector<uint32_t> out(size_t{width} * height, 0);
    // Enlarging is refused with an all-zero picture. Past this check each output pixel covers at
    // least one frame pixel, so the division by `n` below cannot be by zero.
    if (width == 0 || height == 0 || frame.width < width || frame.height < height) return out;
    std::vector<uint32_t> sums(size_t{width} * 3);
    for (uint32_t y = 0; y < height; ++y) {
        // Each block ends where the next begins, as both edges come from one formula, so every
        // frame pixel counts exactly once. Five rows scaled to two split into rows 0-1 and 2-4.
        uint32_t top = uint32_t(uint64_t{y} * frame.height / height);
        uint32_t bottom = uint32_t(uint64_t{y + 1} * frame.height / height);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t left = uint32_t(uint64_t{x} * frame.width / width);
            uint32_t right = uint32_t(uint64_t{x + 1} * frame.width / width);
            uint32_t r = 0, g = 0, b = 0;
            for (uint32_t sy = top; sy < bottom; ++sy) {
                const uint32_t* p = &frame.pixels[size_t{sy} * frame.width];
                for (uint32_t sx = left; sx < right; ++sx) {
                    r += Red(p[sx]);
                    g += Green(p[sx]);
                    b += Blue(p[sx]);
                }
            }
            // Half the count is added to round to nearest: four pixels summing to 10 give (10 + 2)
            // / 4 = 3.
            uint32_t n = (bottom - top) * (right - left), half = n / 2;
            out[size_t{y} * width + x] = (r + half) / n << 16 | (g + half) / n << 8 | (b + half) / n;
        }
    }
    return out;
}

Grid PictureGrid(const Frame& frame, uint32_t columns, uint32_t rows, ColourDepth depth) {
    // The picture is never enlarged, so a terminal past twice its size
    // only adds margin: the grid stops there, whatever the terminal says.
    columns = std::min(columns, std::max<uint32_t>(2 * frame.width, 1));
    rows = std::min(rows, std::max<uint32_t>(frame.height, 1));
    Grid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.graphics = true;
    const TermColour black = MapColour(0, depth);
    grid.cells.assign(size_t{columns} * rows, Cell{U' ', black, black});
    uint32_t w = 0, h = 0;
    FitPicture(frame.width, frame.height, columns, rows, w, h);
    if (w == 0 || h == 0) return grid;
    std::vector<uint32_t> picture = ScaleDown(frame, w, h);
    uint32_t cellRows = (h + 1) / 2;
    uint32_t left = (columns - w) / 2, top = (rows - cellRows) / 2;
    for (uint32_t r = 0; r < cellRows; ++r) {
        for (uint32_t x = 0; x < w; ++x) {
            TermColour upper = MapColour(picture[size_t{2 * r} * w + x], depth, x, 2 * r);
            TermColour lower =
                2 * r + 1 < h ? MapColour(picture[size_t{2 * r + 1} * w + x], depth, x, 2 * r + 1) : black;
            Cell& cell = grid.cells[size_t{top + r} * columns + left + x];
            cell = upper == lower ? Cell{U' ', lower, lower} : Cell{kUpperHalfBlock, upper, lower};
        }
    }
    return grid;
}

void PicturePoint(uint32_t frameWidth, uint32_t frameHeight, uint32_t columns, uint32_t rows,
                  uint32_t column, uint32_t row, int32_t& x, int32_t& y) {
    // The same grid and picture as PictureGrid's.
    columns = std::min(columns, std::max<uint32_t>(2 * frameWidth, 1));
    rows = std::min(rows, std::max<uint32_t>(frameHeight, 1));
    uint32_t w = 0, h = 0;
    FitPicture(frameWidth, frameHeight, columns, rows, w, h);
    x = y = 0;
    if (w == 0 || h == 0) return;
    const int64_t left = (columns - w) / 2, top = (rows - (h + 1) / 2) / 2;
    const int64_t pictureX = int64_t(column) - left, pictureRow = int64_t(row) - top;
    // Centres: (2 px + 1) / 2 of a picture pixel across, picture row 2 r + 1 down.
    auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    x = int32_t(floorDiv((2 * pictureX + 1) * frameWidth, 2 * int64_t(w)));
    y = int32_t(floorDiv((2 * pictureRow + 1) * frameHeight, int64_t(h)));
}

Grid TextGrid(const machine::VideoState& s, uint32_t columns, uint32_t rows) {
    columns = std::min(columns, std::max<uint32_t>(2 * s.width, 1));
    rows = std::min(rows, std::max<uint32_t>(2 * s.height, 1));
    Grid grid;
    grid.columns = columns;
    grid.rows = rows;
    const TermColour black = TextColour(0);
    grid.cells.assign(size_t{columns} * rows, Cell{U' ', TextColour(7), black});
    if (!s.textMemory || s.width == 0 || rows == 0) return grid;
    uint32_t screenRows = std::min<uint32_t>(s.height, kTextMemoryBytes / 2 / s.width);
    // Scrolled so that the cursor's row shows, but never past the last row.
    uint32_t first = s.cursorRow >= rows ? s.cursorRow - rows + 1 : 0;
    first = std::min(first, screenRows > rows ? screenRows - rows : 0);
    for (uint32_t r = 0; r < rows && first + r < screenRows; ++r) {
        for (uint32_t c = 0; c < columns && c < s.width; ++c) {
            const uint8_t* cell = s.textMemory + (size_t{first + r} * s.width + c) * 2;
            grid.cells[size_t{r} * columns + c] =
                Cell{Cp437ToUnicode(cell[0]), TextColour(cell[1] & 0x0F), TextColour(cell[1] >> 4 & 7)};
        }
    }
    // A cursor put off the screen (a way to hide it) is not shown.
    uint32_t cursorRow = s.cursorRow - first;
    grid.cursorShown = s.cursorColumn < std::min<uint32_t>(columns, s.width) && s.cursorRow < screenRows &&
                       cursorRow < rows;
    grid.cursorColumn = s.cursorColumn;
    grid.cursorRow = cursorRow;
    return grid;
}

void WriteChanges(const Grid* shown, const Grid& next, std::string& out) {
    // `full` also covers a null `shown`; the cell comparisons below rely on this before they read
    // through the pointer or index both grids alike.
    bool full = !shown || !SameShape(*shown, next);
    bool cursorMoved = !shown || !SameCursor(*shown, next);
    bool cellsChanged = full || shown->cells != next.cells;
    if (!cellsChanged && !cursorMoved) return;
    if (cellsChanged && (!shown || shown->cursorShown)) out += "\x1b[?25l";  // no flicker while drawing
    // Colours are reset before clearing, since many terminals erase with the current background.
    if (full) out += "\x1b[0m\x1b[2J";
    Pen pen;
    if (cellsChanged) {
        for (uint32_t r = 0; r < next.rows; ++r) {
            for (uint32_t c = 0; c < next.columns; ++c) {
                const Cell& cell = next.At(c, r);
                if (!full && shown->At(c, r) == cell) continue;
                // A short run of unchanged cells is cheaper written again
                // than stepped over, when it needs no colour change.
                if (pen.placed && pen.row == r && c > pen.column && c - pen.column <= kShortGap) {
                    // The start is saved because each Put advances the pen. After writing column
                    // 9, with the next change at 12, columns 10 and 11 cost two bytes against four
                    // for a move. The run ends at `c`, so the Go that follows sends nothing.
                    uint32_t from = pen.column;
                    bool cheap = true;
                    for (uint32_t g = from; g < c && cheap; ++g) cheap = pen.Cheap(next.At(g, r));
                    if (cheap)
                        for (uint32_t g = from; g < c; ++g) pen.Put(next.At(g, r), next.columns, out);
                }
                pen.Go(c, r, out);
                pen.Put(cell, next.columns, out);
            }
        }
        out += "\x1b[0m";
    }
    // Done last because drawing moves the cursor. The hiding branch serves updates where only the
    // cursor changed; when cells changed, a visible cursor was already hidden before drawing.
    if (next.cursorShown) {
        MoveTo(next.cursorColumn, next.cursorRow, out);
        out += "\x1b[?25h";
    } else if (!cellsChanged && shown && shown->cursorShown) {
        out += "\x1b[?25l";
    }
}

}  // namespace orbex::host
