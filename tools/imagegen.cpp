// imagegen: draws the demo programs' pictures and writes them as PNG files.
//
//   imagegen [output-directory] [--preview directory]
//
// Writes the eight files the demos read (default directory: images/):
//   bumpchn.png   640 x 480 grey height map for reliefview
//   bumpimg.png   640 x 480 colour plate that lines up with the height map
//   map08.png, map05.png, map02.png, map01.png
//                 256 x 256 tunnel textures for tubeview, tiling in x and y
//   orbexsm2.png  the small logo with an alpha channel (frondview, tubeview)
//   islands.png   1600 x 1200 map of islands that scrollview scrolls over
//
// Everything is drawn from code: letters are distance fields of stroke centre
// lines, textures come from lattice noise and cell patterns whose periods
// divide 256.  All randomness derives from kSeed, so every run writes the same
// bytes; the committed images/ are this program's output with kSeed =
// 0x0B1E7A5C (run it from the source tree without arguments to remake them).
//
// With --preview the program also writes pictures for checking by eye: the
// height map lit the way reliefview lights it, the textures tiled 2 x 2 and
// the logo over the backgrounds it is shown on.
//
// Before anything is written, each texture is checked to tile seamlessly.
// Exit code: 0 when all files were written, 1 when a texture does not tile
// (nothing is written then) or a file cannot be written, 2 for a wrong
// command line.

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "machine/output_file.h"
#include "machine/printable.h"

namespace {

constexpr std::uint32_t kSeed = 0x0B1E7A5Cu;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// ---------------------------------------------------------------------------
// Small maths
// ---------------------------------------------------------------------------

struct Vec2 {
    float x = 0, y = 0;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float Length(Vec2 a) { return std::sqrt(Dot(a, a)); }
Vec2 Normalised(Vec2 a) { return a * (1.0f / Length(a)); }
Vec2 Rotated(Vec2 a, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Mix(float a, float b, float t) { return a + (b - a) * t; }
float Smoothstep(float e0, float e1, float x) {
    float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}
// Wraps an integer into 0..period-1 (also for negative values).
int Wrap(int v, int period) { return ((v % period) + period) % period; }
float WrapF(float v, float period) { return v - period * std::floor(v / period); }

// Colour channels on the 0..255 scale.
struct Colour {
    float r = 0, g = 0, b = 0;
};
Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Colour Mix(Colour a, Colour b, float t) { return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t)}; }
// A colour ramp through evenly spaced stops, t in 0..1.
Colour Ramp(std::initializer_list<Colour> stops, float t) {
    std::vector<Colour> s(stops);
    float f = Clamp01(t) * float(s.size() - 1);
    std::size_t i = std::min(std::size_t(f), s.size() - 2);
    return Mix(s[i], s[i + 1], Smoothstep(0, 1, f - float(i)));
}

std::uint8_t ToByte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// ---------------------------------------------------------------------------
// Hashing and noise
// ---------------------------------------------------------------------------

std::uint32_t Hash(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}
std::uint32_t Hash(int ix, int iy, std::uint32_t seed) {
    return Hash(std::uint32_t(ix) * 0x9E3779B1u ^ Hash(std::uint32_t(iy) ^ Hash(seed)));
}
// Uniform in [0, 1).
float HashUnit(int ix, int iy, std::uint32_t seed) { return float(Hash(ix, iy, seed) >> 8) * (1.0f / 16777216.0f); }

// Gradient noise on a square lattice whose indices wrap after `period` cells,
// so PeriodicNoise(x + period, y) == PeriodicNoise(x, y) ==
// PeriodicNoise(x, y + period) exactly.
// A 256-pixel texture sampled at period / 256 cells per pixel therefore tiles.
// Coordinates are in lattice cells; the result lies roughly in -1..1.
float PeriodicNoise(float x, float y, int period, std::uint32_t seed) {
    float fx0 = std::floor(x), fy0 = std::floor(y);
    int x0 = int(fx0), y0 = int(fy0);
    float fx = x - fx0, fy = y - fy0;
    auto corner = [&](int cx, int cy, float dx, float dy) {
        float a = kTwoPi * HashUnit(Wrap(cx, period), Wrap(cy, period), seed);
        return std::cos(a) * dx + std::sin(a) * dy;
    };
    auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    float u = fade(fx), v = fade(fy);
    float top = Mix(corner(x0, y0, fx, fy), corner(x0 + 1, y0, fx - 1, fy), u);
    float bottom = Mix(corner(x0, y0 + 1, fx, fy - 1), corner(x0 + 1, y0 + 1, fx - 1, fy - 1), u);
    return 1.41f * Mix(top, bottom, v);
}

// Fractal sum of periodic noise over a square of `size` pixels: the first
// octave has `cells` lattice cells across the square, each further one twice
// as many, so every octave wraps with the square.
float Fbm(float px, float py, float size, int cells, int octaves, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        float scale = float(cells) / size;
        sum += amplitude * PeriodicNoise(px * scale, py * scale, cells, seed + std::uint32_t(o) * 101u);
        norm += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / norm;
}

// Like Fbm, but summing the magnitudes of the octaves: creased, billowing
// turbulence in 0..1 that makes veins wander like those of marble.
float Turbulence(float px, float py, float size, int cells, int octaves, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        float scale = float(cells) / size;
        sum += amplitude * std::fabs(PeriodicNoise(px * scale, py * scale, cells, seed + std::uint32_t(o) * 101u));
        norm += amplitude;
        amplitude *= 0.5f;
        cells *= 2;
    }
    return sum / norm;
}

// ---------------------------------------------------------------------------
// Picture buffers
// ---------------------------------------------------------------------------

struct Plane {
    int w = 0, h = 0;
    std::vector<float> v;
    Plane(int width, int height, float fill = 0) : w(width), h(height), v(std::size_t(width) * height, fill) {}
    float& at(int x, int y) { return v[std::size_t(y) * w + x]; }
    float at(int x, int y) const { return v[std::size_t(y) * w + x]; }
    float Clamped(int x, int y) const { return at(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)); }
};

struct Picture {
    int w = 0, h = 0;
    std::vector<Colour> v;
    Picture(int width, int height) : w(width), h(height), v(std::size_t(width) * height) {}
    Colour& at(int x, int y) { return v[std::size_t(y) * w + x]; }
    const Colour& at(int x, int y) const { return v[std::size_t(y) * w + x]; }
};

// Straight (not premultiplied) alpha, as PNG stores it.
struct RgbaPicture {
    int w = 0, h = 0;
    std::vector<Colour> c;
    std::vector<float> a;  // 0..1
    RgbaPicture(int width, int height)
        : w(width), h(height), c(std::size_t(width) * height), a(std::size_t(width) * height, 0.0f) {}
    // Porter-Duff "over" of one colour with the given opacity.
    void Over(int x, int y, Colour colour, float alpha) {
        std::size_t i = std::size_t(y) * w + x;
        float out = alpha + a[i] * (1 - alpha);
        if (out <= 0) return;
        c[i] = (colour * alpha + c[i] * (a[i] * (1 - alpha))) * (1 / out);
        a[i] = out;
    }
};

// Box blur of the given radius, edges clamped.
void BoxBlur(Plane& p, int radius) {
    Plane tmp(p.w, p.h);
    float norm = 1.0f / float(2 * radius + 1);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += p.Clamped(x + k, y);
            tmp.at(x, y) = sum * norm;
        }
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            float sum = 0;
            for (int k = -radius; k <= radius; ++k) sum += tmp.Clamped(x, y + k);
            p.at(x, y) = sum * norm;
        }
}

