// The cross-fade and the row colour effects against pixman and a plain C
// loop of the same arithmetic, on the same data, in one run.
//
// - crossfade: CrossFadeImages of two images into a third, 24 and 32 bits,
//   in the plain form (mixing table and table rows) and the MMX form (one
//   CrossFadeBytesMmx over the block).  pixman's nearest operation is an
//   opaque source composited OVER the destination through a constant mask
//   of the weight (in place, so it reads two images and writes one as
//   Orbex does).  The C loop is the MMX form's arithmetic per byte.
// - scale, addcolor, blur: ScaleRow32, AddColorRow32 and BlurRow32 row by
//   row over images of 16 x 16 to 1920 x 1080, both forms; pixman has the first two (SRC
//   through a constant mask, ADD of a solid colour), none has the blur.
// - crossfade growth: the 32-bit cross-fade from 16 x 16 to 1920 x 1080.
//
// Items are pixels.  The peers do the same amount of work with their own
// rounding; the rows compare cost, not results.
#include <cstring>
#include <string>
#include <vector>

#include "bench_noise.h"
#include "bench_ratios.h"
#include "core/cpu_features.h"
#include "core/startup.h"
#include "device/image.h"
#include "transfer/cross_fade_images.h"
#include "transfer/effects.h"

#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif

