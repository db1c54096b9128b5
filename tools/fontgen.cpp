// fontgen: makes the library's own fonts from one pen-stroke design and
// writes them in the "Fnt2" format that LoadFont reads.
//
//   fontgen [--small] [output-directory]      (default: fonts/)
//
// Writes:
//   stroke.fnt  "Orbex Stroke": the design itself, pen moves and lines per
//               character, scaled and turned by the text state;
//   smooth.fnt  "Orbex Smooth": multi-level glyphs of 8 levels in four sizes
//               (size numbers 0 to 3, capitals 10, 14, 20 and 28 pixels);
//   bold.fnt    "Orbex Bold": proportional one-bit glyphs, capitals 36
//               pixels, 'W' 40 pixels wide, so glyph rows span two words.
// All three hold the printable characters 32 to 126.  With --small it
// writes small fonts of the capitals A to P instead, a few KiB each, the
// seeds of the font fuzzer: small-stroke.fnt, small-smooth.fnt (two sizes),
// small-jitter.fnt (one size of another multi-level kind, jittered) and
// small-bold.fnt (one-bit glyphs of rows of two bytes).
//
// The design is on a grid of capitals 20 units high (top 0, baseline 20,
// x-height 8, descenders to 26); each character is a list of strokes of
// points and elliptic arcs.  The bitmap fonts are rendered from it with a
// round pen, 4 x 4 samples per pixel.  Nothing is random: every run writes
// the same bytes, and the committed fonts/ are this program's output.
// Exit code: 0 when the files were written, 1 when one cannot be written
// (each file is replaced only once it is complete).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "machine/output_file.h"
#include "machine/printable.h"
#include "text/font.h"