// ---------------------------------------------------------------------------
// PNG output
// ---------------------------------------------------------------------------

void AppendToFile(png_structp png, png_bytep data, png_size_t length) {
    // A failed write fails the commit; libpng need not know.
    static_cast<orbex::machine::OutputFile*>(png_get_io_ptr(png))
        ->Write({reinterpret_cast<const char*>(data), length});
}

// Nothing that changes after the setjmp lives in this frame.
bool Encode(png_structp png, png_infop info, orbex::machine::OutputFile& file, int w, int h, int channels,
            const std::vector<std::uint8_t>& bytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    static constexpr int kColourType[] = {0, PNG_COLOR_TYPE_GRAY, 0, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGBA};
    png_set_write_fn(png, &file, AppendToFile, nullptr);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, kColourType[channels], PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, bytes.data() + std::size_t(y) * w * channels);
    png_write_end(png, info);
    return true;
}

// Writes 8-bit samples; channels 1 = grey, 3 = RGB, 4 = RGBA.  No time stamp or
// other varying chunk is written, so equal pixels give equal files.  The old
// file is replaced only by a complete new one.
bool WritePng(const std::filesystem::path& path, int w, int h, int channels, const std::vector<std::uint8_t>& bytes) {
    orbex::machine::OutputFile file;
    if (!file.Open(path.string())) {
        std::fprintf(stderr, "imagegen: cannot create %s: %s\n", orbex::machine::Printable(path.string()).c_str(),
                     file.Error().c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = png && info && Encode(png, info, file, w, h, channels, bytes);
    png_destroy_write_struct(&png, &info);
    if (encoded && file.Commit()) return true;
    std::fprintf(stderr, "imagegen: writing %s failed: %s\n", orbex::machine::Printable(path.string()).c_str(),
                 encoded ? file.Error().c_str() : "the encoder stopped");
    return false;
}

std::vector<std::uint8_t> RgbBytes(const Picture& p) {
    std::vector<std::uint8_t> out;
    out.reserve(p.v.size() * 3);
    for (const Colour& c : p.v) {
        out.push_back(ToByte(c.r));
        out.push_back(ToByte(c.g));
        out.push_back(ToByte(c.b));
    }
    return out;
}

bool WriteRgb(const std::filesystem::path& path, const Picture& p) { return WritePng(path, p.w, p.h, 3, RgbBytes(p)); }

// ---------------------------------------------------------------------------
// Letters: stroke centre lines, measured in cap heights (y up, baseline 0).
// A pixel's distance to the nearest centre line minus the stroke's half width
// is the signed distance to the letter's edge, which gives both round ends
// and corners and the antialiased coverage.
// ---------------------------------------------------------------------------

struct Segment {
    Vec2 a, b;
};
using Strokes = std::vector<Segment>;

void AddLine(Strokes& s, Vec2 a, Vec2 b) { s.push_back({a, b}); }

// An elliptic arc from angle `from` to `to` (degrees, counter-clockwise
// positive), as short segments.
void AddArc(Strokes& s, Vec2 centre, float rx, float ry, float from, float to) {
    int steps = std::max(4, int(std::ceil(std::fabs(to - from) / 5.0f)));
    auto point = [&](int i) {
        float t = (from + (to - from) * float(i) / float(steps)) * kPi / 180.0f;
        return centre + Vec2{rx * std::cos(t), ry * std::sin(t)};
    };
    for (int i = 0; i < steps; ++i) AddLine(s, point(i), point(i + 1));
}

struct Glyph {
    float width = 0;
    Strokes strokes;
};

// The letters of "ORBEX" and "Orbex"; any other character is empty.
Glyph MakeGlyph(char c) {
    Glyph g;
    Strokes& s = g.strokes;
    switch (c) {
        case 'O':
            g.width = 0.88f;
            AddArc(s, {0.44f, 0.5f}, 0.44f, 0.5f, 0, 360);
            break;
        case 'R':
            g.width = 0.64f;
            AddLine(s, {0, 0}, {0, 1});
            AddLine(s, {0, 1}, {0.32f, 1});
            AddArc(s, {0.32f, 0.75f}, 0.25f, 0.25f, 90, -90);
            AddLine(s, {0.32f, 0.5f}, {0, 0.5f});
            AddLine(s, {0.30f, 0.5f}, {0.64f, 0});
            break;
        case 'B':
            g.width = 0.62f;
            AddLine(s, {0, 0}, {0, 1});
            AddLine(s, {0, 1}, {0.30f, 1});
            AddArc(s, {0.30f, 0.765f}, 0.235f, 0.235f, 90, -90);
            AddLine(s, {0.30f, 0.53f}, {0, 0.53f});
            AddLine(s, {0, 0.53f}, {0.355f, 0.53f});
            AddArc(s, {0.355f, 0.265f}, 0.265f, 0.265f, 90, -90);
            AddLine(s, {0.355f, 0}, {0, 0});
            break;
        case 'E':
            g.width = 0.54f;
            AddLine(s, {0, 0}, {0, 1});
            AddLine(s, {0, 1}, {0.54f, 1});
            AddLine(s, {0, 0.5f}, {0.44f, 0.5f});
            AddLine(s, {0, 0}, {0.54f, 0});
            break;
        case 'X':
            g.width = 0.64f;
            AddLine(s, {0, 0}, {0.64f, 1});
            AddLine(s, {0, 1}, {0.64f, 0});
            break;
        case 'r':
            g.width = 0.50f;
            AddLine(s, {0, 0}, {0, 0.62f});
            AddArc(s, {0.30f, 0.30f}, 0.30f, 0.32f, 180, 50);
            break;
        case 'b':
            g.width = 0.62f;
            AddLine(s, {0, 0}, {0, 1});
            AddArc(s, {0.31f, 0.31f}, 0.31f, 0.31f, 0, 360);
            break;
        case 'e':
            g.width = 0.62f;
            AddLine(s, {0, 0.31f}, {0.62f, 0.31f});
            AddArc(s, {0.31f, 0.31f}, 0.31f, 0.31f, 0, 318);
            break;
        case 'x':
            g.width = 0.56f;
            AddLine(s, {0, 0}, {0.56f, 0.62f});
            AddLine(s, {0, 0.62f}, {0.56f, 0});
            break;
        default:
            break;
    }
    return g;
}

// Width of a line of text in cap heights, from the first centre line to the
// last; `gap` is the space between the centre-line boxes of two letters.
float TextWidth(const char* text, float gap) {
    float w = 0;
    for (const char* p = text; *p; ++p) w += MakeGlyph(*p).width + (p[1] ? gap : 0);
    return w;
}

// Centre lines of a line of text in pixels: `origin` is where the first
// letter's centre-line box meets the baseline, `cap` the cap height in pixels.
Strokes LayOutText(const char* text, Vec2 origin, float cap, float gap) {
    Strokes out;
    float pen = 0;
    for (const char* p = text; *p; ++p) {
        Glyph g = MakeGlyph(*p);
        auto place = [&](Vec2 q) { return origin + Vec2{(pen + q.x) * cap, -q.y * cap}; };
        for (const Segment& seg : g.strokes) out.push_back({place(seg.a), place(seg.b)});
        pen += g.width + gap;
    }
    return out;
}

float SegmentDistance(Vec2 p, const Segment& s) {
    Vec2 ab = s.b - s.a, ap = p - s.a;
    float len2 = Dot(ab, ab);
    float t = len2 > 0 ? Clamp01(Dot(ap, ab) / len2) : 0.0f;
    return Length(ap - ab * t);
}

float StrokesDistance(Vec2 p, const Strokes& strokes) {
    float d = 1e9f;
    for (const Segment& s : strokes) d = std::min(d, SegmentDistance(p, s));
    return d;
}

// Distance from every pixel to the strokes, clamped to `reach`: enough for
// edges, profiles and shadows.  Pixels farther than `reach` from the strokes'
// bounding box are not measured, which keeps the work small.
Plane DistanceField(int w, int h, const Strokes& strokes, float reach) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const Segment& s : strokes) {
        x0 = std::min({x0, s.a.x, s.b.x});
        x1 = std::max({x1, s.a.x, s.b.x});
        y0 = std::min({y0, s.a.y, s.b.y});
        y1 = std::max({y1, s.a.y, s.b.y});
    }
    Plane d(w, h, reach);
    int ix0 = std::max(0, int(x0 - reach)), ix1 = std::min(w - 1, int(x1 + reach) + 1);
    int iy0 = std::max(0, int(y0 - reach)), iy1 = std::min(h - 1, int(y1 + reach) + 1);
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) d.at(x, y) = std::min(reach, StrokesDistance({float(x), float(y)}, strokes));
    return d;
}

