// Scaled transfers against their peers, in one run: nearest-pixel 2x and
// 0.5x of a 320 x 240 image at 16 and 32 bits (SDL2's SDL_SoftStretch,
// pixman's nearest filter), the area-weighted 640 x 480 -> 320 x 240 and
// 320 x 240 -> 640 x 480 (pixman's bilinear and box filters, its nearest
// kin), and the banked form against the linear one on a 640 x 480 screen.
//
// Items are destination pixels.  Orbex draws through the device's
// StretchImage slot onto an image device (the peers draw into memory too)
// or a screen.  Every benchmark on memory checks its result once, after
// its timed loop: Orbex's nearest pixels are exactly those of its rule
// (the row under each destination row's top edge, the column of a 16.16
// step a little under the scale); a peer's nearest pixels are each the
// source pixel under the destination pixel's corner or centre on each axis
// (pixman and SDL2 sample centres); pixman's filtered results match
// Orbex's area weighting where they do the same work (kSameWorkTolerance)
// and otherwise stay within the levels of the source pixels around each
// centre.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_noise.h"
#include "bench_ratios.h"
#include "core/startup.h"
#include "device/device.h"
#include "device/image.h"
#include "transfer/transfer.h"

#if defined(ORBEX_HAVE_SDL2)
#include <SDL.h>
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif

namespace orbex {
namespace {

struct Size {
    int width, height;
};
constexpr Size kSmall = {320, 240}, kLarge = {640, 480}, kTiny = {160, 120};

using bench::Noise;

// --- Checking results --------------------------------------------------------------------

// A result in memory: rows of `pitch` bytes of `depth`-bit pixels.
struct Pixels {
    const uint8_t* bytes;
    int pitch, depth;
    uint32_t At(int x, int y) const {
        const uint8_t* p = bytes + size_t(y) * pitch + size_t(x) * (depth / 8);
        return depth == 16 ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] | p[1] << 8 | p[2] << 16);
    }
};
// The source every side scales: the noise of seed 1 at the pitch all of
// them give a row of these widths (width * bytes, a multiple of 8).
std::vector<uint8_t> SourceBytes(int depth, Size from) {
    return Noise(size_t(from.width) * (depth / 8) * from.height, 1);
}

// The source coordinate under destination coordinate d: its corner's, or
// its centre's, scaled.
int Corner(int d, int from, int to) { return int(int64_t(d) * from / to); }
int Centre(int d, int from, int to) { return std::min(from - 1, int((int64_t(2 * d + 1) * from) / (2 * to))); }
// Orbex's column: a 16.16 step a little under from / to, from one step in
// when enlarging (pixel k from (k + 1) steps); its row is the corner's.
int OrbexColumn(int d, int from, int to) {
    const uint64_t step = (uint64_t(from) * 65536 - 1) / uint64_t(to);
    const uint64_t lead = step < 65536 ? 1 : 0;
    return int(((uint64_t(d) + lead) * step) >> 16);
}

// Orbex's rule exactly (exact), or each pixel the source pixel under its
// corner or its centre on each axis (a peer's rule).
bool NearestHolds(const Pixels& result, int depth, Size from, Size to, bool exact) {
    const std::vector<uint8_t> source = SourceBytes(depth, from);
    const Pixels s{source.data(), from.width * (depth / 8), depth};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            const uint32_t v = result.At(x, y);
            const int cy = Corner(y, from.height, to.height);
            if (exact) {
                if (v != s.At(OrbexColumn(x, from.width, to.width), cy)) return false;
                continue;
            }
            const int cx = Corner(x, from.width, to.width), mx = Centre(x, from.width, to.width);
            const int my = Centre(y, from.height, to.height);
            if (v != s.At(cx, cy) && v != s.At(mx, my) && v != s.At(cx, my) && v != s.At(mx, cy)) return false;
        }
    return true;
}

// The channels of a pixel as 8-bit levels.
void Levels(uint32_t v, int depth, int out[3]) {
    if (depth == 16) {
        out[0] = int(v >> 11 & 31) * 255 / 31;
        out[1] = int(v >> 5 & 63) * 255 / 63;
        out[2] = int(v & 31) * 255 / 31;
    } else {
        for (int c = 0; c < 3; ++c) out[c] = int(v >> (8 * c) & 0xFF);
    }
}
// Mean absolute difference per channel, in 8-bit levels.
double MeanDifference(const Pixels& a, const Pixels& b, Size size) {
    double sum = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            int la[3], lb[3];
            Levels(a.At(x, y), a.depth, la);
            Levels(b.At(x, y), b.depth, lb);
            for (int c = 0; c < 3; ++c) sum += std::abs(la[c] - lb[c]);
        }
    return sum / (3.0 * size.width * size.height);
}
// Where pixman's filter does the same work as Orbex's area weighting
// (bilinear at 0.5x averages each 2 x 2 block, box at 2x repeats each
// pixel), its 32-bit result is the same and its 16-bit one within the
// rounding of 5 and 6 bits: a mean difference of about 2 levels.
constexpr double kSameWorkTolerance = 3.0;

