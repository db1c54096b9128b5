// Image transfers against their peers, in one run.
//
// Each row is one operation at one image size (16 x 16 to 1920 x 1080, the
// small ones showing the fixed cost of a call and of each row): Orbex
// through PutImage on a booted virtual PC (the forms the processor's features bind), memcpy where the operation is
// a plain copy, SDL2's software blit and pixman's composite where they have
// the operation.  After the runs a table gives each peer's time divided by
// Orbex's: above 1 Orbex is faster.
//
// The peers do the same amount of work with their own semantics (pixman
// blends premultiplied colour, SDL's add weighs the source by its alpha,
// neither dithers as Orbex does); the rows compare cost, not results.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/cpu_features.h"
#include "machine/machine.h"
#include "orbex.h"
#include "pixel/row_converter.h"

#if defined(ORBEX_HAVE_SDL2)
#include <SDL.h>
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#include <pixman.h>
#endif

namespace {

using namespace orbex;

constexpr int kWidth = 640, kHeight = 480;

// The destination of an image of width x height: the 640 x 480 screen (or
// image device), or one as large as the image where that is larger.
struct Extent {
    int width = kWidth, height = kHeight;
};
Extent TargetFor(int width, int height) { return {std::max(width, kWidth), std::max(height, kHeight)}; }
// The card has no mode beyond 1280 x 1024: larger targets are image devices.
bool ScreenFits(Extent e) { return e.width <= 1280 && e.height <= 1024; }

// --- test data -------------------------------------------------------------------------

enum class Pattern { Noise, Sprite, HalfKeyed };
constexpr uint32_t kKey16 = 0xF81F, kKey32 = 0x00FF00FF;  // magenta

// Pixel values of one depth, every fourth byte an opacity at 32 bits.
std::vector<uint8_t> MakePixels(int bytes, Pattern pattern, uint32_t key, uint32_t seed,
                                int width = kWidth, int height = kHeight) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> pixels(size_t(width) * height * bytes);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(rng());
    if (pattern == Pattern::Noise) return pixels;
    // Sprite-like: runs of 8 to 71 pixels, alternately keyed and drawn;
    // half keyed: each pixel keyed with probability one half.
    for (int y = 0; y < height; ++y) {
        bool keyed = rng() & 1;
        int run = 0;
        for (int x = 0; x < width; ++x) {
            if (pattern == Pattern::Sprite && run-- == 0) keyed = !keyed, run = 8 + rng() % 64;
            const bool here = pattern == Pattern::Sprite ? keyed : (rng() & 1);
            uint8_t* p = &pixels[(size_t(y) * width + x) * bytes];
            if (here) std::memcpy(p, &key, bytes);
            else if (std::memcmp(p, &key, bytes) == 0) p[0] ^= 1;
        }
    }
    return pixels;
}

// --- Orbex -----------------------------------------------------------------------------

// One booted machine with the library started, for the whole run.
void BootOrbex() {
    static bool booted = false;
    if (booted) return;
    machine::Config config;
    config.display = "headless";
    config.captureConsole = true;
    config.memoryBytes = 64u << 20;
    machine::Boot(config);
    StartOrbex();
    booted = true;
}

void LoadImage(Image& image, int depth, const std::vector<uint8_t>& pixels, uint32_t flags,
               int width = kWidth, int height = kHeight) {
    AllocImage(image, uint16_t(width), uint16_t(height), uint16_t(depth), 1, flags);
    const uint32_t rowBytes = width * image.bytesPerPixel;
    for (int y = 0; y < height; ++y)
        std::memcpy(machine::Resolve(image.memory, image.dataOffset + y * image.bytesPerLine, rowBytes),
                    &pixels[size_t(y) * rowBytes], rowBytes);
}

// The destination: a linear or banked screen, or an image device (where key
// copies take the table's forms).
struct OrbexTarget {
    Device device;
    Image canvas{};
    OrbexTarget(int depth, bool imageDevice, bool banked, Extent e = {}) {
        BootOrbex();
        if (imageDevice || !ScreenFits(e)) {
            AllocImage(canvas, uint16_t(e.width), uint16_t(e.height), uint16_t(depth), 1, 0);
            CreateImageDevice(device, canvas);
        } else if (!CreateScreenDevice(device, uint32_t(e.width), uint32_t(e.height), uint32_t(depth),
                                       banked ? kScreenBanked : 0)) {
            std::fprintf(stderr, "no %d-bit screen\n", depth);
        }
    }
    ~OrbexTarget() {
        DestroyDevice(device);
        FreeImage(canvas);
    }
};