// Antialiased coverage of a stroke of half width `half` at distance d.
float Coverage(float d, float half) { return Clamp01(half - d + 0.5f); }

// Height profile across a round stroke or tube: 1 on the centre line,
// falling like a circle to 0 at the edge, 0 beyond it.
float TubeProfile(float d, float half) {
    float u = Clamp01(d / half);
    return std::sqrt(1 - u * u);
}

// ---------------------------------------------------------------------------
// The relief plate: the height map and the colour picture share this layout.
// reliefview lights the window x 100..510, y 120..350; the plate's border runs
// just inside it, with the lettering, a row of domes and rings and two rows of
// rivets within.  The margins outside carry an outer frame and more rivets.
// ---------------------------------------------------------------------------

constexpr int kPlateW = 640, kPlateH = 480;
constexpr float kBaseHeight = 64;  // never 0: reliefview leaves 0 heights black

struct Boss {  // a dome or a ring
    Vec2 centre;
    float radius;
    bool ring;
};

struct PlateLayout {
    Strokes letters;
    float letterHalf = 0;  // stroke half width in pixels
    Strokes border;        // wavy ridge around the lit window
    Strokes frame;         // straight ridge round the whole plate
    std::vector<Boss> bosses;
    std::vector<Vec2> rivets;
};

constexpr float kLetterCap = 70, kLetterStroke = 0.12f, kLetterGap = 0.40f;
constexpr float kLetterBaseline = 246;
constexpr float kBorderHalf = 5, kFrameHalf = 6, kRivetRadius = 4.5f;

// A closed wavy line around the rectangle: the offset along the outward
// normal follows a sine of the distance travelled.
Strokes WavyRectangle(float x0, float y0, float x1, float y1, float amplitude, float wavelength) {
    std::vector<Vec2> corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    std::vector<Vec2> points;
    float travelled = 0;
    for (std::size_t side = 0; side + 1 < corners.size(); ++side) {
        Vec2 a = corners[side], b = corners[side + 1];
        float len = Length(b - a);
        Vec2 dir = Normalised(b - a), normal{dir.y, -dir.x};
        int steps = int(len / 2);
        for (int i = 0; i < steps; ++i) {
            float t = len * float(i) / float(steps);
            // The wave fades out at the corners so they stay clean.
            float fade = Smoothstep(0, 12, t) * Smoothstep(0, 12, len - t);
            float wave = amplitude * fade * std::sin(kTwoPi * (travelled + t) / wavelength);
            points.push_back(a + dir * t + normal * wave);
        }
        travelled += len;
    }
    Strokes s;
    for (std::size_t i = 0; i < points.size(); ++i) AddLine(s, points[i], points[(i + 1) % points.size()]);
    return s;
}

Strokes Rectangle(float x0, float y0, float x1, float y1) {
    Strokes s;
    AddLine(s, {x0, y0}, {x1, y0});
    AddLine(s, {x1, y0}, {x1, y1});
    AddLine(s, {x1, y1}, {x0, y1});
    AddLine(s, {x0, y1}, {x0, y0});
    return s;
}

PlateLayout MakePlateLayout() {
    PlateLayout L;
    float width = TextWidth("ORBEX", kLetterGap) * kLetterCap;
    L.letters = LayOutText("ORBEX", {305 - width / 2, kLetterBaseline}, kLetterCap, kLetterGap);
    L.letterHalf = kLetterStroke * kLetterCap;
    L.border = WavyRectangle(112, 131, 498, 339, 2.5f, 24);
    L.frame = Rectangle(18, 18, 621, 461);
    // The row of domes and rings under the lettering.
    for (int i = 0; i < 7; ++i) L.bosses.push_back({{155.0f + 50.0f * float(i), 290}, 20, i % 2 == 0});
    // Corner ornaments in the margins.
    for (Vec2 c : {Vec2{58, 64}, Vec2{576, 64}, Vec2{58, 414}, Vec2{576, 414}}) {
        L.bosses.push_back({c, 30, true});
        L.bosses.push_back({c, 13, false});
    }
    // Rivets: a row along the top and the bottom inside the border ...
    for (float x = 136; x <= 476; x += 34) {
        L.rivets.push_back({x, 148});
        L.rivets.push_back({x, 324});
    }
    // ... and a staggered grid in the margins, clear of the border, frame and
    // ornaments.
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 21; ++col) {
            float x = 40 + 28.0f * float(col) + (row % 2 ? 14.0f : 0.0f), y = 40 + 26.0f * float(row);
            if (x > kPlateW - 34 || y > kPlateH - 34) continue;
            Vec2 p{x, y};
            bool inWindow = x > 96 && x < 514 && y > 116 && y < 354;
            bool nearOrnament = false;
            for (const Boss& b : L.bosses) nearOrnament |= Length(p - b.centre) < b.radius + 16;
            if (!inWindow && !nearOrnament) L.rivets.push_back(p);
        }
    return L;
}

// Per-pixel fields of the plate, computed once for both pictures.
struct PlateFields {
    Plane letterDistance{kPlateW, kPlateH};
    Plane borderDistance{kPlateW, kPlateH};
    Plane frameDistance{kPlateW, kPlateH};
    Plane bossHeight{kPlateW, kPlateH};  // 0..1 of domes and rings
    Plane bossKind{kPlateW, kPlateH};    // 0 nothing, 1 dome, 2 ring
    Plane rivetHeight{kPlateW, kPlateH};
};

float BossProfile(const Boss& b, Vec2 p) {
    float r = Length(p - b.centre);
    if (!b.ring) return TubeProfile(r, b.radius);
    constexpr float kTube = 0.30f;  // ring tube radius as a part of the ring radius
    float tube = b.radius * kTube;
    return 0.8f * TubeProfile(std::fabs(r - (b.radius - tube)), tube);
}

PlateFields ComputePlateFields(const PlateLayout& L) {
    PlateFields F;
    F.letterDistance = DistanceField(kPlateW, kPlateH, L.letters, 40);
    F.borderDistance = DistanceField(kPlateW, kPlateH, L.border, 40);
    F.frameDistance = DistanceField(kPlateW, kPlateH, L.frame, 40);
    for (int y = 0; y < kPlateH; ++y)
        for (int x = 0; x < kPlateW; ++x) {
            Vec2 p{float(x), float(y)};
            for (const Boss& b : L.bosses) {
                float h = BossProfile(b, p);
                if (h > F.bossHeight.at(x, y)) {
                    F.bossHeight.at(x, y) = h;
                    F.bossKind.at(x, y) = b.ring ? 2.0f : 1.0f;
                }
            }
            for (Vec2 r : L.rivets) {
                float d = Length(p - r);
                F.rivetHeight.at(x, y) = std::max(F.rivetHeight.at(x, y), TubeProfile(d, kRivetRadius));
            }
        }
    return F;
}

