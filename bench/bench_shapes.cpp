// Filled shapes and flood fill against SDL2_gfx, pixman and cairo, on
// 640 x 480 surfaces at 16 and 32 bits, opaque colour, shapes 8 to 480
// pixels across and a star of 1000 points.
//
// Each side draws into its own surface of the same format; an item is one
// pixel of the shape's nominal area, the same count on both sides, so the
// ratios are ratios of time.  Before the runs each pair draws once into
// cleared surfaces and the pixels each side set are compared (equal for
// rectangles, within the rim for the curves and the star, whose rules
// differ at the edge).
//
// Antialiased fills: Orbex's kShapeSmooth fill against SDL2_gfx's way of
// drawing one (the plain fill and its antialiased outline), pixman's
// triangle rasteriser (the shape as a fan of triangles into an a8 mask,
// composited OVER) and cairo's fill of the path, antialiased.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/startup.h"
#include "device/device.h"
#include "draw/shapes.h"

#if defined(ORBEX_HAVE_SDL2_GFX)
#include <SDL2/SDL2_gfxPrimitives.h>
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif
#if defined(ORBEX_HAVE_CAIRO)
#include <cairo.h>
#endif

namespace orbex {
namespace {

constexpr int kWidth = 640, kHeight = 480;
// The largest size equals the screen height, so a centred 480 box runs from row 0 to row 479.
constexpr int kSizes[] = {8, 32, 128, 480};
// An even count keeps long and short corners alternating across the join between the last point
// and the first.
constexpr int kStarPoints = 1000;

// One depth: the Orbex image device and the peers' surfaces over buffers
// of the same format.
struct Target {
    int depth = 0;
    Image image{};
    Device device;
    // One buffer serves the SDL, pixman and cairo surfaces alike. They keep its address, so it
    // must not be resized after MakeTarget; Clear overwrites it in place.
    std::vector<uint8_t> peer;  // the peers' pixels
    // Bytes per row of peer, taken from the Orbex image so that both sides step through memory
    // alike.
    uint32_t pitch = 0;
#if defined(ORBEX_HAVE_SDL2_GFX)
    SDL_Surface* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    pixman_image_t* pixman = nullptr;
#endif
#if defined(ORBEX_HAVE_CAIRO)
    cairo_surface_t* cairoSurface = nullptr;
    cairo_t* cairo = nullptr;
#endif
    uint8_t* Pixels() { return HostPointer(ImagePixels(image), image.size); }
    // The same red, green and blue that SdlDraw, Pixman and Cairo spell out for themselves; change
    // all four together.
    uint32_t Colour() const { return device.PackColor(240, 180, 40); }
};
Target targets[2];

// Any depth other than 16 selects the 32-bit target.
Target& Of(int depth) { return depth == 16 ? targets[0] : targets[1]; }

// The star: kStarPoints corners alternating between radius r and r / 2.
std::vector<ShapePoint> Star(int size) {
    std::vector<ShapePoint> points;
    const double r = size / 2.0;
    for (int i = 0; i < kStarPoints; ++i) {
        // Even corners lie at r - 0.5 and odd ones at r / 2. For size 8, r is 4: corner 0 is at
        // 320 + 3.5, rounded to 324, and corner 1 at about 320 + 2, rounded to 322. At small sizes
        // many neighbouring corners round to the same pixel.
        const double a = i * 2 * M_PI / kStarPoints, d = i % 2 ? r / 2 : r - 0.5;
        points.push_back({int32_t(std::lround(320 + d * std::cos(a))), int32_t(std::lround(240 + d * std::sin(a)))});
    }
    return points;
}

// Nominal pixels of each shape.
double CircleArea(int size) { return M_PI * size * size / 4; }
// The half axes are size / 2 and size / 4, so the area is pi * size * size / 8: about 402 pixels
// for size 32.
double EllipseArea(int size) { return M_PI * size * size / 8; }
// Works out at 0.375 of the circle, about 4825 pixels for size 128. Both sides of a pair count the
// same figure, so it cancels out of the ratio and only scales the printed rates.
double StarArea(int size) { return 0.75 * CircleArea(size) / 2; }

enum class Shape { kBox, kCircle, kEllipse, kStar };

double Area(Shape shape, int size) {
    switch (shape) {
        case Shape::kBox: return double(size) * size;
        case Shape::kCircle: return CircleArea(size);
        case Shape::kEllipse: return EllipseArea(size);
        default: return StarArea(size);
    }
}

// --- Orbex ---------------------------------------------------------------

void OrbexDraw(Target& t, Shape shape, int size, const std::vector<ShapePoint>& star, uint32_t mode) {
    const uint32_t c = t.Colour();
    const int r = size / 2;
    switch (shape) {
        // The right and bottom edges are exclusive: size 8 gives 316 to 324, which sets columns
        // 316 to 323.
        case Shape::kBox: FillRect(t.device, 320 - r, 240 - r, 320 - r + size, 240 - r + size, c, mode); break;
        case Shape::kCircle: FillCircle(t.device, 320, 240, r, c, mode); break;
        case Shape::kEllipse: FillEllipse(t.device, 320, 240, r, r / 2, c, mode); break;
        default: FillPolygon(t.device, star.data(), uint32_t(star.size()), c, mode);
    }
}

// Times one shape, plain with mode 0 or antialiased with kShapeSmooth. The star's points are built
// before the loop, and the surface is not cleared between passes, so later passes draw over the
// same shape.
void Orbex(benchmark::State& state, int depth, Shape shape, int size, uint32_t mode) {
    Target& t = Of(depth);
    const std::vector<ShapePoint> star = Star(size);
    for (auto _ : state) {
        OrbexDraw(t, shape, size, star, mode);
        benchmark::ClobberMemory();
    }
    // The area may be fractional, so it is multiplied by the iteration count before the cast;
    // rounding down then costs less than one pixel over the whole run.
    state.SetItemsProcessed(int64_t(double(state.iterations()) * Area(shape, size)));
}

// --- SDL2_gfx ------------------------------------------------------------------

#if defined(ORBEX_HAVE_SDL2_GFX)
void SdlDraw(Target& t, Shape shape, int size, const std::vector<Sint16>& xs, const std::vector<Sint16>& ys,
             bool smooth) {
    SDL_Renderer* g = t.renderer;
    const int r = size / 2;
    const Uint8 red = 240, green = 180, blue = 40, alpha = 255;
    switch (shape) {
        case Shape::kBox:
            // boxRGBA includes both corners, hence the - 1: size 8 covers 316 to 323, the same
            // pixels as the exclusive edges in OrbexDraw.
            boxRGBA(g, Sint16(320 - r), Sint16(240 - r), Sint16(320 - r + size - 1), Sint16(240 - r + size - 1),
                    red, green, blue, alpha);
            break;
        case Shape::kCircle:
            filledCircleRGBA(g, 320, 240, Sint16(r), red, green, blue, alpha);
            // The smooth form draws the antialiased outline over the finished fill, so its time is
            // that of both calls. The box has no such form, and Register never asks for one.
            if (smooth) aacircleRGBA(g, 320, 240, Sint16(r), red, green, blue, alpha);
            break;
        case Shape::kEllipse:
            filledEllipseRGBA(g, 320, 240, Sint16(r), Sint16(r / 2), red, green, blue, alpha);
            if (smooth) aaellipseRGBA(g, 320, 240, Sint16(r), Sint16(r / 2), red, green, blue, alpha);
            break;
        default:
            filledPolygonRGBA(g, xs.data(), ys.data(), int(xs.size()), red, green, blue, alpha);
            if (smooth) aapolygonRGBA(g, xs.data(), ys.data(), int(xs.size()), red, green, blue, alpha);
    }
}

void Sdl(benchmark::State& state, int depth, Shape shape, int size, bool smooth) {
    Target& t = Of(depth);
    std::vector<Sint16> xs, ys;
    // SDL2_gfx takes x and y as separate 16-bit arrays, so the star is converted once, outside the
    // timed loop.
    for (const ShapePoint& p : Star(size)) xs.push_back(Sint16(p.x)), ys.push_back(Sint16(p.y));
    for (auto _ : state) {
        SdlDraw(t, shape, size, xs, ys, smooth);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * Area(shape, size)));
}
#endif

// --- pixman: fans of triangles ----------------------------------------------------

#if defined(ORBEX_HAVE_PIXMAN_1)
// The outline of a shape as points (a circle or ellipse as a polygon of
// about one corner per two pixels of rim).
std::vector<std::pair<double, double>> Outline(Shape shape, int size) {
    std::vector<std::pair<double, double>> points;
    if (shape == Shape::kStar) {
        // Adding 0.5 moves a corner from the pixel's index to its centre: pixel 324, 240 becomes
        // the point 324.5, 240.5. CairoPath does the same.
        for (const ShapePoint& p : Star(size)) points.push_back({p.x + 0.5, p.y + 0.5});
        return points;
    }
    const double rx = size / 2.0, ry = shape == Shape::kEllipse ? size / 4.0 : rx;
    // The circle's rim is pi * size long, so half of that gives 50 corners for size 32 and 753 for
    // size 480. Size 8 would give 12 and is raised to 16. The ellipse uses the circle's count
    // although its rim is shorter.
    const int n = std::max(16, int(M_PI * size / 2));
    for (int i = 0; i < n; ++i) {
        const double a = i * 2 * M_PI / n;
        points.push_back({320.5 + rx * std::cos(a), 240.5 + ry * std::sin(a)});
    }
    return points;
}

// Joins the centre to each pair of neighbouring outline points, giving as many triangles as there
// are points. This fills the shape because Outline lists its points in order of angle round that
// same centre. Star corners that rounded to the same pixel yield triangles with no area.
std::vector<pixman_triangle_t> Fan(Shape shape, int size) {
    const std::vector<std::pair<double, double>> outline = Outline(shape, size);
    std::vector<pixman_triangle_t> fan;
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto& a = outline[i];
        // The modulo pairs the last point with the first; without it the fan would have a gap of
        // one slice.
        const auto& b = outline[(i + 1) % outline.size()];
        fan.push_back({{pixman_double_to_fixed(320.5), pixman_double_to_fixed(240.5)},
                       {pixman_double_to_fixed(a.first), pixman_double_to_fixed(a.second)},
                       {pixman_double_to_fixed(b.first), pixman_double_to_fixed(b.second)}});
    }
    return fan;
}