struct OrbexCase {
    int imageDepth, deviceDepth;
    Pattern pattern;
    uint32_t imageFlags, mode;
    bool imageDevice;
    bool banked = false;
    int width = kWidth, height = kHeight;  // of the image
};

void RunOrbex(benchmark::State& state, const OrbexCase& c) {
    OrbexTarget target(c.deviceDepth, c.imageDevice, c.banked, TargetFor(c.width, c.height));
    Image picture{};
    const int bytes = (c.imageDepth + 7) / 8;
    LoadImage(picture, c.imageDepth,
              MakePixels(bytes, c.pattern, bytes == 2 ? kKey16 : kKey32, 1, c.width, c.height),
              c.imageFlags, c.width, c.height);
    picture.keyColour = bytes == 2 ? kKey16 : kKey32;
    for (auto _ : state) PutImage(0, 0, picture, c.mode, target.device);
    FreeImage(picture);
}

// --- memcpy ----------------------------------------------------------------------------

// The memory Orbex's copy uses: the image's pixels (the machine's heap) and
// the screen's frame buffer (video memory).  Two vectors allocated one
// after the other lie 16 bytes apart modulo 4096, where every load of the
// copy waits on a store it only seems to depend on (4K aliasing): at 16
// bits that made memcpy 20 % slower than the same memcpy on Orbex's buffers.
struct CopyMemory {
    OrbexTarget target;
    Image picture{};
    const uint8_t* source = nullptr;
    uint8_t* destination = nullptr;
    size_t row = 0, pitch = 0;  // bytes of an image row; of a target row
    int rows = 0;
    CopyMemory(int bytes, Extent image)
        : target(bytes * 8, false, false, TargetFor(image.width, image.height)) {
        LoadImage(picture, bytes * 8, MakePixels(bytes, Pattern::Noise, 0, 1, image.width, image.height), 0,
                  image.width, image.height);
        row = size_t(image.width) * bytes;
        pitch = target.device.bytesPerLine;
        rows = image.height;
        source = machine::Resolve(picture.memory, picture.dataOffset, uint32_t(row * rows));
        destination = machine::Resolve(target.device.writeSelector, target.device.baseOffset,
                                       uint32_t(pitch * rows));
    }
    ~CopyMemory() { FreeImage(picture); }
};

// The image in one call, where its rows follow each other in the target
// too (an image as wide as the target).
void RunMemcpy(benchmark::State& state, int bytes, Extent image) {
    CopyMemory m(bytes, image);
    for (auto _ : state) {
        std::memcpy(m.destination, m.source, m.row * m.rows);
        benchmark::ClobberMemory();
    }
}

// The image row by row, one call a row, onto the target's rows (its pitch
// apart), as a transfer to a screen whose pitch is not the image's must.
void RunMemcpyRows(benchmark::State& state, int bytes, Extent image) {
    CopyMemory m(bytes, image);
    for (auto _ : state) {
        for (int y = 0; y < m.rows; ++y) {
            benchmark::DoNotOptimize(m.destination);
            std::memcpy(m.destination + y * m.pitch, m.source + y * m.row, m.row);
        }
        benchmark::ClobberMemory();
    }
}

// --- SDL2 ------------------------------------------------------------------------------

#if defined(ORBEX_HAVE_SDL2)
struct SdlCase {
    uint32_t sourceFormat, destinationFormat;
    Pattern pattern;
    SDL_BlendMode blend;
    bool keyed;
    int width = kWidth, height = kHeight;  // of the source
};