// Heights: base 64 with a faint hammered texture; raised letters to about
// 185, domes to about 165, rings, border and frame ridges and rivets lower.
// Three blur passes round every edge off into slopes of a few units per pixel
// at the foot and tens at the steepest, which the demo's lighting turns into
// soft shading and bright rims.
Plane MakeHeightMap(const PlateLayout& L, const PlateFields& F) {
    Plane h(kPlateW, kPlateH);
    for (int y = 0; y < kPlateH; ++y)
        for (int x = 0; x < kPlateW; ++x) {
            float px = float(x), py = float(y);
            float ground = kBaseHeight + 3.0f * Fbm(px, py, 1024, 24, 3, kSeed + 1);
            float letter = 120 * TubeProfile(F.letterDistance.at(x, y), L.letterHalf);
            float border = 55 * TubeProfile(F.borderDistance.at(x, y), kBorderHalf);
            float frame = 60 * TubeProfile(F.frameDistance.at(x, y), kFrameHalf);
            float boss = 100 * F.bossHeight.at(x, y);
            float rivet = 38 * F.rivetHeight.at(x, y);
            h.at(x, y) = ground + std::max({letter, border, frame, boss, rivet});
        }
    for (int pass = 0; pass < 3; ++pass) BoxBlur(h, 1);
    return h;
}

std::vector<std::uint8_t> HeightBytes(const Plane& h) {
    std::vector<std::uint8_t> out(h.v.size());
    for (std::size_t i = 0; i < h.v.size(); ++i) out[i] = std::max<std::uint8_t>(1, ToByte(h.v[i]));
    return out;
}

// The plate's colours.  reliefview multiplies each channel by up to about 4
// near the light and by 1 or less at the far edge of its reach, so the
// picture keeps its channels in the lower half of the range: saturated
// colours that glow rather than wash out to white near the light.
Colour PlateBackground(float px, float py) {
    // Marbled plasma: noise-warped bands of deep blue, violet and teal.
    float warp = Fbm(px, py, 1024, 4, 5, kSeed + 2);
    float band = 0.5f + 0.5f * std::sin(px * 0.009f + py * 0.014f + 4.0f * warp);
    float cloud = Fbm(px, py, 1024, 16, 4, kSeed + 5);
    float vein =
        std::pow(1 - std::fabs(std::sin(px * 0.005f - py * 0.008f + 5.0f * Fbm(px, py, 1024, 4, 3, kSeed + 3))), 24.0f);
    Colour c = Ramp({{16, 22, 60}, {44, 24, 74}, {18, 54, 78}, {24, 30, 66}}, band) * (0.9f + 0.25f * cloud);
    return (c + Colour{46, 40, 56} * vein) * 1.2f;
}

Colour LetterColour(float px, float py, float inside) {
    // Gold to copper from top to bottom, with a brighter crown along the stroke.
    float t = Clamp01((py - (kLetterBaseline - kLetterCap - 10)) / (kLetterCap + 20));
    Colour c = Ramp({{112, 92, 30}, {108, 68, 24}, {102, 44, 24}}, t);
    float streak = 0.08f * Fbm(px, py, 1024, 64, 2, kSeed + 4);
    return c * (0.82f + 0.25f * inside + streak);
}

// Copper rings, and domes banded like small planets.
Colour BossColour(float kind, float height, float px, float py) {
    if (kind > 1.5f) return Mix(Colour{70, 40, 22}, Colour{118, 70, 38}, height);
    float band = 0.5f + 0.5f * std::sin(py * 0.55f + 2.5f * Fbm(px, py, 1024, 96, 2, kSeed + 6));
    Colour c = Ramp({{14, 60, 70}, {44, 112, 110}, {96, 92, 58}, {30, 86, 96}}, band);
    return c * (0.75f + 0.35f * height);
}

Picture MakePlatePicture(const PlateLayout& L, const PlateFields& F, const Plane& height) {
    Picture pic(kPlateW, kPlateH);
    // A soft shadow ring round raised things darkens the ground at their feet.
    Plane blurred = height;
    for (int pass = 0; pass < 3; ++pass) BoxBlur(blurred, 3);
    for (int y = 0; y < kPlateH; ++y)
        for (int x = 0; x < kPlateW; ++x) {
            float px = float(x), py = float(y);
            Colour c = PlateBackground(px, py);
            float occlusion = Clamp01((blurred.at(x, y) - height.at(x, y)) / 40.0f);
            c = c * (1 - 0.6f * occlusion);
            float bd = F.borderDistance.at(x, y), fd = F.frameDistance.at(x, y);
            c = Mix(c, Colour{98, 78, 46} * (0.7f + 0.3f * TubeProfile(bd, kBorderHalf)), Coverage(bd, kBorderHalf));
            c = Mix(c, Colour{90, 72, 44} * (0.7f + 0.3f * TubeProfile(fd, kFrameHalf)), Coverage(fd, kFrameHalf));
            if (F.bossKind.at(x, y) > 0)
                c = Mix(c, BossColour(F.bossKind.at(x, y), F.bossHeight.at(x, y), px, py),
                        Smoothstep(0, 0.25f, F.bossHeight.at(x, y)));
            c = Mix(c, Mix(Colour{70, 74, 82}, Colour{120, 124, 130}, F.rivetHeight.at(x, y)),
                    Smoothstep(0, 0.3f, F.rivetHeight.at(x, y)));
            float ld = F.letterDistance.at(x, y);
            c = Mix(c, LetterColour(px, py, TubeProfile(ld, L.letterHalf)), Coverage(ld, L.letterHalf));
            pic.at(x, y) = c;
        }
    return pic;
}

// reliefview's lighting of one frame, pixel for pixel, for looking at the
// plate the way the demo shows it.
Picture LightPlate(const std::vector<std::uint8_t>& heights, const Picture& pic, int lightX, int lightY) {
    Picture out(kPlateW, kPlateH);
    auto H = [&](int x, int y) { return int(heights[std::size_t(y) * kPlateW + x]); };
    for (int y = 120; y <= 350; ++y)
        for (int x = 100; x <= 510; ++x) {
            int dx = x - lightX, dy = y - lightY;
            if (dx <= -260 || dx >= 260 || dy <= -260 || dy >= 260 || H(x + 1, y) == 0) continue;
            int nx = H(x + 1, y) - H(x - 1, y), ny = H(x, y + 1) - H(x, y - 1);
            int vx = 127 - std::min(std::abs(dx - nx) / 2, 127);
            int vy = 127 - std::min(std::abs(dy - ny) / 2, 127);
            int brightness = vx + vy;
            if (brightness <= 128) continue;
            int f = brightness - 128;
            const Colour& c = pic.at(x, y);
            auto channel = [&](float v) { return float(std::min(int(ToByte(v)) * f / 32, 255)); };
            out.at(x, y) = {channel(c.r), channel(c.g), channel(c.b)};
        }
    return out;
}

// ---------------------------------------------------------------------------
// Tunnel textures, 256 x 256.  Each is a function of the pixel position that
// repeats with period 256 in x and y: noise through Fbm with the tile as its
// square, sines that turn a whole number of times across the tile, and cell
// patterns on lattices whose cell counts divide the tile.  The tile is that
// function sampled at 0..255, so its opposite edges continue each other.
// ---------------------------------------------------------------------------

constexpr int kTile = 256;
constexpr float kTileF = float(kTile);