// Where it does other work (bilinear at 2x blends the four pixels around
// a centre, box at 0.5x weighs three columns and rows), each channel must
// lie within the levels of the 3 x 3 source pixels around the destination
// pixel's centre, give or take a level.  The border is left out: there
// pixman blends with the transparent black outside the image.
bool InRangeOfNeighbours(const Pixels& result, int depth, Size from, Size to) {
    const std::vector<uint8_t> source = SourceBytes(depth, from);
    const Pixels s{source.data(), from.width * (depth / 8), depth};
    for (int y = 0; y < to.height; ++y)
        for (int x = 0; x < to.width; ++x) {
            int low[3] = {255, 255, 255}, high[3] = {0, 0, 0}, v[3];
            const int mx = Centre(x, from.width, to.width), my = Centre(y, from.height, to.height);
            if (mx < 1 || my < 1 || mx + 1 >= from.width || my + 1 >= from.height) continue;
            for (int j = my - 1; j <= my + 1; ++j)
                for (int i = mx - 1; i <= mx + 1; ++i) {
                    Levels(s.At(i, j), depth, v);
                    for (int c = 0; c < 3; ++c) low[c] = std::min(low[c], v[c]), high[c] = std::max(high[c], v[c]);
                }
            Levels(result.At(x, y), depth, v);
            for (int c = 0; c < 3; ++c)
                if (v[c] < low[c] - 1 || v[c] > high[c] + 1) return false;
        }
    return true;
}

// Orbex's area-weighted result, for pixman's filters to be held to.
std::vector<uint8_t> OrbexSmooth(int depth, Size from, Size to);
bool SameAsOrbex(const Pixels& result, int depth, Size from, Size to) {
    const std::vector<uint8_t> ours = OrbexSmooth(depth, from, to);
    return MeanDifference(result, Pixels{ours.data(), to.width * (depth / 8), depth}, to) <= kSameWorkTolerance;
}

// --- Orbex -----------------------------------------------------------------------------

struct OrbexCase {
    int depth;
    Size from, to;
    uint32_t mode;
    int target;  // 0 image device, 1 linear screen, 2 banked screen
};

void OrbexStretch(benchmark::State& state, OrbexCase c) {
    Image picture{}, canvas{};
    Device device;
    bench::NoiseImage(picture, uint32_t(c.from.width), uint32_t(c.from.height), uint16_t(c.depth), 1);
    bool ok = false;
    if (c.target == 0) {
        ok = AllocImage(canvas, uint16_t(c.to.width), uint16_t(c.to.height), uint16_t(c.depth), 1, 0) == kOk &&
             CreateImageDevice(device, canvas);
    } else {
        ok = CreateScreenDevice(device, 640, 480, uint32_t(c.depth), c.target == 2 ? kScreenBanked : 0);
    }
    if (!ok) state.SkipWithError("no device");
    for (auto _ : state)
        if (ok) device.StretchImage(picture, 0, 0, c.to.width, c.to.height, c.mode, device);
    state.SetItemsProcessed(int64_t(state.iterations()) * c.to.width * c.to.height);
    if (ok && c.target == 0 && c.mode == 0) {
        const uint32_t bytes = canvas.bytesPerLine * canvas.height;
        const Pixels result{HostPointer(ImagePixels(canvas), bytes), int(canvas.bytesPerLine), c.depth};
        if (!NearestHolds(result, c.depth, c.from, c.to, true)) state.SkipWithError("wrong pixels");
    }
    DestroyDevice(device);
    FreeImage(canvas);
    FreeImage(picture);
}

std::vector<uint8_t> OrbexSmooth(int depth, Size from, Size to) {
    Image picture{}, canvas{};
    Device device;
    bench::NoiseImage(picture, uint32_t(from.width), uint32_t(from.height), uint16_t(depth), 1);
    AllocImage(canvas, uint16_t(to.width), uint16_t(to.height), uint16_t(depth), 1, 0);
    std::vector<uint8_t> out;
    if (CreateImageDevice(device, canvas)) {
        device.StretchImage(picture, 0, 0, to.width, to.height, StretchSmooth, device);
        const uint32_t bytes = canvas.bytesPerLine * canvas.height;
        const uint8_t* p = HostPointer(ImagePixels(canvas), bytes);
        out.assign(p, p + bytes);
        DestroyDevice(device);
    }
    FreeImage(canvas);
    FreeImage(picture);
    return out;
}