namespace orbex {
namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr uint16_t kWeight = 100;
constexpr uint8_t kFactor = 200;
constexpr uint32_t kColour = 0x00302010;

struct Size {
    uint32_t width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
const Size kSizes[] = {{16, 16}, {64, 64}, {256, 256}, {320, 240}, {640, 480}, {1920, 1080}};

using bench::Noise;

// An image of random pixels.
void NoiseImage(Image& image, Size size, uint16_t depth, uint32_t seed) {
    bench::NoiseImage(image, size.width, size.height, depth, seed);
}

void CountPixels(benchmark::State& state, Size size) {
    state.SetItemsProcessed(int64_t(state.iterations()) * size.width * size.height);
}

// --- Orbex -------------------------------------------------------------------------

void OrbexCrossFade(benchmark::State& state, Size size, uint16_t depth, uint32_t features) {
    BindEffectRoutines(features);
    Image a{}, b{}, out{};
    NoiseImage(a, size, depth, 1);
    NoiseImage(b, size, depth, 2);
    CrossFadeImages(a, b, out, kWeight);  // allocates the destination once
    for (auto _ : state) CrossFadeImages(a, b, out, kWeight);
    CountPixels(state, {size.width, size.height});
    FreeImage(out), FreeImage(b), FreeImage(a);
    BindEffectRoutines(CpuFeatures);
}

enum class Effect { Scale, AddColor, Blur };

// One call per row, as an application walks an image; the blur stops one
// row short, since it reads the row below.
void OrbexEffect(benchmark::State& state, Effect effect, uint32_t features, Size size) {
    BindEffectRoutines(features);
    Image image{}, out{};
    NoiseImage(image, size, 32, 3);
    NoiseImage(out, size, 32, 4);
    const uint32_t pitch = image.bytesPerLine, rowBytes = size.width * 4;
    for (auto _ : state) {
        HugeAddress row = ImagePixels(image), to = ImagePixels(out);
        for (uint32_t y = 0; y < size.height; ++y, row.offset += pitch, to.offset += pitch) {
            switch (effect) {
                case Effect::Scale: EffectRoutines.ScaleRow32(row, to, rowBytes, kFactor); break;
                case Effect::AddColor: EffectRoutines.AddColorRow32(row, rowBytes, kColour); break;
                case Effect::Blur:
                    if (y + 1 < size.height) EffectRoutines.BlurRow32(row, pitch);
                    break;
            }
        }
    }
    CountPixels(state, size);
    FreeImage(out), FreeImage(image);
    BindEffectRoutines(CpuFeatures);
}

// --- plain C loops ---------------------------------------------------------------------

void LoopCrossFade(benchmark::State& state, Size size, int bytesPerPixel) {
    const size_t bytes = size_t(size.width) * size.height * bytesPerPixel;
    const std::vector<uint8_t> a = Noise(bytes, 1), b = Noise(bytes, 2);
    std::vector<uint8_t> out(bytes);
    const uint32_t f = 255 - kWeight, g = 256 - f;
    for (auto _ : state) {
        for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t((a[i] * f + b[i] * g) >> 8);
        benchmark::ClobberMemory();
    }
    CountPixels(state, size);
}

void LoopEffect(benchmark::State& state, Effect effect, Size size) {
    const uint32_t width = size.width, height = size.height;
    const size_t bytes = size_t(width) * height * 4;
    std::vector<uint8_t> image = Noise(bytes, 3), out(bytes);
    const uint8_t add[4] = {kColour & 0xFF, kColour >> 8 & 0xFF, kColour >> 16 & 0xFF, 0};
    for (auto _ : state) {
        switch (effect) {
            case Effect::Scale:
                for (size_t i = 0; i < bytes; i += 4) {
                    for (int c = 0; c < 3; ++c) out[i + c] = uint8_t(image[i + c] * kFactor >> 8);
                    out[i + 3] = 0;
                }
                break;
            case Effect::AddColor:
                for (size_t i = 0; i < bytes; i += 4)
                    for (int c = 0; c < 3; ++c) image[i + c] = uint8_t(std::min(image[i + c] + add[c], 255));
                break;
            case Effect::Blur:
                // The same running rule, channel by channel, row by row.
                for (uint32_t y = 0; y + 1 < height; ++y) {
                    uint8_t* p = &image[size_t(y) * width * 4];
                    const uint8_t* below = p + width * 4;
                    for (int c = 0; c < 3; ++c) {
                        int left = p[c];
                        for (uint32_t x = 0; x < width; ++x) {
                            const int self = p[4 * x + c];
                            const int right = x + 1 < width ? p[4 * (x + 1) + c] : self;
                            left = p[4 * x + c] = uint8_t((left + self + right + below[4 * x + c]) >> 2);
                        }
                    }
                }
                break;
        }
        benchmark::ClobberMemory();
    }
    CountPixels(state, size);
}

// --- pixman ------------------------------------------------------------------------------

#if defined(ORBEX_HAVE_PIXMAN_1)
struct PixmanImage {
    std::vector<uint8_t> bits;
    pixman_image_t* image = nullptr;
    PixmanImage(Size size, int bytesPerPixel, uint32_t seed) {
        const int stride = (int(size.width) * bytesPerPixel + 3) & ~3;
        bits = Noise(size_t(stride) * size.height, seed);
        image = pixman_image_create_bits(bytesPerPixel == 3 ? PIXMAN_r8g8b8 : PIXMAN_x8r8g8b8,
                                         int(size.width), int(size.height),
                                         reinterpret_cast<uint32_t*>(bits.data()), stride);
    }
    ~PixmanImage() { pixman_image_unref(image); }
};

pixman_image_t* SolidMask(uint8_t alpha) {
    const pixman_color_t colour = {0, 0, 0, uint16_t(alpha * 257)};
    return pixman_image_create_solid_fill(&colour);
}

void PixmanCrossFade(benchmark::State& state, Size size, int bytesPerPixel) {
    PixmanImage a(size, bytesPerPixel, 1), b(size, bytesPerPixel, 2);
    pixman_image_t* mask = SolidMask(uint8_t(255 - kWeight));
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, a.image, mask, b.image, 0, 0, 0, 0, 0, 0,
                                 int(size.width), int(size.height));
    pixman_image_unref(mask);
    CountPixels(state, size);
}

void PixmanEffect(benchmark::State& state, Effect effect, Size size) {
    PixmanImage image(size, 4, 3), out(size, 4, 4);
    pixman_image_t* mask = SolidMask(kFactor);
    const pixman_color_t add = {uint16_t((kColour >> 16 & 0xFF) * 257),
                                uint16_t((kColour >> 8 & 0xFF) * 257), uint16_t((kColour & 0xFF) * 257), 0};
    pixman_image_t* colour = pixman_image_create_solid_fill(&add);
    for (auto _ : state) {
        if (effect == Effect::Scale)
            pixman_image_composite32(PIXMAN_OP_SRC, image.image, mask, out.image, 0, 0, 0, 0, 0, 0,
                                     int(size.width), int(size.height));
        else
            pixman_image_composite32(PIXMAN_OP_ADD, colour, nullptr, image.image, 0, 0, 0, 0, 0, 0,
                                     int(size.width), int(size.height));
    }
    pixman_image_unref(colour);
    pixman_image_unref(mask);
    CountPixels(state, size);
}
#endif

// --- registration ---------------------------------------------------------------------------

template <class... Args>
void Add(const std::string& name, Args&&... args) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)->Unit(benchmark::kMicrosecond);
}