using TexelFunction = Colour (*)(float x, float y);

// (a) Stone bricks with mortar: 4 bricks per course, 8 courses, every other
// course shifted by half a brick; the pattern is offset so the tile edges cut
// through bricks rather than run along the mortar.
struct BrickSurface {
    float height;
    float tone;  // the stone's colour along a ramp, or -1 in the mortar
};

BrickSurface SampleBrick(float x, float y) {
    constexpr float kBrickW = 64, kBrickH = 32, kMortar = 2.5f, kOffsetX = 21, kOffsetY = 9;
    float u = x + kOffsetX, v = y + kOffsetY;
    int course = Wrap(int(std::floor(v / kBrickH)), int(kTile / kBrickH));
    float shifted = u + (course % 2 ? kBrickW / 2 : 0);
    int column = Wrap(int(std::floor(shifted / kBrickW)), int(kTile / kBrickW));
    float lx = WrapF(shifted, kBrickW), ly = WrapF(v, kBrickH);
    // Distance to the brick's edge inside a rounded rectangle, made ragged by
    // noise so the stones look worn and chipped.
    float corner = 3 + 4 * HashUnit(column, course, kSeed + 10);
    float ex = std::min(lx, kBrickW - lx) - kMortar, ey = std::min(ly, kBrickH - ly) - kMortar;
    float edge = ex < corner && ey < corner ? corner - Length({corner - ex, corner - ey}) : std::min(ex, ey);
    edge += 1.8f * Fbm(x, y, kTileF, 32, 2, kSeed + 12);
    float grain = Fbm(x, y, kTileF, 16, 5, kSeed + 11);
    float bevel = Smoothstep(-0.5f, 4.0f, edge);
    // Each stone's tone, with a slight gradient across it.
    float tilt = (HashUnit(column, course, kSeed + 15) - 0.5f) * (lx / kBrickW - 0.5f);
    float tone = edge > 0 ? Clamp01(HashUnit(column, course, kSeed + 13) + 0.3f * tilt) : -1.0f;
    return {6 * bevel + 2.0f * grain * bevel + 0.8f * grain, tone};
}

Colour BrickTexel(float x, float y) {
    BrickSurface s = SampleBrick(x, y);
    // Light from the upper left on the surface's slopes.
    float slope = (SampleBrick(x + 1, y).height - SampleBrick(x - 1, y).height) +
                  (SampleBrick(x, y + 1).height - SampleBrick(x, y - 1).height);
    float shade = std::clamp(1 - 0.11f * slope, 0.4f, 1.6f);
    float grain = Fbm(x, y, kTileF, 32, 4, kSeed + 14);
    if (s.tone < 0) return Colour{74, 70, 62} * ((0.85f + 0.35f * grain) * shade);
    float speck = Smoothstep(0.35f, 0.6f, Fbm(x, y, kTileF, 64, 2, kSeed + 16));
    Colour stone = Ramp({{150, 124, 94}, {112, 108, 104}, {142, 94, 72}, {160, 132, 84}, {96, 90, 86}}, s.tone);
    return stone * ((0.9f + 0.28f * grain - 0.25f * speck) * shade);
}

// The hexagonal lattice of the circuit texture: 7 cells across, 8 rows (an
// even count, so the half-cell shift of odd rows wraps).  Cells are 36.6 by
// 32 pixels, about 1% taller than regular hexagons.
struct HexLattice {
    static constexpr int kColumns = 7, kRows = 8;
    static constexpr float kCellW = kTileF / kColumns, kCellH = kTileF / kRows;
    struct Cell {
        int i, j;  // unwrapped lattice indices
    };
    static Vec2 Centre(Cell c) {
        float shift = (Wrap(c.j, kRows) % 2) ? 0.5f : 0.0f;
        return {(float(c.i) + shift + 0.5f) * kCellW, (float(c.j) + 0.5f) * kCellH};
    }
    static int Id(Cell c) { return Wrap(c.j, kRows) * kColumns + Wrap(c.i, kColumns); }
    static Cell Nearest(Vec2 p) {
        int j0 = int(std::floor(p.y / kCellH)), i0 = int(std::floor(p.x / kCellW));
        Cell best{i0, j0};
        float bestD = 1e9f;
        for (int j = j0 - 1; j <= j0 + 1; ++j)
            for (int i = i0 - 1; i <= i0 + 1; ++i) {
                float d = Length(p - Centre({i, j}));
                if (d < bestD) bestD = d, best = {i, j};
            }
        return best;
    }
    static std::array<Cell, 6> Neighbours(Cell c) {
        int odd = Wrap(c.j, kRows) % 2;
        return {{{c.i - 1, c.j},
                 {c.i + 1, c.j},
                 {c.i - 1 + odd, c.j - 1},
                 {c.i + odd, c.j - 1},
                 {c.i - 1 + odd, c.j + 1},
                 {c.i + odd, c.j + 1}}};
    }
};

// Whether the circuit has a trace between two neighbouring cells: decided by
// the unordered pair, so both cells agree.
bool HasTrace(HexLattice::Cell a, HexLattice::Cell b) {
    int ia = HexLattice::Id(a), ib = HexLattice::Id(b);
    return HashUnit(std::min(ia, ib), std::max(ia, ib), kSeed + 20) < 0.30f;
}

struct CircuitSample {
    float edge;   // distance to the cell's hexagon edge
    float trace;  // distance to the nearest trace
    float pad;    // distance to the cell's centre
    int cell;     // wrapped cell id
    int traces;   // number of traces leaving the cell
};

CircuitSample SampleCircuit(Vec2 p) {
    using L = HexLattice;
    L::Cell c = L::Nearest(p);
    Vec2 centre = L::Centre(c);
    CircuitSample s{1e9f, 1e9f, Length(p - centre), L::Id(c), 0};
    for (L::Cell n : L::Neighbours(c)) {
        Vec2 nc = L::Centre(n);
        s.edge = std::min(s.edge, -Dot(p - (centre + nc) * 0.5f, Normalised(nc - centre)));
        if (HasTrace(c, n)) ++s.traces;
        // Traces of this cell and of its neighbours (those reach near the
        // cell's corners).
        for (L::Cell m : L::Neighbours(n))
            if (HasTrace(n, m)) s.trace = std::min(s.trace, SegmentDistance(p, {nc, L::Centre(m)}));
        if (HasTrace(c, n)) s.trace = std::min(s.trace, SegmentDistance(p, {centre, nc}));
    }
    return s;
}

// (b) A glowing hexagonal circuit: dark plates with glowing seams, traces
// running from cell to cell through the seams, pads at the junctions and a
// few cells lit from within.
Colour CircuitTexel(float x, float y) {
    CircuitSample s = SampleCircuit({x, y});
    float grain = Fbm(x, y, kTileF, 16, 3, kSeed + 21);
    float tone = HashUnit(s.cell, 0, kSeed + 22);
    Colour plate = Mix(Colour{10, 16, 30}, Colour{22, 30, 52}, tone) * (0.85f + 0.3f * grain);
    if (tone > 0.78f) plate = plate + Colour{150, 60, 20} * (0.25f + 0.45f * std::exp(-s.pad / 10));
    Colour c = plate * Smoothstep(0.5f, 2.5f, s.edge);                  // dark seam ...
    c = c + Colour{30, 130, 220} * (0.75f * std::exp(-s.edge / 2.0f));  // ... glowing
    c = c + Colour{50, 220, 160} * (0.35f * std::exp(-s.trace / 3.0f));
    c = Mix(c, Colour{150, 250, 200}, Coverage(s.trace, 1.1f));
    if (s.traces > 0) {
        float ring = Coverage(std::fabs(s.pad - 4.5f), 1.3f);
        c = c + Colour{80, 240, 200} * (0.5f * std::exp(-s.pad / 5.0f));
        c = Mix(c, Colour{230, 255, 240}, std::max(ring, Coverage(s.pad, 1.5f)));
    }
    return c;
}