// --- SDL2 ------------------------------------------------------------------------------

#if defined(ORBEX_HAVE_SDL2)
void SdlStretch(benchmark::State& state, int depth, Size from, Size to) {
    const uint32_t format = depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, from.width, from.height, depth, format);
    SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormat(0, to.width, to.height, depth, format);
    const std::vector<uint8_t> pixels = Noise(size_t(source->pitch) * from.height, 1);
    std::memcpy(source->pixels, pixels.data(), pixels.size());
    for (auto _ : state) SDL_SoftStretch(source, nullptr, destination, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()) * to.width * to.height);
    const Pixels result{static_cast<const uint8_t*>(destination->pixels), destination->pitch, depth};
    if (!NearestHolds(result, depth, from, to, false)) state.SkipWithError("wrong pixels");
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
}
#endif

// --- pixman ----------------------------------------------------------------------------

#if defined(ORBEX_HAVE_PIXMAN_1)
enum class PixmanFilter { Nearest, Bilinear, Box };

void PixmanStretch(benchmark::State& state, int depth, Size from, Size to, PixmanFilter filter) {
    const pixman_format_code_t format = depth == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
    const int bytes = depth / 8;
    const int sourceStride = (from.width * bytes + 3) & ~3, destinationStride = (to.width * bytes + 3) & ~3;
    std::vector<uint8_t> sourceBits = Noise(size_t(sourceStride) * from.height, 1);
    std::vector<uint8_t> destinationBits(size_t(destinationStride) * to.height);
    pixman_image_t* source = pixman_image_create_bits(
        format, from.width, from.height, reinterpret_cast<uint32_t*>(sourceBits.data()), sourceStride);
    pixman_image_t* destination = pixman_image_create_bits(
        format, to.width, to.height, reinterpret_cast<uint32_t*>(destinationBits.data()), destinationStride);
    // The transform maps destination to source coordinates.
    pixman_transform_t transform;
    const pixman_fixed_t sx = pixman_fixed_t(int64_t(from.width) * 65536 / to.width);
    const pixman_fixed_t sy = pixman_fixed_t(int64_t(from.height) * 65536 / to.height);
    pixman_transform_init_scale(&transform, sx, sy);
    pixman_image_set_transform(source, &transform);
    if (filter == PixmanFilter::Box) {
        int count = 0;
        pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
            &count, sx, sy, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
        pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count);
        free(parameters);
    } else {
        pixman_image_set_filter(source, filter == PixmanFilter::Nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                                nullptr, 0);
    }
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, to.width,
                                 to.height);
    state.SetItemsProcessed(int64_t(state.iterations()) * to.width * to.height);
    const Pixels result{destinationBits.data(), destinationStride, depth};
    const bool sameWork = (filter == PixmanFilter::Bilinear) == (to.width < from.width);
    const bool holds = filter == PixmanFilter::Nearest ? NearestHolds(result, depth, from, to, false)
                       : sameWork                      ? SameAsOrbex(result, depth, from, to)
                                                       : InRangeOfNeighbours(result, depth, from, to);
    if (!holds) state.SkipWithError("wrong pixels");
    pixman_image_unref(source);
    pixman_image_unref(destination);
}
#endif

// Nearest scaling at every size: images of 16 x 16 to 1920 x 1080 pixels
// at 0.5x, 0.75x and 2x (the enlargement up to 640 x 480), where the fixed
// cost of a call and of each row shows at the small sizes.
constexpr Size kSourceSizes[] = {{16, 16}, {64, 64}, {256, 256}, {640, 480}, {1920, 1080}};
struct NearestScale {
    const char* name;
    int numerator, denominator;
};
constexpr NearestScale kNearestScales[] = {{"0.5x", 1, 2}, {"0.75x", 3, 4}, {"2x", 2, 1}};
std::string SizedName(const NearestScale& scale, int depth, Size from) {
    return std::string("nearest ") + scale.name + " " + std::to_string(depth) + " " +
           std::to_string(from.width) + "x" + std::to_string(from.height);
}
bool Sized(const NearestScale& scale, Size from) { return scale.numerator < scale.denominator || from.width <= 640; }

