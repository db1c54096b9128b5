// Row converters over images of 16 x 16 to 1920 x 1080 pixels, through
// their block forms as the transfers call them, against the same
// conversions of the peers on the same data.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/cpu_features.h"
#include "memory/memory.h"
#include "pixel/block_converter.h"
#include "pixel/row_converter.h"

#if defined(ORBEX_HAVE_SDL2)
#include <SDL.h>
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif

namespace orbex {
namespace {

// Room for the largest image measured.
constexpr uint32_t kPixels = 1920 * 1080;

// The same memory in two views: the row converters take a selector and offset, the peers take the
// host pointer.
struct Frame {
    Selector selector = 0;
    uint8_t* host = nullptr;
};
Frame frame32, frame24, frame16, frame8, palette, destination;

// The generator is passed by reference and runs on from frame to frame, so the order and sizes of
// the calls decide what each frame holds.
Frame NewFrame(uint32_t bytes, std::mt19937& random) {
    Frame f;
    AllocBlock(f.selector, bytes);
    f.host = machine::Resolve(f.selector, 0, bytes);
    for (uint32_t i = 0; i < bytes; ++i) f.host[i] = uint8_t(random());
    return f;
}

// --- Orbex -----------------------------------------------------------------

// An image of width x height pixels, rows without gaps; the small sizes
// show the fixed cost of a call and of a row.
struct Size {
    uint32_t width = 640, height = 480;
};

struct OrbexCase {
    int from, to;
    uint32_t flags;
    uint32_t features;  // which narrowing forms the pixel unit binds
    Size size = {};
};

// Any depth other than 32, 24 or 16 yields the palette-index frame.
const Frame& SourceOf(int depth) {
    switch (depth) {
        case 32: return frame32;
        case 24: return frame24;
        case 16: return frame16;
        default: return frame8;
    }
}

// The image in one call of the block form, as the transfers convert it.
void OrbexRows(benchmark::State& state, OrbexCase c) {
    BindRowConverters(c.features);
    const BlockConverter convert = ChooseConverterForms(c.from, c.to, c.flags).block;
    ConversionPalette = {0, palette.selector};
    const uint32_t sourcePitch = c.size.width * (c.from == 8 ? 1 : c.from / 8);
    const uint32_t destinationPitch = c.size.width * (c.to / 8);
    // Palette sources count pixels, the others source bytes.
    const uint32_t count = c.from == 8 ? c.size.width : sourcePitch;
    const Selector from = SourceOf(c.from).selector;
    for (auto _ : state) {
        ditherX = 0;
        ditherY = 0;
        convert({0, from}, {0, destination.selector}, count, sourcePitch, destinationPitch, c.size.height);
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
void SdlBlitPalette(benchmark::State& state, Size size) {
    const int w = int(size.width), h = int(size.height);
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(frame8.host, w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* target =
        SDL_CreateRGBSurfaceWithFormatFrom(destination.host, w, h, 32, w * 4, SDL_PIXELFORMAT_XRGB8888);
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
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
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

constexpr Size kSizes[] = {{16, 16}, {64, 64}, {256, 256}, {640, 480}, {1920, 1080}};
std::string SizeName(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// Orbex's rows: name, source and destination depth, flags, bound forms.
struct OrbexRow {
    const char* name;
    OrbexCase c;
};
constexpr OrbexRow kOrbexRows[] = {
    {"32to16/plain", {32, 16, 0, 0}},           {"32to16/mmx", {32, 16, 0, kCpuMmx}},
    {"32to16/dither", {32, 16, ConvertDither, 0}}, {"24to16/plain", {24, 16, 0, 0}},
    {"24to16/dither", {24, 16, ConvertDither, 0}}, {"16to32/plain", {16, 32, 0, 0}},
    {"8to32/plain", {8, 32, 0, 0}},
};

// The peers' conversions: name, depths, dithering.
struct PeerRow {
    const char* name;
    int from, to;
    bool dither;
};
constexpr PeerRow kSdlRows[] = {{"32to16", 32, 16, false}, {"24to16", 24, 16, false},
                                {"16to32", 16, 32, false}, {"8to32", 8, 32, false}};
constexpr PeerRow kPixmanRows[] = {{"32to16", 32, 16, false}, {"32to16/dither", 32, 16, true},
                                   {"24to16", 24, 16, false}, {"24to16/dither", 24, 16, true},
                                   {"16to32", 16, 32, false}, {"8to32", 8, 32, false}};

void Register() {
    std::mt19937 random(2024);
    frame32 = NewFrame(kPixels * 4, random);
    frame24 = NewFrame(kPixels * 3, random);
    frame16 = NewFrame(kPixels * 2, random);
    frame8 = NewFrame(kPixels, random);
    palette = NewFrame(1024, random);
    destination = NewFrame(kPixels * 4, random);

    using benchmark::RegisterBenchmark;
    for (const Size size : kSizes) {
        const std::string n = "/" + SizeName(size);
        for (const OrbexRow& row : kOrbexRows) {
            OrbexCase c = row.c;
            c.size = size;
            RegisterBenchmark(("Orbex/" + std::string(row.name) + n).c_str(), OrbexRows, c);
        }
#if defined(ORBEX_HAVE_SDL2)
        for (const PeerRow& row : kSdlRows) {
            const std::string name = "SDL2/" + std::string(row.name) + n;
            if (row.from == 8) RegisterBenchmark(name.c_str(), SdlBlitPalette, size);
            else RegisterBenchmark(name.c_str(), SdlConvert, row.from, row.to, size);
        }
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
        for (const PeerRow& row : kPixmanRows)
            RegisterBenchmark(("pixman/" + std::string(row.name) + n).c_str(), PixmanComposite, row.from,
                              row.to, row.dither, size);
#endif
    }
}

}  // namespace
}  // namespace orbex

std::vector<orbex::bench::Ratio> Ratios() {
    // Orbex's row, the peer's, and whether the pair has a goal.
    const struct {
        const char* orbex;
        const char* peer;
        bool goal;
        const char* note;
    } pairs[] = {
        {"32to16/plain", "SDL2/32to16", true, ""},
        {"32to16/plain", "pixman/32to16", true, ""},
        {"32to16/mmx", "SDL2/32to16", true, ""},
        {"32to16/mmx", "pixman/32to16", true, ""},
        {"32to16/dither", "SDL2/32to16", true, ""},
        // pixman's dithered 32 -> 16 path does not dither: the fair pair is
        // the undithered one above.
        {"32to16/dither", "pixman/32to16/dither", false,
         "(pixman does not dither here; the fair pair is 32to16/plain)"},
        {"24to16/plain", "SDL2/24to16", true, ""},
        {"24to16/plain", "pixman/24to16", true, ""},
        {"24to16/dither", "SDL2/24to16", true, ""},
        {"24to16/dither", "pixman/24to16/dither", true, ""},
        {"16to32/plain", "SDL2/16to32", true, ""},
        {"16to32/plain", "pixman/16to32", true, ""},
        {"8to32/plain", "SDL2/8to32", true, ""},
        {"8to32/plain", "pixman/8to32", true, ""},
    };
    std::vector<orbex::bench::Ratio> ratios;
    for (const orbex::Size size : orbex::kSizes) {
        const std::string n = "/" + orbex::SizeName(size);
        for (const auto& p : pairs)
            ratios.push_back({"Orbex/" + std::string(p.orbex) + n, std::string(p.peer) + n, p.goal ? 1.0 : 0.0,
                              p.note});
    }
    return ratios;
}

int main(int argc, char** argv) {
    // Against SDL2 the goal is to be at least as fast; the fastest peer
    // (pixman where it has the conversion) is the aim.
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, Ratios());
}
