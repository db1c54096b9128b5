// Scaled transfers against their peers, in one run: nearest-pixel 2x and
// 0.5x of a 320 x 240 image at 16 and 32 bits (SDL2's SDL_SoftStretch,
// pixman's nearest filter), the area-weighted 640 x 480 -> 320 x 240 and
// 320 x 240 -> 640 x 480 (pixman's bilinear and box filters, its nearest
// kin), and the banked form against the linear one on a 640 x 480 screen.
//
// Items are destination pixels.  Orbex draws through the device's
// StretchImage slot onto an image device (the peers draw into memory too)
// or a screen; the peers scale with their own rules (pixman samples pixel
// centres and filters in premultiplied colour), so the rows compare cost,
// not results.
#include <benchmark/benchmark.h>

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
    DestroyDevice(device);
    FreeImage(canvas);
    FreeImage(picture);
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
    pixman_image_unref(source);
    pixman_image_unref(destination);
}
#endif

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
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, orbex::Ratios());
}