void RegisterSizedNearest(int depth) {
    using benchmark::RegisterBenchmark;
    for (const NearestScale& scale : kNearestScales)
        for (const Size from : kSourceSizes) {
            if (!Sized(scale, from)) continue;
            const Size to{from.width * scale.numerator / scale.denominator,
                          from.height * scale.numerator / scale.denominator};
            const std::string name = SizedName(scale, depth, from);
            RegisterBenchmark((name + "/Orbex").c_str(), OrbexStretch, OrbexCase{depth, from, to, 0, 0});
#if defined(ORBEX_HAVE_SDL2)
            RegisterBenchmark((name + "/SDL2").c_str(), SdlStretch, depth, from, to);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
            RegisterBenchmark((name + "/pixman").c_str(), PixmanStretch, depth, from, to, PixmanFilter::Nearest);
#endif
        }
}

// Each name: method, scale and depth, then the implementation.
void Register() {
    StartOrbex();
    using benchmark::RegisterBenchmark;
    for (int depth : {16, 32}) {
        const std::string d = std::to_string(depth);
        const struct {
            std::string name;
            Size from, to;
        } nearest[] = {{"nearest 2x " + d, kSmall, kLarge}, {"nearest 0.5x " + d, kSmall, kTiny}};
        for (const auto& n : nearest) {
            RegisterBenchmark((n.name + "/Orbex").c_str(), OrbexStretch, OrbexCase{depth, n.from, n.to, 0, 0});
#if defined(ORBEX_HAVE_SDL2)
            RegisterBenchmark((n.name + "/SDL2").c_str(), SdlStretch, depth, n.from, n.to);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
            RegisterBenchmark((n.name + "/pixman").c_str(), PixmanStretch, depth, n.from, n.to,
                              PixmanFilter::Nearest);
#endif
        }
        const struct {
            std::string name;
            Size from, to;
        } smooth[] = {{"smooth 0.5x " + d, kLarge, kSmall}, {"smooth 2x " + d, kSmall, kLarge}};
        for (const auto& s : smooth) {
            RegisterBenchmark((s.name + "/Orbex").c_str(), OrbexStretch,
                              OrbexCase{depth, s.from, s.to, StretchSmooth, 0});
#if defined(ORBEX_HAVE_PIXMAN_1)
            RegisterBenchmark((s.name + "/pixman bilinear").c_str(), PixmanStretch, depth, s.from, s.to,
                              PixmanFilter::Bilinear);
            RegisterBenchmark((s.name + "/pixman box").c_str(), PixmanStretch, depth, s.from, s.to,
                              PixmanFilter::Box);
#endif
        }
        for (uint32_t mode : {0u, StretchSmooth}) {
            const std::string name = (mode ? "screen smooth 2x " : "screen nearest 2x ") + d;
            RegisterBenchmark((name + "/linear").c_str(), OrbexStretch, OrbexCase{depth, kSmall, kLarge, mode, 1});
            RegisterBenchmark((name + "/banked").c_str(), OrbexStretch, OrbexCase{depth, kSmall, kLarge, mode, 2});
        }
    }
    for (int depth : {16, 32}) RegisterSizedNearest(depth);
}

// The ratios: Orbex's rate over the peer's.  Nearest aims at the faster
// peer; smooth rows compare with pixman's filters of the nearest kind
// (their work per pixel differs, so no goal); the banked form should keep
// close to the linear one.
std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const char* depth : {"16", "32"}) {
        const std::string d = depth;
        for (const std::string scale : {"nearest 2x ", "nearest 0.5x "}) {
            ratios.push_back({scale + d + "/Orbex", scale + d + "/SDL2", 1.0});
            ratios.push_back({scale + d + "/Orbex", scale + d + "/pixman", 1.0});
        }
        for (const std::string scale : {"smooth 0.5x ", "smooth 2x "}) {
            ratios.push_back({scale + d + "/Orbex", scale + d + "/pixman bilinear", 0.0});
            ratios.push_back({scale + d + "/Orbex", scale + d + "/pixman box", 0.0});
        }
        for (const std::string kind : {"screen nearest 2x ", "screen smooth 2x "})
            ratios.push_back({kind + d + "/banked", kind + d + "/linear", 0.9});
    }
    for (int depth : {16, 32})
        for (const NearestScale& scale : kNearestScales)
            for (const Size from : kSourceSizes) {
                if (!Sized(scale, from)) continue;
                const std::string name = SizedName(scale, depth, from);
                ratios.push_back({name + "/Orbex", name + "/SDL2", 1.0});
                ratios.push_back({name + "/Orbex", name + "/pixman", 1.0});
            }
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, orbex::Ratios());
}