namespace {

using orbex::Font;
using Bytes = std::vector<uint8_t>;

// --- The design ---------------------------------------------------------------

constexpr int kFirstChar = 32, kLastChar = 126;
constexpr double kBaseline = 20, kDescent = 26;
constexpr double kSideBearing = 2;  // units left and right of the ink
constexpr int kArcStepDegrees = 15;

struct Design {
    double width;        // of the ink box, in units
    std::string strokes;  // strokes separated by '|': "x,y" points, "a cx,cy,rx,ry,from,to" arcs
};

// Printable ASCII from 32 to 126, in order.  Arc angles are degrees,
// counter-clockwise on the screen from the right: 90 is the top of an arc.
const Design kDesign[] = {
    {6, ""},                                                               // space
    {0, "0,0 0,14 | 0,19 0,20"},                                           // !
    {4, "0,0 0,5 | 4,0 4,5"},                                              // "
    {11, "3,2 1,18 | 9,2 7,18 | 0,7 11,7 | 0,13 10,13"},                   // #
    {12, "a 6,5,5.5,4.5,20,270 a 6,14.5,6,5.5,90,-160 | 6,-0 6,22"},       // $
    {12, "12,0 0,20 | a 2.5,4,2.5,3.5,0,360 | a 9.5,16,2.5,3.5,0,360"},     // %
    {12, "12,20 3,8 a 5,4,3,4,225,-45 1,15 a 5,16,4,4,180,270 12,11"},      // &
    {0, "0,0 0,5"},                                                        // '
    {5, "a 5,10,5,11,115,245"},                                            // (
    {5, "a 0,10,5,11,65,-65"},                                             // )
    {8, "4,2 4,12 | 0,4 8,10 | 0,10 8,4"},                                 // *
    {10, "5,7 5,17 | 0,12 10,12"},                                         // +
    {2, "2,18 2,20 0,24"},                                                 // ,
    {8, "0,12 8,12"},                                                      // -
    {0, "0,19 0,20"},                                                      // .
    {10, "10,0 0,20"},                                                     // /
    {11, "a 5.5,10,5.5,10,0,360 | 9,3 2,17"},                              // 0
    {8, "0,4 4,0 4,20 | 0,20 8,20"},                                       // 1
    {11, "a 5.5,5,5,5,160,-30 0,20 11,20"},                                // 2
    {11, "a 5.5,5,5,5,150,-90 a 5.5,15,5.5,5,90,-150"},                    // 3
    {12, "9,20 9,0 0,14 12,14"},                                           // 4
    {11, "10,0 1,0 0,9 a 5,14,5.5,6,140,-150"},                            // 5
    {11, "a 5.5,14.5,5,5.5,180,540 a 9.5,14.5,9,14,180,100"},              // 6
    {11, "0,0 11,0 3,20"},                                                 // 7
    {11, "a 5.5,5,4.5,5,-90,270 | a 5.5,15,5.5,5,90,450"},                 // 8
    {11, "a 5.5,5.5,5,5.5,0,360 a 1.5,5.5,9,14,0,-80"},                    // 9
    {0, "0,7 0,8 | 0,19 0,20"},                                            // :
    {2, "2,7 2,8 | 2,18 2,20 0,24"},                                       // ;
    {10, "10,6 0,12 10,18"},                                               // <
    {10, "0,9 10,9 | 0,15 10,15"},                                         // =
    {10, "0,6 10,12 0,18"},                                                // >
    {11, "a 5.5,5,5,5,160,-60 5.5,11 5.5,14 | 5.5,19 5.5,20"},             // ?
    {14, "a 7,11,3,4,0,360 | 10,7 10,13 a 12,13,2,2,180,360 a 7,11,7,10,0,300"},  // @
    {12, "0,20 6,0 12,20 | 2,13 10,13"},                                   // A
    {11, "0,20 0,0 6,0 a 6,5,4.5,5,90,-90 0,10 | 6,10 a 6,15,5,5,90,-90 0,20"},  // B
    {12, "a 7,10,7,10,45,315"},                                            // C
    {12, "0,0 0,20 5,20 a 5,10,7,10,-90,90 0,0"},                          // D
    {10, "10,0 0,0 0,20 10,20 | 0,10 7,10"},                               // E
    {10, "10,0 0,0 0,20 | 0,10 7,10"},                                     // F
    {13, "a 7,10,7,10,45,350 13,11 8,11"},                                 // G
    {12, "0,0 0,20 | 12,0 12,20 | 0,10 12,10"},                            // H
    {6, "0,0 6,0 | 3,0 3,20 | 0,20 6,20"},                                 // I
    {10, "10,0 10,14 a 5,14,5,6,0,-180"},                                  // J
    {11, "0,0 0,20 | 11,0 0,13 | 4,9 11,20"},                              // K
    {10, "0,0 0,20 10,20"},                                                // L
    {14, "0,20 0,0 7,14 14,0 14,20"},                                      // M
    {12, "0,20 0,0 12,20 12,0"},                                           // N
    {14, "a 7,10,7,10,0,360"},                                             // O
    {11, "0,20 0,0 6,0 a 6,5,5,5,90,-90 0,10"},                            // P
    {14, "a 7,10,7,10,0,360 | 8,14 14,21"},                                // Q
    {11, "0,20 0,0 6,0 a 6,5,5,5,90,-90 0,10 | 5,10 11,20"},               // R
    {11, "a 5.5,5,5,5,20,270 a 5.5,15,5.5,5,90,-160"},                     // S
    {14, "0,0 14,0 | 7,0 7,20"},                                           // T
    {12, "0,0 0,14 a 6,14,6,6,180,360 12,0"},                              // U
    {14, "0,0 7,20 14,0"},                                                 // V
    {18, "0,0 4,20 9,6 14,20 18,0"},                                       // W
    {12, "0,0 12,20 | 12,0 0,20"},                                         // X
    {14, "0,0 7,10 14,0 | 7,10 7,20"},                                     // Y
    {12, "0,0 12,0 0,20 12,20"},                                           // Z
    {4, "4,0 0,0 0,22 4,22"},                                              // [
    {10, "0,0 10,20"},                                                     // backslash
    {4, "0,0 4,0 4,22 0,22"},                                              // ]
    {8, "0,6 4,0 8,6"},                                                    // ^
    {12, "0,24 12,24"},                                                    // _
    {3, "0,0 3,4"},                                                        // `
    {10, "a 5,14,5,6,0,360 | 10,8 10,20"},                                 // a
    {10, "0,0 0,20 | a 5,14,5,6,0,360"},                                   // b
    {10, "a 5.5,14,5.5,6,45,315"},                                         // c
    {10, "a 5,14,5,6,0,360 | 10,0 10,20"},                                 // d
    {10, "0,14 10,14 a 5,14,5,6,0,315"},                                   // e
    {8, "8,1 a 6,5,3,4,60,180 3,20 | 0,9 7,9"},                            // f
    {10, "a 5,14,5,6,0,360 | 10,8 10,21 a 5,21,5,4,0,-160"},               // g
    {10, "0,0 0,20 | 0,13 a 5,13,5,5,180,0 10,20"},                        // h
    {0, "0,8 0,20 | 0,3 0,4"},                                             // i
    {4, "4,8 4,22 a 1,22,3,3,0,-110 | 4,3 4,4"},                           // j
    {9, "0,0 0,20 | 9,8 0,15 | 3,13 9,20"},                                // k
    {0, "0,0 0,20"},                                                       // l
    {16, "0,8 0,20 | 0,12 a 4,12,4,4,180,0 8,20 | 8,12 a 12,12,4,4,180,0 16,20"},  // m
    {10, "0,8 0,20 | 0,13 a 5,13,5,5,180,0 10,20"},                        // n
    {11, "a 5.5,14,5.5,6,0,360"},                                          // o
    {10, "0,8 0,26 | a 5,14,5,6,0,360"},                                   // p
    {10, "10,8 10,26 | a 5,14,5,6,0,360"},                                 // q
    {8, "0,8 0,20 | 0,13 a 5,13,5,5,180,60"},                              // r
    {9, "a 4.5,11,4.5,3,20,270 a 4.5,17,4.5,3,90,-160"},                   // s
    {8, "3,2 3,17 a 6,17,3,3,180,300 | 0,8 8,8"},                          // t
    {10, "0,8 0,15 a 5,15,5,5,180,360 | 10,8 10,20"},                      // u
    {12, "0,8 6,20 12,8"},                                                 // v
    {16, "0,8 4,20 8,10 12,20 16,8"},                                      // w
    {10, "0,8 10,20 | 10,8 0,20"},                                         // x
    {12, "0,8 6,20 | 12,8 6,20 3,26"},                                     // y
    {10, "0,8 10,8 0,20 10,20"},                                           // z
    {6, "6,0 a 6,4,3,4,90,180 3,8 0,10 3,12 3,18 a 6,18,3,4,180,270"},     // {
    {0, "0,0 0,24"},                                                       // |
    {6, "0,0 a 0,4,3,4,90,0 3,8 6,10 3,12 3,18 a 0,18,3,4,0,-90"},         // }
    {10, "0,13 3,10 7,13 10,10"},                                          // ~
};
static_assert(std::size(kDesign) == kLastChar - kFirstChar + 1);

struct Point {
    double x, y;
};
using Stroke = std::vector<Point>;

// An arc of the design, written "cx,cy,rx,ry,from,to" (degrees).
void AppendArc(Stroke& stroke, std::string_view numbers) {
    double cx, cy, rx, ry, from, to;
    std::sscanf(std::string(numbers).c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &cx, &cy, &rx, &ry, &from, &to);
    const int steps = std::max(2, int(std::ceil(std::abs(to - from) / kArcStepDegrees)));
    for (int i = 0; i <= steps; ++i) {
        const double a = (from + (to - from) * i / steps) * std::numbers::pi / 180;
        stroke.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
}

// The strokes of a character, in units, the ink box starting at x = 0.
std::vector<Stroke> Strokes(const Design& design) {
    std::vector<Stroke> strokes;
    std::istringstream parts(design.strokes);
    std::string part;
    while (std::getline(parts, part, '|')) {
        Stroke stroke;
        std::istringstream tokens(part);
        std::string token;
        while (tokens >> token) {
            if (token == "a") {
                tokens >> token;
                AppendArc(stroke, token);
                continue;
            }
            Point p{};
            std::sscanf(token.c_str(), "%lf,%lf", &p.x, &p.y);
            stroke.push_back(p);
        }
        if (!stroke.empty()) strokes.push_back(stroke);
    }
    return strokes;
}

double Advance(const Design& design) { return design.width + 2 * kSideBearing; }

// --- Writing the format -----------------------------------------------------------

// The characters a font holds, a run of the design's.
struct Characters {
    int first, last;
    std::span<const Design> Designs() const {
        return {kDesign + (first - kFirstChar), size_t(last - first + 1)};
    }
};
constexpr Characters kPrintable{kFirstChar, kLastChar};
constexpr Characters kSmallCharacters{'A', 'P'};

void Put16(Bytes& bytes, uint16_t v) { bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void Put32(Bytes& bytes, uint32_t v) {
    Put16(bytes, uint16_t(v));
    Put16(bytes, uint16_t(v >> 16));
}

Font Header(const char* name, const char* tag, Characters characters) {
    Font font{};
    std::memcpy(font.signature, orbex::kFontSignature, 4);
    font.version = orbex::kFontVersion;
    std::snprintf(font.name, sizeof font.name, "%s", name);
    std::memcpy(font.typeTag, tag, 4);
    font.firstChar = uint16_t(characters.first);
    font.lastChar = uint16_t(characters.last);
    return font;
}

// The header followed by the offset tables and the records, size by size
// (each size has a record for every character of the header).
Bytes FontFile(Font header, const std::vector<std::vector<Bytes>>& sizes) {
    const size_t characters = size_t(header.lastChar - header.firstChar + 1);
    Bytes data;
    for (size_t i = 0; i < sizes.size() * characters; ++i) Put32(data, 0);
    for (size_t s = 0; s < sizes.size(); ++s) {
        for (size_t c = 0; c < characters; ++c) {
            const uint32_t offset = uint32_t(data.size());
            std::memcpy(&data[(s * characters + c) * 4], &offset, 4);
            data.insert(data.end(), sizes[s][c].begin(), sizes[s][c].end());
        }
    }
    header.maxSizeIndex = uint16_t(sizes.size() - 1);
    header.dataSize = uint32_t(data.size());
    Bytes file(sizeof(Font));
    std::memcpy(file.data(), &header, sizeof(Font));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// --- The stroke font ----------------------------------------------------------------

uint8_t Unit(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// Points in whole units, repeats dropped; a stroke of one point becomes a
// line to itself, which draws a dot.
Bytes StrokeRecord(const Design& design) {
    Bytes points;
    uint16_t count = 0;
    for (const Stroke& stroke : Strokes(design)) {
        std::vector<std::pair<uint8_t, uint8_t>> units;
        for (const Point& p : stroke) {
            const std::pair at{Unit(p.x + kSideBearing), Unit(p.y)};
            if (units.empty() || units.back() != at) units.push_back(at);
        }
        if (units.size() == 1) units.push_back(units.front());
        for (size_t i = 0; i < units.size(); ++i) {
            points.insert(points.end(), {uint8_t(i == 0 ? 1 : 2), units[i].first, units[i].second});
            ++count;
        }
    }
    Bytes record{Unit(Advance(design)), Unit(kDescent)};
    Put16(record, count);
    record.insert(record.end(), points.begin(), points.end());
    return record;
}

Bytes StrokeFont(Characters characters) {
    Font header = Header("Orbex Stroke", "STRK", characters);
    header.flags = orbex::kFontStroke;
    header.cellHeight = uint16_t(kDescent);
    header.baseline = uint16_t(kBaseline);
    header.missingWidth = Unit(Advance(kDesign[0]));
    std::vector<Bytes> records;
    for (const Design& design : characters.Designs()) {
        records.push_back(StrokeRecord(design));
        header.cellWidth = std::max<uint16_t>(uint16_t(header.cellWidth), Unit(Advance(design)));
    }
    return FontFile(header, {records});
}

// --- Rendering: coverage of a round pen ---------------------------------------------------

constexpr int kSamples = 4;  // per pixel and axis

double SegmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
    const double t = length == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A character rendered at `scale` pixels per unit: coverage 0 to 1 per pixel
// of a cell `width` x `height`, the design's origin at (left, top) pixels.
struct Coverage {
    int width, height;
    std::vector<double> values;
    double At(int x, int y) const { return values[size_t(y) * width + x]; }
};

Coverage Render(const Design& design, double scale, double pen, double left, double top, int width,
                int height) {
    const auto place = [&](Point p) { return Point{left + p.x * scale, top + p.y * scale}; };
    std::vector<std::pair<Point, Point>> segments;
    for (const Stroke& stroke : Strokes(design)) {
        if (stroke.size() == 1) segments.push_back({place(stroke[0]), place(stroke[0])});
        for (size_t i = 0; i + 1 < stroke.size(); ++i) segments.push_back({place(stroke[i]), place(stroke[i + 1])});
    }
    Coverage coverage{width, height, std::vector<double>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Point p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
                    for (const auto& [a, b] : segments) {
                        if (SegmentDistance(p, a, b) <= pen) {
                            ++inside;
                            break;
                        }
                    }
                }
            }
            coverage.values[size_t(y) * width + x] = double(inside) / (kSamples * kSamples);
        }
    }
    return coverage;
}

// Pixel layout of one size: `scale` pixels per unit, a pen of `pen` pixels
// radius and room for it above the top.
struct Size {
    double scale, pen;
    int Margin() const { return int(std::ceil(pen)); }
    int Height() const { return int(std::ceil(kDescent * scale)) + 2 * Margin(); }
    int Baseline() const { return int(std::lround(kBaseline * scale)) + Margin(); }
    int Width(const Design& d) const { return int(std::lround(Advance(d) * scale)); }
    Coverage Draw(const Design& d) const {
        return Render(d, scale, pen, kSideBearing * scale, Margin(), Width(d), Height());
    }
};

// --- The multi-level font ---------------------------------------------------------------

constexpr uint32_t kLevels = 8;
constexpr uint8_t kTransparent = 0x80;
const Size kSmoothSizes[] = {{0.5, 0.75}, {0.7, 0.9}, {1.0, 1.15}, {1.4, 1.5}};

// Full advance as the width (xOffset 0, the side bearings transparent),
// cut to the rows that hold ink.
Bytes LevelsRecord(const Design& design, const Size& size) {
    const Coverage coverage = size.Draw(design);
    const auto level = [&](int x, int y) {
        return uint8_t(std::lround(coverage.At(x, y) * (kLevels - 1)));
    };
    int first = coverage.height, last = -1;
    for (int y = 0; y < coverage.height; ++y) {
        for (int x = 0; x < coverage.width; ++x) {
            if (level(x, y) != 0) first = std::min(first, y), last = std::max(last, y);
        }
    }
    if (last < 0) first = 0, last = -1;
    Bytes record;
    for (int32_t v : {0, first, coverage.width, last - first + 1}) Put32(record, uint32_t(v));
    for (int y = first; y <= last; ++y) {
        for (int x = 0; x < coverage.width; ++x) record.push_back(level(x, y) ? level(x, y) : kTransparent);
    }
    return record;
}

// The multi-level fonts differ in their kind (2 to 7 are drawn alike) and
// flags.
struct SmoothStyle {
    const char* name;
    uint8_t glyphKind;
    uint32_t flags;
    uint8_t jitter;  // jitterX and jitterY
};
constexpr SmoothStyle kSmoothStyle{"Orbex Smooth", 3, 0, 0};
constexpr SmoothStyle kJitterStyle{"Orbex Jitter", 2, orbex::kFontJitter | orbex::kFontLevelsOneSize, 3};

Bytes SmoothFont(Characters characters, std::span<const Size> smoothSizes, const SmoothStyle& style) {
    Font header = Header(style.name, "AA08", characters);
    header.glyphKind = style.glyphKind;
    header.flags = style.flags;
    header.jitterX = header.jitterY = style.jitter;
    header.levels = kLevels;
    header.baseline = uint16_t(smoothSizes[0].Baseline());
    header.missingWidth = uint32_t(smoothSizes[0].Width(kDesign[0]));
    std::vector<std::vector<Bytes>> sizes;
    for (const Size& size : smoothSizes) {
        std::vector<Bytes> records;
        for (const Design& design : characters.Designs()) records.push_back(LevelsRecord(design, size));
        sizes.push_back(records);
        header.cellHeight = std::max<uint16_t>(uint16_t(header.cellHeight), uint16_t(size.Height()));
        for (const Design& design : characters.Designs()) {
            header.cellWidth = std::max<uint16_t>(uint16_t(header.cellWidth), uint16_t(size.Width(design)));
        }
    }
    return FontFile(header, sizes);
}

// --- The proportional one-bit font ---------------------------------------------------

const Size kBoldSize{1.8, 1.6};
const Size kSmallBoldSize{0.6, 0.8};

uint16_t BoldRowBytes(Characters characters, const Size& size) {
    int widest = 0;
    for (const Design& design : characters.Designs()) widest = std::max(widest, size.Width(design));
    return uint16_t((widest + 7) / 8);
}

Bytes OneBitRecord(const Design& design, const Size& size, uint16_t rowBytes) {
    const Coverage coverage = size.Draw(design);
    Bytes record{uint8_t(coverage.width), uint8_t(coverage.height)};
    for (int y = 0; y < coverage.height; ++y) {
        Bytes row(rowBytes);
        for (int x = 0; x < coverage.width; ++x) {
            if (coverage.At(x, y) >= 0.5) row[size_t(x / 8)] |= uint8_t(1u << (x % 8));
        }
        record.insert(record.end(), row.begin(), row.end());
    }
    return record;
}

Bytes BoldFont(Characters characters, const Size& size) {
    Font header = Header("Orbex Bold", "BMP1", characters);
    header.glyphKind = orbex::kGlyphOneBit;
    header.glyphRowBytes = BoldRowBytes(characters, size);
    header.cellHeight = uint16_t(size.Height());
    header.baseline = uint16_t(size.Baseline());
    header.missingWidth = uint32_t(size.Width(kDesign[0]));
    std::vector<Bytes> records;
    for (const Design& design : characters.Designs()) {
        records.push_back(OneBitRecord(design, size, header.glyphRowBytes));
        header.cellWidth = std::max<uint16_t>(uint16_t(header.cellWidth), uint16_t(size.Width(design)));
    }
    return FontFile(header, {records});
}

using FontFiles = std::vector<std::pair<const char*, Bytes>>;

FontFiles TheFonts() {
    return {{"stroke.fnt", StrokeFont(kPrintable)},
            {"smooth.fnt", SmoothFont(kPrintable, kSmoothSizes, kSmoothStyle)},
            {"bold.fnt", BoldFont(kPrintable, kBoldSize)}};
}

FontFiles SmallFonts() {
    const std::span<const Size> smooth(kSmoothSizes);
    return {{"small-stroke.fnt", StrokeFont(kSmallCharacters)},
            {"small-smooth.fnt", SmoothFont(kSmallCharacters, smooth.first(2), kSmoothStyle)},
            {"small-jitter.fnt", SmoothFont(kSmallCharacters, smooth.first(1), kJitterStyle)},
            {"small-bold.fnt", BoldFont(kSmallCharacters, kSmallBoldSize)}};
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::string_view(argv[1]) == "--small";
    const int rest = small ? 2 : 1;
    const std::string directory = argc > rest ? argv[rest] : "fonts";
    for (const auto& [name, bytes] : small ? SmallFonts() : TheFonts()) {
        const std::string path = directory + "/" + name;
        std::string error;
        const std::string_view file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!orbex::machine::WriteWholeFile(path, file, error)) {
            std::fprintf(stderr, "fontgen: cannot write %s: %s\n", orbex::machine::Printable(path).c_str(), error.c_str());
            return 1;
        }
    }
    return 0;
}