// (c) Marble: veins where a sine of the position, disturbed by turbulence,
// crosses zero, and thin golden threads from a second such sine.
Colour MarbleTexel(float x, float y) {
    float turbulence = Turbulence(x, y, kTileF, 2, 6, kSeed + 30);
    float phase = kTwoPi * (x + y) / kTileF + 9.0f * turbulence;
    float vein = std::pow(1 - std::fabs(std::sin(phase)), 7.0f);
    float phase2 = kTwoPi * (2 * x - y) / kTileF + 7.0f * Turbulence(x, y, kTileF, 4, 5, kSeed + 33);
    float vein2 = std::pow(1 - std::fabs(std::sin(phase2)), 16.0f);
    float soft = 0.5f + 0.5f * std::sin(kTwoPi * (x - y) / kTileF + 5.0f * turbulence);
    float threadPhase = kTwoPi * (3 * x - y) / kTileF + 5.0f * Fbm(x, y, kTileF, 4, 4, kSeed + 31);
    float thread = std::pow(1 - std::fabs(std::sin(threadPhase)), 30.0f);
    float cloud = Fbm(x, y, kTileF, 8, 4, kSeed + 32);
    Colour base =
        Ramp({{238, 233, 224}, {214, 208, 196}, {176, 180, 172}, {226, 220, 208}}, soft) * (0.94f + 0.12f * cloud);
    Colour c = Mix(base, Colour{64, 78, 80}, 0.9f * vein);
    c = Mix(c, Colour{110, 120, 118}, 0.6f * vein2);
    return Mix(c, Colour{186, 140, 70}, 0.7f * thread);
}

// Jittered points on an 8 x 8 grid of cells, with wrap-around: the cells of a
// periodic Voronoi pattern.
struct GlassCells {
    static constexpr int kGrid = 8;
    static constexpr float kCell = kTileF / kGrid;
    static Vec2 Point(int i, int j) {
        int wi = Wrap(i, kGrid), wj = Wrap(j, kGrid);
        return {(float(i) + 0.15f + 0.7f * HashUnit(wi, wj, kSeed + 40)) * kCell,
                (float(j) + 0.15f + 0.7f * HashUnit(wi, wj, kSeed + 41)) * kCell};
    }
};

struct CellSample {
    float edge;   // distance to the cell border
    Vec2 offset;  // from the cell's point to the pixel
    int id;
};

CellSample SampleCells(Vec2 p) {
    int i0 = int(std::floor(p.x / GlassCells::kCell)), j0 = int(std::floor(p.y / GlassCells::kCell));
    Vec2 best{};
    int bestI = 0, bestJ = 0;
    float bestD = 1e9f;
    for (int j = j0 - 2; j <= j0 + 2; ++j)
        for (int i = i0 - 2; i <= i0 + 2; ++i) {
            Vec2 q = GlassCells::Point(i, j);
            float d = Length(p - q);
            if (d < bestD) bestD = d, best = q, bestI = i, bestJ = j;
        }
    float edge = 1e9f;
    for (int j = j0 - 2; j <= j0 + 2; ++j)
        for (int i = i0 - 2; i <= i0 + 2; ++i) {
            if (i == bestI && j == bestJ) continue;
            Vec2 q = GlassCells::Point(i, j);
            edge = std::min(edge, -Dot(p - (best + q) * 0.5f, Normalised(q - best)));
        }
    return {edge, p - best, Wrap(bestJ, GlassCells::kGrid) * GlassCells::kGrid + Wrap(bestI, GlassCells::kGrid)};
}

// (d) Stained glass: cells of coloured glass, each lit brighter towards its
// upper left and streaked, in lead came with a rounded highlight.
Colour GlassTexel(float x, float y) {
    static constexpr Colour kGlass[] = {{170, 24, 40},  {24, 60, 170},  {20, 130, 60}, {200, 140, 20},
                                        {110, 30, 150}, {20, 140, 150}, {190, 70, 20}, {60, 40, 160}};
    constexpr float kLead = 2.5f;  // half width of the came
    CellSample s = SampleCells({x, y});
    Colour glass = kGlass[Hash(s.id, 0, kSeed + 42) % 8];
    // Streaks run diagonally: x + y keeps the noise periodic in both axes.
    float streaks = Fbm(x + y, y, kTileF, 8, 5, kSeed + 43);
    float light = 0.75f + 0.5f * Clamp01(0.5f - Dot(s.offset, Normalised({1, 1})) / 40.0f);
    Colour c = glass * (light + 0.35f * streaks);
    c = c + Colour{255, 255, 255} * (0.25f * std::exp(-Length(s.offset + Vec2{6, 6}) / 7.0f));
    float lead = Clamp01(kLead + 0.5f - s.edge);
    float round = std::sqrt(Clamp01(1 - (s.edge / kLead) * (s.edge / kLead)));
    return Mix(c, Mix(Colour{28, 28, 32}, Colour{96, 96, 104}, round), lead);
}

struct TextureRecipe {
    const char* file;
    TexelFunction texel;
};

// In the tunnel's texture order 0..3.
constexpr std::array<TextureRecipe, 4> kTextures = {{
    {"map08.png", BrickTexel},
    {"map05.png", CircuitTexel},
    {"map02.png", MarbleTexel},
    {"map01.png", GlassTexel},
}};

Picture RenderTile(TexelFunction texel) {
    Picture pic(kTile, kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x) pic.at(x, y) = texel(float(x), float(y));
    return pic;
}

// Largest channel difference of two colours after rounding to bytes.
int ByteDifference(const Colour& a, const Colour& b) {
    return std::max({std::abs(ToByte(a.r) - ToByte(b.r)), std::abs(ToByte(a.g) - ToByte(b.g)),
                     std::abs(ToByte(a.b) - ToByte(b.b))});
}

// Mean step (over the other axis and the channels) between each column and
// the next, or each row and the next; index 255 is the wrap-around step from
// the last column (row) to the first.
std::vector<float> NeighbourSteps(const Picture& p, bool rows) {
    std::vector<float> steps(kTile, 0.0f);
    for (int a = 0; a < kTile; ++a)
        for (int b = 0; b < kTile; ++b) {
            const Colour& here = rows ? p.at(b, a) : p.at(a, b);
            const Colour& next = rows ? p.at(b, (a + 1) % kTile) : p.at((a + 1) % kTile, b);
            steps[a] += float(std::abs(ToByte(here.r) - ToByte(next.r)) + std::abs(ToByte(here.g) - ToByte(next.g)) +
                              std::abs(ToByte(here.b) - ToByte(next.b))) /
                        float(3 * kTile);
        }
    return steps;
}

