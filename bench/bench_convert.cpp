// Row converters over a 640 x 480 frame, row by row as the transfers call
// them, against the same conversions of the peers on the same data.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/cpu_features.h"
#include "memory/memory.h"
#include "pixel/row_converter.h"

#if defined(ORBEX_HAVE_SDL2)
#include <SDL.h>
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif

namespace orbex {
namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

struct Frame {
    Selector selector = 0;
    uint8_t* host = nullptr;
};
Frame frame32, frame24, frame16, frame8, palette, destination;

Frame NewFrame(uint32_t bytes, std::mt19937& random) {
    Frame f;
    AllocBlock(f.selector, bytes);
    f.host = machine::Resolve(f.selector, 0, bytes);
    for (uint32_t i = 0; i < bytes; ++i) f.host[i] = uint8_t(random());
    return f;
}

// --- Orbex -----------------------------------------------------------------

// An image of width x height pixels, rows without gaps: the frame, or the
// small sizes where the fixed cost of a row shows.
struct Size {
    uint32_t width = kWidth, height = kHeight;
};

struct OrbexCase {
    int from, to;
    uint32_t flags;
    uint32_t features;  // which narrowing forms the pixel unit binds
    Size size = {};
};

const Frame& SourceOf(int depth) {
    switch (depth) {
        case 32: return frame32;
        case 24: return frame24;
        case 16: return frame16;
        default: return frame8;
    }
}

void OrbexRows(benchmark::State& state, OrbexCase c) {
    BindRowConverters(c.features);
    const RowConverter convert = SelectRowConverter(c.from, c.to, c.flags);
    ConversionPalette = {0, palette.selector};
    const uint32_t sourcePitch = c.size.width * (c.from == 8 ? 1 : c.from / 8);
    const uint32_t destinationPitch = c.size.width * (c.to / 8);
    // Palette sources count pixels, the others source bytes.
    const uint32_t count = c.from == 8 ? c.size.width : sourcePitch;
    const Selector from = SourceOf(c.from).selector;
    for (auto _ : state) {
        for (uint32_t y = 0; y < c.size.height; ++y) {
            ditherX = 0;
            ditherY = int32_t(y);
            convert({y * sourcePitch, from}, {y * destinationPitch, destination.selector}, count);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * c.size.width * c.size.height);
}

// --- SDL2 ------------------------------------------------------------------

#if defined(ORBEX_HAVE_SDL2)
uint32_t SdlFormat(int depth) {
    switch (depth) {
        case 32: return SDL_PIXELFORMAT_XRGB8888;
        case 24: return SDL_PIXELFORMAT_BGR24;  // bytes blue, green, red
        default: return SDL_PIXELFORMAT_RGB565;
    }
}

void SdlConvert(benchmark::State& state, int from, int to, Size size) {
    const uint8_t* source = SourceOf(from).host;
    const int w = int(size.width), h = int(size.height);
    for (auto _ : state) {
        if (SDL_ConvertPixels(w, h, SdlFormat(from), source, w * from / 8, SdlFormat(to), destination.host,
                              w * to / 8) != 0)
            state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

// SDL converts palette images only by blitting surfaces.
void SdlBlitPalette(benchmark::State& state) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(frame8.host, int(kWidth), int(kHeight), 8,
                                                             int(kWidth), SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormatFrom(
        destination.host, int(kWidth), int(kHeight), 32, int(kWidth * 4), SDL_PIXELFORMAT_XRGB8888);
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        const uint8_t* slot = palette.host + 4 * i;
        colours[i] = {slot[2], slot[1], slot[0], 255};
    }
    SDL_SetPaletteColors(source->format->palette, colours, 0, 256);
    for (auto _ : state) {
        if (SDL_BlitSurface(source, nullptr, target, nullptr) != 0) state.SkipWithError(SDL_GetError());
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(target);
    SDL_FreeSurface(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}
#endif

// --- pixman ------------------------------------------------------------------

#if defined(ORBEX_HAVE_PIXMAN_1)
pixman_format_code_t PixmanFormat(int depth) {
    switch (depth) {
        case 32: return PIXMAN_x8r8g8b8;
        case 24: return PIXMAN_r8g8b8;
        case 16: return PIXMAN_r5g6b5;
        default: return PIXMAN_c8;
    }
}

void PixmanComposite(benchmark::State& state, int from, int to, bool dither, Size size = {}) {
    const int w = int(size.width), h = int(size.height);
    const uint32_t sourcePitch = size.width * (from == 8 ? 1 : from / 8);
    pixman_image_t* source = pixman_image_create_bits(
        PixmanFormat(from), w, h, reinterpret_cast<uint32_t*>(SourceOf(from).host), int(sourcePitch));
    pixman_image_t* target = pixman_image_create_bits(PixmanFormat(to), w, h,
                                                      reinterpret_cast<uint32_t*>(destination.host), w * to / 8);
    static pixman_indexed_t indexed;
    if (from == 8) {
        indexed.color = 1;
        for (int i = 0; i < 256; ++i) std::memcpy(&indexed.rgba[i], palette.host + 4 * i, 4);
        pixman_image_set_indexed(source, &indexed);
    }
    // pixman's SSE2 path from x8r8g8b8 to r5g6b5 ignores this setting (its
    // output equals the undithered one); from r8g8b8 it does dither.
    if (dither) pixman_image_set_dither(target, PIXMAN_DITHER_ORDERED_BAYER_8);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(target);
    pixman_image_unref(source);
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}
#endif

constexpr Size kSmallSizes[] = {{16, 16}, {64, 64}, {256, 256}};
std::string SizeName(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

void Register() {
    std::mt19937 random(2024);
    frame32 = NewFrame(kPixels * 4, random);
    frame24 = NewFrame(kPixels * 3, random);
    frame16 = NewFrame(kPixels * 2, random);
    frame8 = NewFrame(kPixels, random);
    palette = NewFrame(1024, random);
    destination = NewFrame(kPixels * 4, random);

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("Orbex/32to16/plain", OrbexRows, OrbexCase{32, 16, 0, 0});
    RegisterBenchmark("Orbex/32to16/mmx", OrbexRows, OrbexCase{32, 16, 0, kCpuMmx});
    RegisterBenchmark("Orbex/32to16/dither", OrbexRows, OrbexCase{32, 16, ConvertDither, 0});
    RegisterBenchmark("Orbex/24to16/plain", OrbexRows, OrbexCase{24, 16, 0, 0});
    RegisterBenchmark("Orbex/24to16/dither", OrbexRows, OrbexCase{24, 16, ConvertDither, 0});
    RegisterBenchmark("Orbex/16to32/plain", OrbexRows, OrbexCase{16, 32, 0, 0});
    RegisterBenchmark("Orbex/8to32/plain", OrbexRows, OrbexCase{8, 32, 0, 0});
#if defined(ORBEX_HAVE_SDL2)
    RegisterBenchmark("SDL2/32to16", SdlConvert, 32, 16, Size{});
    RegisterBenchmark("SDL2/24to16", SdlConvert, 24, 16, Size{});
    RegisterBenchmark("SDL2/16to32", SdlConvert, 16, 32, Size{});
    RegisterBenchmark("SDL2/8to32", SdlBlitPalette);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    RegisterBenchmark("pixman/32to16", PixmanComposite, 32, 16, false, Size{});
    RegisterBenchmark("pixman/32to16/dither", PixmanComposite, 32, 16, true, Size{});
    RegisterBenchmark("pixman/24to16", PixmanComposite, 24, 16, false, Size{});
    RegisterBenchmark("pixman/24to16/dither", PixmanComposite, 24, 16, true, Size{});
    RegisterBenchmark("pixman/16to32", PixmanComposite, 16, 32, false, Size{});
    RegisterBenchmark("pixman/8to32", PixmanComposite, 8, 32, false, Size{});
#endif
    for (const Size size : kSmallSizes) {
        const std::string n = "/" + SizeName(size);
        RegisterBenchmark(("Orbex/32to16/plain" + n).c_str(), OrbexRows, OrbexCase{32, 16, 0, 0, size});
        RegisterBenchmark(("Orbex/32to16/mmx" + n).c_str(), OrbexRows, OrbexCase{32, 16, 0, kCpuMmx, size});
#if defined(ORBEX_HAVE_SDL2)
        RegisterBenchmark(("SDL2/32to16" + n).c_str(), SdlConvert, 32, 16, size);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
        RegisterBenchmark(("pixman/32to16" + n).c_str(), PixmanComposite, 32, 16, false, size);
#endif
    }
}

}  // namespace
}  // namespace orbex

std::vector<orbex::bench::Ratio> Ratios() {
    std::vector<orbex::bench::Ratio> ratios = {
        {"Orbex/32to16/plain", "SDL2/32to16", 1.0},
        {"Orbex/32to16/plain", "pixman/32to16", 1.0},
        {"Orbex/32to16/mmx", "SDL2/32to16", 1.0},
        {"Orbex/32to16/mmx", "pixman/32to16", 1.0},
        {"Orbex/32to16/dither", "SDL2/32to16", 1.0},
        // pixman's dithered 32 -> 16 path does not dither: the fair pair is
        // the undithered one above.
        {"Orbex/32to16/dither", "pixman/32to16/dither", 0.0,
         "(pixman does not dither here; the fair pair is 32to16/plain)"},
        {"Orbex/24to16/plain", "SDL2/24to16", 1.0},
        {"Orbex/24to16/plain", "pixman/24to16", 1.0},
        {"Orbex/24to16/dither", "SDL2/24to16", 1.0},
        {"Orbex/24to16/dither", "pixman/24to16/dither", 1.0},
        {"Orbex/16to32/plain", "SDL2/16to32", 1.0},
        {"Orbex/16to32/plain", "pixman/16to32", 1.0},
        {"Orbex/8to32/plain", "SDL2/8to32", 1.0},
        {"Orbex/8to32/plain", "pixman/8to32", 1.0},
    };
    for (const orbex::Size size : orbex::kSmallSizes) {
        const std::string n = "/" + orbex::SizeName(size);
        for (const char* form : {"plain", "mmx"})
            for (const char* peer : {"SDL2", "pixman"})
                ratios.push_back({std::string("Orbex/32to16/") + form + n, std::string(peer) + "/32to16" + n, 1.0});
    }
    return ratios;
}

int main(int argc, char** argv) {
    // Against SDL2 the goal is to be at least as fast; the fastest peer
    // (pixman where it has the conversion) is the aim.
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, Ratios());
}