const char* EffectName(Effect e) {
    return e == Effect::Scale ? "scale32" : e == Effect::AddColor ? "addcolor32" : "blur32";
}

void SetUp() {
    StartOrbex();
    for (const uint16_t depth : {24, 32}) {
        const std::string row = "crossfade" + std::to_string(depth) + "/640x480/";
        const Size size{kWidth, kHeight};
        Add(row + "mmx", OrbexCrossFade, size, depth, kCpuMmx);
        Add(row + "plain", OrbexCrossFade, size, depth, 0u);
        Add(row + "loop", LoopCrossFade, size, depth / 8);
#if defined(ORBEX_HAVE_PIXMAN_1)
        Add(row + "pixman", PixmanCrossFade, size, depth / 8);
#endif
    }
    for (const Size& size : kSizes)
        for (const Effect effect : {Effect::Scale, Effect::AddColor, Effect::Blur}) {
            const std::string row = std::string(EffectName(effect)) + "/" + size.Name() + "/";
            Add(row + "mmx", OrbexEffect, effect, kCpuMmx, size);
            Add(row + "plain", OrbexEffect, effect, 0u, size);
            Add(row + "loop", LoopEffect, effect, size);
#if defined(ORBEX_HAVE_PIXMAN_1)
            if (effect != Effect::Blur) Add(row + "pixman", PixmanEffect, effect, size);
#endif
        }
    for (const Size& size : kSizes) {
        if (size.width == kWidth) continue;  // registered above
        const std::string row = "crossfade32/" + size.Name() + "/";
        Add(row + "mmx", OrbexCrossFade, size, uint16_t(32), kCpuMmx);
        Add(row + "plain", OrbexCrossFade, size, uint16_t(32), 0u);
        Add(row + "loop", LoopCrossFade, size, 4);
#if defined(ORBEX_HAVE_PIXMAN_1)
        Add(row + "pixman", PixmanCrossFade, size, 4);
#endif
    }
}

// The 32-bit MMX cross-fade aims at pixman's speed; the other pairs are
// reported without a goal.  Where the peer runs its general path (pixman
// has no fast path for 24-bit pixels, nor for SRC through a constant mask)
// or the loop is one the compiler leaves scalar, the note says so.
std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    auto pair = [&](const std::string& row, const char* form, const char* peer, double goal,
                    const char* note = "") {
        ratios.push_back({row + form, row + peer, goal, note});
    };
    constexpr const char* kGeneral = "(pixman's general path)";
    for (const char* depth : {"24", "32"}) {
        const std::string row = std::string("crossfade") + depth + "/640x480/";
        if (depth[0] == '2') pair(row, "mmx", "pixman", 0, kGeneral);
        else pair(row, "mmx", "pixman", 1.0);
        pair(row, "mmx", "loop", 0);
        pair(row, "plain", "pixman", 0, depth[0] == '2' ? kGeneral : "");
        pair(row, "plain", "loop", 0);
    }
    for (const Size& size : kSizes)
    for (const Effect effect : {Effect::Scale, Effect::AddColor, Effect::Blur}) {
        const std::string row = std::string(EffectName(effect)) + "/" + size.Name() + "/";
        const char* loop = effect != Effect::Blur ? "(the compiler leaves this loop scalar)" : "";
        pair(row, "mmx", "loop", 0, loop);
        pair(row, "plain", "loop", 0, loop);
        if (effect == Effect::Scale) pair(row, "mmx", "pixman", 0, kGeneral), pair(row, "plain", "pixman", 0, kGeneral);
        if (effect == Effect::AddColor) pair(row, "mmx", "pixman", 0), pair(row, "plain", "pixman", 0);
    }
    for (const Size& size : kSizes) {
        const std::string row = "crossfade32/" + size.Name() + "/";
        pair(row, "mmx", "pixman", 1.0);
        pair(row, "plain", "loop", 0);
    }
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, orbex::Ratios());
}