// A tile wraps seamlessly when (1) its function continues across the edges:
// sampled one period on, in x and in y, it gives the same bytes (1 level of
// rounding allowed) along the first columns and rows; and (2) the step across
// each wrap-around seam of the written tile is no larger than the largest
// step between interior neighbours.
bool CheckTiles(const TextureRecipe& recipe, const Picture& tile) {
    int worst = 0;
    for (int a = 0; a < kTile; ++a)
        for (int b = 0; b < 2; ++b) {
            float fa = float(a), fb = float(b);
            worst = std::max({worst, ByteDifference(recipe.texel(fb + kTileF, fa), tile.at(b, a)),
                              ByteDifference(recipe.texel(fa, fb + kTileF), tile.at(a, b))});
        }
    bool ok = worst <= 1;
    if (!ok) std::fprintf(stderr, "imagegen: %s is not periodic: off by %d levels one tile on\n", recipe.file, worst);
    for (bool rows : {false, true}) {
        std::vector<float> steps = NeighbourSteps(tile, rows);
        float seam = steps.back(), interior = *std::max_element(steps.begin(), steps.end() - 1);
        if (seam > interior) {
            std::fprintf(stderr, "imagegen: %s has a seam in %c: step %.2f, largest interior step %.2f\n", recipe.file,
                         rows ? 'y' : 'x', seam, interior);
            ok = false;
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------
// The logo: "Orbex" in bold round letters with an orbit ring, drawn in front
// of the letters on its lower half and behind them on its upper half, a small
// satellite on the ring and a soft shadow, all antialiased in the alpha.
// ---------------------------------------------------------------------------

constexpr int kLogoW = 160, kLogoH = 64;
constexpr float kLogoStroke = 0.15f, kLogoGap = 0.42f, kLogoCap = 28;

struct Orbit {
    Strokes front, back;
    Vec2 satellite;
};

Orbit MakeOrbit() {
    constexpr Vec2 kCentre{80, 31};
    constexpr float kRx = 75, kRy = 15, kTilt = -0.20f;
    constexpr int kSteps = 180;
    Orbit o;
    auto point = [&](int i) {
        float t = kTwoPi * float(i) / kSteps;
        return kCentre + Rotated({kRx * std::cos(t), kRy * std::sin(t)}, kTilt);
    };
    for (int i = 0; i < kSteps; ++i) {
        float mid = kTwoPi * (float(i) + 0.5f) / kSteps;
        // Screen y grows downwards: sin > 0 is the near (lower) half.
        (std::sin(mid) > 0 ? o.front : o.back).push_back({point(i), point(i + 1)});
    }
    o.satellite = point(kSteps * 3 / 8 + 4);
    return o;
}

// Distances from every logo pixel to the letters' centre lines and to the two
// halves of the ring.
struct LogoFields {
    Plane text{kLogoW, kLogoH}, front{kLogoW, kLogoH}, back{kLogoW, kLogoH};
    Vec2 satellite;
    float half = kLogoStroke * kLogoCap;  // letter stroke half width in pixels
    float baseline = 33 + 0.5f * kLogoCap;
};

constexpr float kLogoRing = 1.6f, kLogoOutline = 1.3f, kLogoSatellite = 3.2f;
constexpr Colour kLogoInk{16, 26, 70};  // the letters' outline

LogoFields MakeLogoFields() {
    LogoFields F;
    float width = TextWidth("Orbex", kLogoGap) * kLogoCap;
    Strokes text = LayOutText("Orbex", {80 - width / 2, F.baseline}, kLogoCap, kLogoGap);
    Orbit orbit = MakeOrbit();
    F.text = DistanceField(kLogoW, kLogoH, text, 30);
    F.front = DistanceField(kLogoW, kLogoH, orbit.front, 30);
    F.back = DistanceField(kLogoW, kLogoH, orbit.back, 30);
    F.satellite = orbit.satellite;
    return F;
}

// The shadow: the blurred union of everything, offset down and right.
Plane LogoShadow(const LogoFields& F) {
    Plane shadow(kLogoW, kLogoH);
    for (int y = 0; y < kLogoH; ++y)
        for (int x = 0; x < kLogoW; ++x) {
            int sx = std::clamp(x - 2, 0, kLogoW - 1), sy = std::clamp(y - 3, 0, kLogoH - 1);
            float satellite = Coverage(Length(Vec2{float(sx), float(sy)} - F.satellite), kLogoSatellite);
            float ring = Coverage(std::min(F.front.at(sx, sy), F.back.at(sx, sy)), kLogoRing);
            shadow.at(x, y) = std::max({Coverage(F.text.at(sx, sy), F.half + kLogoOutline), ring, satellite});
        }
    for (int pass = 0; pass < 3; ++pass) BoxBlur(shadow, 1);
    return shadow;
}

// Layers from back to front: shadow, far half of the ring, outlined letters,
// near half of the ring, the satellite with its glow.
void PaintLogoPixel(RgbaPicture& logo, const LogoFields& F, float shadow, int x, int y) {
    float fx = float(x), fy = float(y);
    Colour ring = Ramp({{255, 150, 30}, {255, 210, 80}, {255, 150, 30}}, fx / kLogoW);
    logo.Over(x, y, {0, 0, 0}, 0.7f * shadow);
    logo.Over(x, y, ring * 0.8f, Coverage(F.back.at(x, y), kLogoRing));
    float td = F.text.at(x, y);
    float letter = Coverage(td, F.half + kLogoOutline);
    logo.Over(x, y, kLogoInk, letter);
    float t = Clamp01((fy - (F.baseline - kLogoCap)) / kLogoCap);
    Colour face =
        Ramp({{255, 255, 255}, {214, 232, 255}, {140, 180, 240}}, t) * (0.85f + 0.15f * TubeProfile(td, F.half));
    logo.Over(x, y, face, Coverage(td, F.half));
    // Where the near half of the ring crosses a letter, a dark rim keeps the
    // two apart.
    logo.Over(x, y, kLogoInk, Coverage(F.front.at(x, y), kLogoRing + 1.0f) * letter);
    logo.Over(x, y, ring, Coverage(F.front.at(x, y), kLogoRing));
    float sd = Length(Vec2{fx, fy} - F.satellite);
    logo.Over(x, y, {255, 240, 200}, 0.5f * std::exp(-sd / 2.5f));
    logo.Over(x, y, Mix(Colour{255, 255, 255}, Colour{255, 190, 90}, Clamp01(sd / kLogoSatellite)),
              Coverage(sd, kLogoSatellite));
}

RgbaPicture MakeLogo() {
    LogoFields fields = MakeLogoFields();
    Plane shadow = LogoShadow(fields);
    RgbaPicture logo(kLogoW, kLogoH);
    for (int y = 0; y < kLogoH; ++y)
        for (int x = 0; x < kLogoW; ++x) PaintLogoPixel(logo, fields, shadow.at(x, y), x, y);
    return logo;
}

std::vector<std::uint8_t> RgbaBytes(const RgbaPicture& p) {
    std::vector<std::uint8_t> out;
    out.reserve(p.c.size() * 4);
    for (std::size_t i = 0; i < p.c.size(); ++i) {
        bool clear = ToByte(p.a[i] * 255) == 0;  // fully clear pixels carry black
        out.push_back(clear ? 0 : ToByte(p.c[i].r));
        out.push_back(clear ? 0 : ToByte(p.c[i].g));
        out.push_back(clear ? 0 : ToByte(p.c[i].b));
        out.push_back(ToByte(p.a[i] * 255));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Previews (only with --preview)
// ---------------------------------------------------------------------------

Picture TiledTwice(const Picture& t) {
    Picture out(t.w * 2, t.h * 2);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.at(x, y) = t.at(x % t.w, y % t.h);
    return out;
}

// A part of a picture enlarged by repeating pixels, for looking at details.
Picture Zoomed(const Picture& p, int x0, int y0, int w, int h, int factor) {
    Picture out(w * factor, h * factor);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) out.at(x, y) = p.at(x0 + x / factor, y0 + y / factor);
    return out;
}

// tubeview's tunnel: per screen pixel a texture row (depth) and column
// (angle) from points on a shrinking spiral; pixels no point reaches are 0.
struct TunnelTables {
    std::vector<std::uint8_t> depth, angle;
};

TunnelTables MakeTunnelTables(int w, int h) {
    TunnelTables t{std::vector<std::uint8_t>(std::size_t(w) * h), std::vector<std::uint8_t>(std::size_t(w) * h)};
    double step = 320.0 / w * 0.7, growth = 320.0 / w * 0.02, r = 207, a = 1023, z = 1;
    while (r >= 0) {
        double theta = a * 2 * std::numbers::pi / 1024;
        long x = std::lround(std::sin(theta) * r * 2 + w / 2.0), y = std::lround(std::cos(theta) * r * 2 + h / 2.0);
        a -= step;
        if (a < 0) a += 1024, z += z * growth, r -= step;
        if (x >= 0 && x < w && y >= 0 && y < h) {
            t.depth[std::size_t(y) * w + x] = std::uint8_t(std::lround(z) & 0xFF);
            t.angle[std::size_t(y) * w + x] = std::uint8_t(std::lround(z - a / 4) & 0xFF);
        }
    }
    return t;
}

Picture TunnelFrame(const TunnelTables& t, const Picture& texture, int w, int h, int offset) {
    Picture out(w, h);
    for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = texture.at(t.angle[i], (t.depth[i] + offset) & 0xFF);
    return out;
}

// The logo over a picture at the lower left, as the demos place it.
Picture LogoOver(const RgbaPicture& logo, Picture back) {
    int top = back.h - logo.h;
    for (int y = 0; y < logo.h; ++y)
        for (int x = 0; x < logo.w; ++x) {
            std::size_t i = std::size_t(y) * logo.w + x;
            float a = float(ToByte(logo.a[i] * 255)) / 255;
            back.at(x, top + y) = Mix(back.at(x, top + y), logo.c[i], a);
        }
    return back;
}

// --- scrollview's map ------------------------------------------------------------
// Islands in flat bands of height, from deep water to snow, with a darker
// line where the band changes and a grid line every 200 pixels: larger than
// the screen, so that the scrolling shows, and mostly flat colour, so that
// the file stays small.
constexpr int kMapW = 1600, kMapH = 1200, kMapGrid = 200;

Colour MapBand(int band) {
    static constexpr Colour kBands[] = {
        {18, 40, 96},   {26, 62, 132},  {40, 96, 170},  {70, 140, 200},   // water, deep to shallow
        {222, 206, 150}, {120, 176, 80}, {74, 140, 60},  {48, 104, 48},   // sand, grass, forest
        {120, 110, 90},  {150, 140, 130}, {236, 236, 240}};               // hills, rock, snow
    return kBands[std::clamp(band, 0, int(std::size(kBands)) - 1)];
}

Picture MakeIslandMap() {
    std::vector<int> band(std::size_t(kMapW) * kMapH);
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            // Land where the noise rises above a bowl that deepens towards the edges.
            float dx = (float(x) - kMapW / 2.0f) / (kMapW / 2.0f), dy = (float(y) - kMapH / 2.0f) / (kMapH / 2.0f);
            float e = 0.5f + 1.1f * Fbm(float(x), float(y), kMapW, 3, 5, kSeed + 9) - 0.35f * (dx * dx + dy * dy);
            band[std::size_t(y) * kMapW + x] = int(std::floor(Clamp01(e) * 11.0f));
        }
    Picture p(kMapW, kMapH);
    for (int y = 0; y < kMapH; ++y)
        for (int x = 0; x < kMapW; ++x) {
            int b = band[std::size_t(y) * kMapW + x];
            bool edge = (x + 1 < kMapW && band[std::size_t(y) * kMapW + x + 1] != b) ||
                        (y + 1 < kMapH && band[std::size_t(y + 1) * kMapW + x] != b);
            Colour c = MapBand(b) * (edge ? 0.7f : 1.0f);
            if (x % kMapGrid == 0 || y % kMapGrid == 0) c = Mix(c, {255, 255, 255}, 0.35f);
            p.at(x, y) = c;
        }
    return p;
}

// frondview's background: black at the top to full green at the bottom.
Picture GreenGradient(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = {0, 255.0f * float(y) / float(h - 1), 0};
    return p;
}

bool WritePreviews(const std::filesystem::path& dir, const std::vector<std::uint8_t>& heights, const Picture& plate,
                   const std::vector<Picture>& textures, const RgbaPicture& logo) {
    std::filesystem::create_directories(dir);
    bool ok = true;
    // reliefview's light path: t = 1, then about a quarter and a half period on.
    for (int t : {1, 40, 90, 150}) {
        int lx = int(std::nearbyint(std::cos(t / 13.0) * 133 + 320));
        int ly = int(std::nearbyint(std::sin(t / 23.0) * 133 + 240));
        ok &= WriteRgb(dir / ("bump_lit_t" + std::to_string(t) + ".png"), LightPlate(heights, plate, lx, ly));
    }
    Picture centre = LightPlate(heights, plate, 320, 240);
    ok &= WriteRgb(dir / "bump_lit_centre.png", centre);
    ok &= WriteRgb(dir / "bump_lit_zoom.png", Zoomed(centre, 110, 130, 220, 110, 3));
    for (std::size_t i = 0; i < kTextures.size(); ++i)
        ok &= WriteRgb(dir / (std::string("tiled_") + kTextures[i].file), TiledTwice(textures[i]));
    TunnelTables tunnel = MakeTunnelTables(640, 480);
    for (std::size_t i = 0; i < kTextures.size(); ++i)
        ok &= WriteRgb(dir / (std::string("tunnel_") + kTextures[i].file),
                       LogoOver(logo, TunnelFrame(tunnel, textures[i], 640, 480, 0)));
    Picture onGreen = LogoOver(logo, GreenGradient(320, 160));
    ok &= WriteRgb(dir / "logo_on_green.png", onGreen);
    ok &= WriteRgb(dir / "logo_on_tunnel.png", LogoOver(logo, TiledTwice(textures[1])));
    ok &= WriteRgb(dir / "logo_zoom.png", Zoomed(onGreen, 0, 160 - logo.h, logo.w, logo.h, 4));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path outDir = "images", previewDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc)
            previewDir = argv[++i];
        else if (!arg.empty() && arg[0] != '-')
            outDir = arg;
        else {
            std::fprintf(stderr, "usage: imagegen [output-directory] [--preview directory]\n");
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);

    PlateLayout layout = MakePlateLayout();
    PlateFields fields = ComputePlateFields(layout);
    Plane height = MakeHeightMap(layout, fields);
    std::vector<std::uint8_t> heights = HeightBytes(height);
    Picture plate = MakePlatePicture(layout, fields, height);

    std::vector<Picture> textures;
    bool tiles = true;
    for (const TextureRecipe& recipe : kTextures) {
        textures.push_back(RenderTile(recipe.texel));
        tiles &= CheckTiles(recipe, textures.back());
    }
    if (!tiles) return 1;
    RgbaPicture logo = MakeLogo();

    bool ok = WritePng(outDir / "bumpchn.png", kPlateW, kPlateH, 1, heights);
    ok &= WriteRgb(outDir / "bumpimg.png", plate);
    for (std::size_t i = 0; i < kTextures.size(); ++i) ok &= WriteRgb(outDir / kTextures[i].file, textures[i]);
    ok &= WritePng(outDir / "orbexsm2.png", kLogoW, kLogoH, 4, RgbaBytes(logo));
    ok &= WriteRgb(outDir / "islands.png", MakeIslandMap());
    if (!previewDir.empty()) ok &= WritePreviews(previewDir, heights, plate, textures, logo);
    return ok ? 0 : 1;
}