void RunSdl(benchmark::State& state, const SdlCase& c) {
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormat(0, c.width, c.height, 32, c.sourceFormat);
    const Extent e = TargetFor(c.width, c.height);
    SDL_Surface* destination =
        SDL_CreateRGBSurfaceWithFormat(0, e.width, e.height, 32, c.destinationFormat);
    const int bytes = source->format->BytesPerPixel;
    const uint32_t key = bytes == 2 ? kKey16 : kKey32;
    const std::vector<uint8_t> pixels = MakePixels(bytes, c.pattern, key, 1, c.width, c.height);
    for (int y = 0; y < c.height; ++y)
        std::memcpy(static_cast<uint8_t*>(source->pixels) + y * source->pitch,
                    &pixels[size_t(y) * c.width * bytes], size_t(c.width) * bytes);
    SDL_SetSurfaceBlendMode(source, c.blend);
    if (c.keyed) SDL_SetColorKey(source, SDL_TRUE, key);
    for (auto _ : state) SDL_BlitSurface(source, nullptr, destination, nullptr);
    SDL_FreeSurface(source);
    SDL_FreeSurface(destination);
}
#endif

// --- pixman ----------------------------------------------------------------------------

#if defined(ORBEX_HAVE_PIXMAN_1)
struct PixmanCase {
    pixman_format_code_t sourceFormat, destinationFormat;
    pixman_op_t op;
    bool dither;
    int width = kWidth, height = kHeight;  // of the source and the area composited
};

void RunPixman(benchmark::State& state, const PixmanCase& c) {
    const int sourceBytes = PIXMAN_FORMAT_BPP(c.sourceFormat) / 8;
    const int destinationBytes = PIXMAN_FORMAT_BPP(c.destinationFormat) / 8;
    std::vector<uint8_t> sourceBits = MakePixels(sourceBytes, Pattern::Noise, 0, 1, c.width, c.height);
    // Rows of 4-byte multiples, as pixman wants its strides.
    const int sourceStride = (c.width * sourceBytes + 3) & ~3;
    std::vector<uint8_t> padded(size_t(sourceStride) * c.height);
    for (int y = 0; y < c.height; ++y)
        std::memcpy(&padded[size_t(y) * sourceStride], &sourceBits[size_t(y) * c.width * sourceBytes],
                    size_t(c.width) * sourceBytes);
    const Extent e = TargetFor(c.width, c.height);
    std::vector<uint32_t> destinationBits(size_t(e.width) * e.height * destinationBytes / 4);
    pixman_image_t* source = pixman_image_create_bits(
        c.sourceFormat, c.width, c.height, reinterpret_cast<uint32_t*>(padded.data()), sourceStride);
    pixman_image_t* destination = pixman_image_create_bits(
        c.destinationFormat, e.width, e.height, destinationBits.data(), e.width * destinationBytes);
    if (c.dither) pixman_image_set_dither(destination, PIXMAN_DITHER_ORDERED_BAYER_8);
    for (auto _ : state)
        pixman_image_composite32(c.op, source, nullptr, destination, 0, 0, 0, 0, 0, 0, c.width,
                                 c.height);
    pixman_image_unref(source);
    pixman_image_unref(destination);
}
#endif

// --- the rows ----------------------------------------------------------------------------

// Row name, then the peers; an empty peer entry means the peer lacks it.
struct Row {
    std::string name;
    OrbexCase orbex;
    int memcpyBytes;  // 0: no memcpy peers (the frame in one call and row by row)
#if defined(ORBEX_HAVE_SDL2)
    SdlCase sdl;
    bool hasSdl;
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    PixmanCase pixman;
    bool hasPixman;
#endif
};

// A colour-keyed copy: only SDL2 has the operation.
Row KeyRow(int depth, Pattern pattern, bool imageDevice, Extent size = {}) {
    Row row{};
    row.name = "key " + std::to_string(depth) +
               (pattern == Pattern::Sprite ? " sprite runs" : " half keyed") +
               (imageDevice ? "" : ", screen");
    row.orbex = {depth, depth, pattern, ImageKeyed, 0, imageDevice, false, size.width, size.height};
#if defined(ORBEX_HAVE_SDL2)
    const uint32_t format = depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    row.sdl = {format, format, pattern, SDL_BLENDMODE_NONE, true, size.width, size.height};
    row.hasSdl = true;
#endif
    return row;
}