void Pixman(benchmark::State& state, int depth, Shape shape, int size) {
    Target& t = Of(depth);
    const std::vector<pixman_triangle_t> fan = Fan(shape, size);
    // pixman colours have 16 bits per channel. Multiplying by 257 maps 0 to 255 exactly onto 0 to
    // 65535, so 240 becomes 61680. They are also premultiplied by alpha, which changes nothing
    // here because alpha is full.
    const pixman_color_t colour = {240 * 257, 180 * 257, 40 * 257, 0xFFFF};
    pixman_image_t* solid = pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        // The triangles are gathered into one a8 coverage mask, which is then composited in a
        // single step. The fan and the solid source are made before the loop, so only the
        // rasterising and compositing are timed.
        pixman_composite_triangles(PIXMAN_OP_OVER, solid, t.pixman, PIXMAN_a8, 0, 0, 0, 0, int(fan.size()),
                                   fan.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(solid);
    state.SetItemsProcessed(int64_t(double(state.iterations()) * Area(shape, size)));
}
#endif

// --- cairo ---------------------------------------------------------------------------

#if defined(ORBEX_HAVE_CAIRO)
void CairoPath(cairo_t* cr, Shape shape, int size) {
    cairo_new_path(cr);
    if (shape == Shape::kStar) {
        const std::vector<ShapePoint> star = Star(size);
        cairo_move_to(cr, star[0].x + 0.5, star[0].y + 0.5);
        for (const ShapePoint& p : star) cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
        cairo_close_path(cr);
        return;
    }
    // The extra half pixel takes the rim to the outer edge of the border pixels: size 8 gives
    // radius 4.5 about 320.5, spanning 316 to 325.
    const double r = size / 2.0 + 0.5;
    // The path keeps its points as already transformed, so restoring after the arc leaves the
    // shape in place. Without the restore, the translation and scale would pile up from one pass
    // to the next.
    cairo_save(cr);
    cairo_translate(cr, 320.5, 240.5);
    // Squashes the circle so that its vertical radius becomes size / 4 + 0.5. For size 8 that is
    // 2.5 / 4.5, about 0.56.
    if (shape == Shape::kEllipse) cairo_scale(cr, 1.0, (size / 4 + 0.5) / r);
    cairo_arc(cr, 0, 0, r, 0, 2 * M_PI);
    cairo_restore(cr);
}

void Cairo(benchmark::State& state, int depth, Shape shape, int size) {
    Target& t = Of(depth);
    cairo_t* cr = t.cairo;
    // The source colour and antialias mode stay set on the context across fills, so they are set
    // once, outside the loop.
    cairo_set_source_rgb(cr, 240 / 255.0, 180 / 255.0, 40 / 255.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    for (auto _ : state) {
        // cairo_fill clears the current path, so it has to be built again on each pass, and
        // building it is part of the measured time.
        CairoPath(cr, shape, size);
        cairo_fill(cr);
        // Completes any pending drawing into the peer buffer, so that its cost falls within the
        // pass that caused it.
        cairo_surface_flush(t.cairoSurface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(double(state.iterations()) * Area(shape, size)));
}
#endif

// --- Full screen: FillRect against memset, FloodFill against FillRect -------------

void* (*volatile peerMemset)(void*, int, size_t) = std::memset;

void FullRect(benchmark::State& state, int depth) {
    Target& t = Of(depth);
    for (auto _ : state) {
        // Colour 0 is all zero bytes at either depth, which lets FullMemset do the same job with a
        // byte fill.
        FillRect(t.device, 0, 0, kWidth, kHeight, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void FullMemset(benchmark::State& state, int depth) {
    Target& t = Of(depth);
    for (auto _ : state) {
        // The call goes through a volatile pointer, so the compiler can neither drop the memset
        // nor expand it inline. The length counts whole rows by bytesPerLine, including any
        // padding.
        peerMemset(t.Pixels(), 0, size_t(t.image.bytesPerLine) * kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// Open region: each pass floods the whole screen with the other colour.
void FullFlood(benchmark::State& state, int depth) {
    Target& t = Of(depth);
    // Shapes left by earlier runs would stop the flood at their edges. The clear also resets the
    // screen to 0, so that the first flood with colour 1 has something to change each time this
    // function is entered.
    FillRect(t.device, 0, 0, kWidth, kHeight, 0, 0);
    uint32_t colour = 1;
    for (auto _ : state) {
        if (FloodFill(t.device, 320, 240, colour, 0) != 0) state.SkipWithError("flood fill failed");
        // Switches between 1 and 0. With a fixed colour, every pass after the first would start on
        // pixels that already have it.
        colour ^= 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// --- Set-up and the check that both sides draw the same -------------------------------

size_t SetPixels(const uint8_t* p, uint32_t pitch, uint32_t bytes) {
    // Counts the pixels with at least one nonzero byte, whatever the format. This relies on Clear
    // having zeroed the surface and on the drawing colour not being zero.
    size_t n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* q = p + y * pitch + x * bytes;
            n += std::any_of(q, q + bytes, [](uint8_t b) { return b != 0; });
        }
    return n;
}

void Clear(Target& t) {
    std::memset(t.Pixels(), 0, t.image.size);
    std::fill(t.peer.begin(), t.peer.end(), 0);
}

// Both sides of one plain fill set the same pixels, up to a rim's worth.
void CheckSameShape(Target& t, Shape shape, int size) {
#if defined(ORBEX_HAVE_SDL2_GFX)
    // Both surfaces must start at zero, or pixels from the previous shape would be counted with
    // this one. The check needs SDL2_gfx; in a build without it, the function does nothing.
    Clear(t);
    std::vector<Sint16> xs, ys;
    const std::vector<ShapePoint> star = Star(size);
    for (const ShapePoint& p : star) xs.push_back(Sint16(p.x)), ys.push_back(Sint16(p.y));
    OrbexDraw(t, shape, size, star, 0);
    SdlDraw(t, shape, size, xs, ys, false);
    const size_t ours = SetPixels(t.Pixels(), t.image.bytesPerLine, t.image.bytesPerPixel);
    const size_t theirs = SetPixels(t.peer.data(), t.pitch, t.image.bytesPerPixel);
    // The rules differ on the rim: up to a pixel along the outline.
    double rim = shape == Shape::kBox ? 0 : 4.0 * size;
    // The star's zigzag outline is far longer than that of a round shape, so the length of each
    // edge, including the closing one, is added to the allowance of 4 * size.
    if (shape == Shape::kStar) {
        for (size_t i = 0; i < star.size(); ++i) {
            const ShapePoint a = star[i], b = star[(i + 1) % star.size()];
            rim += std::hypot(a.x - b.x, a.y - b.y);
        }
    }
    // A box has an allowance of 0 and so must match exactly, while a circle of size 32 may differ
    // by 128 pixels. Exceeding the allowance ends the program during set-up, before any timing.
    if (std::abs(double(ours) - double(theirs)) > rim) {
        std::fprintf(stderr, "shape %d size %d: Orbex set %zu pixels, SDL2_gfx %zu\n", int(shape), size, ours, theirs);
        std::exit(1);
    }
#else
    (void)t, (void)shape, (void)size;
#endif
}

// The steps depend on each other: the image supplies the pitch, the pitch sizes the peer buffer,
// and the surfaces are then wrapped around that buffer's final address.
void MakeTarget(Target& t, int depth) {
    t.depth = depth;
    AllocImage(t.image, kWidth, kHeight, uint16_t(depth), 1, 0);
    CreateImageDevice(t.device, t.image);
    t.pitch = t.image.bytesPerLine;
    t.peer.assign(size_t(t.pitch) * kHeight, 0);
#if defined(ORBEX_HAVE_SDL2_GFX)
    // At 16 bits each library gets its 5-6-5 format, and at 32 bits its format with 8 bits per
    // channel and an unused top byte, so the same colour has the same layout for all of them.
    t.sdl = SDL_CreateRGBSurfaceWithFormatFrom(t.peer.data(), kWidth, kHeight, depth, int(t.pitch),
                                               depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
    t.renderer = SDL_CreateSoftwareRenderer(t.sdl);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    t.pixman = pixman_image_create_bits(depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, kWidth, kHeight,
                                        reinterpret_cast<uint32_t*>(t.peer.data()), int(t.pitch));
#endif
#if defined(ORBEX_HAVE_CAIRO)
    t.cairoSurface = cairo_image_surface_create_for_data(
        t.peer.data(), depth == 16 ? CAIRO_FORMAT_RGB16_565 : CAIRO_FORMAT_RGB24, kWidth, kHeight, int(t.pitch));
    t.cairo = cairo_create(t.cairoSurface);
#endif
}

const char* ShapeName(Shape shape) {
    switch (shape) {
        case Shape::kBox: return "box";
        case Shape::kCircle: return "circle";
        case Shape::kEllipse: return "ellipse";
        default: return "star";
    }
}

// Builds names such as "Orbex/circle/smooth/16/128" or "SDL2_gfx/box/32/8". The ratios look up
// results by these strings, so both must come from here.
std::string Name(const char* side, Shape shape, int depth, int size, bool smooth = false) {
    return std::string(side) + "/" + ShapeName(shape) + (smooth ? "/smooth/" : "/") + std::to_string(depth) +
           "/" + std::to_string(size);
}

// Filled by Register as it adds each pair, then handed over through Ratios, which is called after
// Register has returned.
std::vector<bench::Ratio> ratios;

void Register() {
    StartOrbex();
    MakeTarget(targets[0], 16);
    MakeTarget(targets[1], 32);
    using benchmark::RegisterBenchmark;
    const Shape shapes[] = {Shape::kBox, Shape::kCircle, Shape::kEllipse, Shape::kStar};
    for (int depth : {16, 32}) {
        for (Shape shape : shapes) {
            for (int size : kSizes) {
                // Runs before the pair is registered, so a shape that differs too much is never
                // timed.
                CheckSameShape(Of(depth), shape, size);
                const std::string ours = Name("Orbex", shape, depth, size);
                RegisterBenchmark(ours.c_str(), Orbex, depth, shape, size, 0u);
#if defined(ORBEX_HAVE_SDL2_GFX)
                const std::string sdl = Name("SDL2_gfx", shape, depth, size);
                RegisterBenchmark(sdl.c_str(), Sdl, depth, shape, size, false);
                ratios.push_back({ours, sdl, 1.0});
#endif
                // A box aligned to whole pixels has no partly covered edge, so it has only the
                // plain form.
                if (shape == Shape::kBox) continue;
                const std::string smooth = Name("Orbex", shape, depth, size, true);
                // This one smooth Orbex run is the first name in up to three ratios, one for each
                // peer library built in.
                RegisterBenchmark(smooth.c_str(), Orbex, depth, shape, size, kShapeSmooth);
#if defined(ORBEX_HAVE_SDL2_GFX)
                const std::string sdlSmooth = Name("SDL2_gfx", shape, depth, size, true);
                RegisterBenchmark(sdlSmooth.c_str(), Sdl, depth, shape, size, true);
                ratios.push_back({smooth, sdlSmooth, 1.0, "fill + aa outline"});
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
                const std::string pix = Name("pixman", shape, depth, size, true);
                RegisterBenchmark(pix.c_str(), Pixman, depth, shape, size);
                ratios.push_back({smooth, pix, 1.0, "triangle fan"});
#endif
#if defined(ORBEX_HAVE_CAIRO)
                const std::string cai = Name("cairo", shape, depth, size, true);
                RegisterBenchmark(cai.c_str(), Cairo, depth, shape, size);
                ratios.push_back({smooth, cai, 1.0});
#endif
            }
        }
        const std::string d = std::to_string(depth);
        RegisterBenchmark(("FillRect/screen/" + d).c_str(), FullRect, depth);
        RegisterBenchmark(("memset/screen/" + d).c_str(), FullMemset, depth);
        RegisterBenchmark(("FloodFill/screen/" + d).c_str(), FullFlood, depth);
        // The FillRect rate is used twice: judged against memset here, and as the peer that the
        // flood fill should reach half the speed of.
        ratios.push_back({"FillRect/screen/" + d, "memset/screen/" + d, 0.9});
        ratios.push_back({"FloodFill/screen/" + d, "FillRect/screen/" + d, 0.5});
    }
}

std::vector<bench::Ratio> Ratios() { return ratios; }

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    // The fixed list is empty because the pairs depend on the libraries compiled in; Register
    // collects them and Ratios passes them on.
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, {}, orbex::Ratios);
}