void Register(const Row& row) {
    const std::string& name = row.name;
    const Extent image{row.orbex.width, row.orbex.height};
    benchmark::RegisterBenchmark((name + "/orbex").c_str(), RunOrbex, row.orbex)
        ->Unit(benchmark::kMicrosecond);
    if (row.memcpyBytes) {
        // One call for the whole image only where its rows lie end to end
        // in the target as well.
        if (image.width == TargetFor(image.width, image.height).width)
            benchmark::RegisterBenchmark((name + "/memcpy").c_str(), RunMemcpy, row.memcpyBytes, image)
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((name + "/memcpy rows").c_str(), RunMemcpyRows, row.memcpyBytes, image)
            ->Unit(benchmark::kMicrosecond);
    }
#if defined(ORBEX_HAVE_SDL2)
    if (row.hasSdl)
        benchmark::RegisterBenchmark((name + "/sdl2").c_str(), RunSdl, row.sdl)
            ->Unit(benchmark::kMicrosecond);
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    if (row.hasPixman)
        benchmark::RegisterBenchmark((name + "/pixman").c_str(), RunPixman, row.pixman)
            ->Unit(benchmark::kMicrosecond);
#endif
}

// Every operation at every size: the fixed cost of a call and of each row
// shows at the small sizes, memory at the large ones.
constexpr Extent kSizes[] = {{16, 16}, {64, 64}, {256, 256}, {640, 480}, {1920, 1080}};
std::string SizeName(Extent e) { return std::to_string(e.width) + "x" + std::to_string(e.height); }

// One operation: Orbex's case, the memcpy peers' pixel bytes (0: none) and
// the peers' formats and operations.
struct Operation {
    const char* name;
    OrbexCase orbex;
    int memcpyBytes;
#if defined(ORBEX_HAVE_SDL2)
    SdlCase sdl;
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    PixmanCase pixman;
#endif
};

#if defined(ORBEX_HAVE_SDL2)
#define ORBEX_SDL(...) {__VA_ARGS__},
#else
#define ORBEX_SDL(...)
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
#define ORBEX_PIXMAN(...) {__VA_ARGS__},
#else
#define ORBEX_PIXMAN(...)
#endif

// The subtract has no peer: SDL2 and pixman have no saturating subtract,
// so it is set against their add, the same work a pixel.
const Operation kOperations[] = {
    {"copy 16 -> 16", {16, 16, Pattern::Noise, 0, 0, false}, 2,
     ORBEX_SDL(SDL_PIXELFORMAT_RGB565, SDL_PIXELFORMAT_RGB565, Pattern::Noise, SDL_BLENDMODE_NONE, false)
     ORBEX_PIXMAN(PIXMAN_r5g6b5, PIXMAN_r5g6b5, PIXMAN_OP_SRC, false)},
    {"copy 32 -> 32", {32, 32, Pattern::Noise, 0, 0, false}, 4,
     ORBEX_SDL(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, Pattern::Noise, SDL_BLENDMODE_NONE, false)
     ORBEX_PIXMAN(PIXMAN_x8r8g8b8, PIXMAN_x8r8g8b8, PIXMAN_OP_SRC, false)},
    {"opacity 32 -> 16", {32, 16, Pattern::Noise, ImageAlpha, 0, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB565, Pattern::Noise, SDL_BLENDMODE_BLEND, false)
     ORBEX_PIXMAN(PIXMAN_a8r8g8b8, PIXMAN_r5g6b5, PIXMAN_OP_OVER, false)},
    {"opacity 32 -> 32", {32, 32, Pattern::Noise, ImageAlpha, 0, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, Pattern::Noise, SDL_BLENDMODE_BLEND, false)
     ORBEX_PIXMAN(PIXMAN_a8r8g8b8, PIXMAN_x8r8g8b8, PIXMAN_OP_OVER, false)},
    {"add 32 -> 32", {32, 32, Pattern::Noise, 0, TransferAdd, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, Pattern::Noise, SDL_BLENDMODE_ADD, false)
     ORBEX_PIXMAN(PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, PIXMAN_OP_ADD, false)},
    {"sub 32 -> 32", {32, 32, Pattern::Noise, 0, TransferSub, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB888, Pattern::Noise, SDL_BLENDMODE_ADD, false)
     ORBEX_PIXMAN(PIXMAN_a8r8g8b8, PIXMAN_a8r8g8b8, PIXMAN_OP_ADD, false)},
    {"convert 32 -> 16", {32, 16, Pattern::Noise, 0, 0, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGB565, Pattern::Noise, SDL_BLENDMODE_NONE, false)
     ORBEX_PIXMAN(PIXMAN_x8r8g8b8, PIXMAN_r5g6b5, PIXMAN_OP_SRC, false)},
    {"convert 24 -> 16 dithered", {24, 16, Pattern::Noise, 0, TransferDither, false}, 0,
     ORBEX_SDL(SDL_PIXELFORMAT_BGR24, SDL_PIXELFORMAT_RGB565, Pattern::Noise, SDL_BLENDMODE_NONE, false)
     ORBEX_PIXMAN(PIXMAN_r8g8b8, PIXMAN_r5g6b5, PIXMAN_OP_SRC, true)},
};

#undef ORBEX_SDL
#undef ORBEX_PIXMAN

Row SizedRow(const Operation& op, Extent size) {
    Row row{};
    row.name = std::string(op.name) + " " + SizeName(size);
    row.orbex = op.orbex;
    row.orbex.width = size.width;
    row.orbex.height = size.height;
    row.memcpyBytes = op.memcpyBytes;
#if defined(ORBEX_HAVE_SDL2)
    row.sdl = op.sdl;
    row.sdl.width = size.width;
    row.sdl.height = size.height;
    row.hasSdl = true;
#endif
#if defined(ORBEX_HAVE_PIXMAN_1)
    row.pixman = op.pixman;
    row.pixman.width = size.width;
    row.pixman.height = size.height;
    row.hasPixman = true;
#endif
    return row;
}

void RegisterRows() {
    for (const Operation& op : kOperations)
        for (const Extent size : kSizes) Register(SizedRow(op, size));
    for (int depth : {16, 32})
        for (const Extent size : kSizes) {
            Row row = KeyRow(depth, Pattern::Sprite, true, size);
            row.name += " " + SizeName(size);
            Register(row);
        }
    // The whole frame through the 64 KiB window against the same on the
    // linear frame buffer: what the bank switches cost.
    benchmark::RegisterBenchmark("copy 16 -> 16 banked screen/orbex", RunOrbex,
                                 OrbexCase{16, 16, Pattern::Noise, 0, 0, false, true})
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("copy 16 -> 16 banked screen/linear", RunOrbex,
                                 OrbexCase{16, 16, Pattern::Noise, 0, 0, false, false})
        ->Unit(benchmark::kMicrosecond);
    // The other keyed copies of the frame: a half-keyed picture on image
    // devices, and both patterns on screens (where the plain form runs).
    for (bool imageDevice : {true, false})
        for (int depth : {16, 32})
            for (Pattern pattern : {Pattern::Sprite, Pattern::HalfKeyed})
                if (!imageDevice || pattern != Pattern::Sprite) Register(KeyRow(depth, pattern, imageDevice));
}

// Collects each run's time and prints the ratio table at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            const std::string name = run.run_name.str();
            const size_t slash = name.rfind('/');
            const std::string row = name.substr(0, slash), peer = name.substr(slash + 1);
            if (!median && medians_.count(name)) continue;
            if (median) medians_.insert(name);
            // Processor time: on a shared machine the wall clock also counts
            // the time other programs had the core.
            times_[row][peer] = run.GetAdjustedCPUTime();
            if (std::find(order_.begin(), order_.end(), row) == order_.end()) order_.push_back(row);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\n%-36s %10s %9s %11s %9s %9s %9s   (peer time / Orbex time)\n",
                    "operation", "orbex us", "memcpy", "memcpy rows", "sdl2", "pixman", "linear");
        for (const std::string& row : order_) {
            const auto& peers = times_.at(row);
            const double orbex = peers.at("orbex");
            std::printf("%-36s %10.2f", row.c_str(), orbex);
            for (const char* peer : {"memcpy", "memcpy rows", "sdl2", "pixman", "linear"}) {
                const int width = std::string_view(peer) == "memcpy rows" ? 11 : 9;
                const auto it = peers.find(peer);
                if (it == peers.end()) std::printf(" %*s", width, "-");
                else std::printf(" %*.2f", width, it->second / orbex);
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
    std::set<std::string> medians_;
    std::vector<std::string> order_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterRows();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    std::printf("processor features bound: %s\n", (CpuFeatures & kCpuMmx) ? "MMX forms" : "plain");
    benchmark::Shutdown();
    machine::Shutdown();
    return 0;
}
