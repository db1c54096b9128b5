// tubeview's frame: the tunnel rendered into the frame image and put on a
// 640 x 480 16-bit linear screen, as the program does it (vector and plain
// render rows), the frame of its flipping mode (rendered straight into the
// page not shown, which is then flipped to), against a plain C loop of the
// same table lookups over plain arrays.  Items are pixels; frames per
// second are reported too.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/cpu_features.h"
#include "core/startup.h"
#include "demos/tubeview/render.h"
#include "demos/tubeview/tables.h"
#include "device/device.h"
#include "device/image.h"
#include "device/pages.h"

namespace {

using namespace orbex;

constexpr uint32_t kWidth = 640, kHeight = 480, kPixels = kWidth * kHeight;

// The first texture as 5:6:5 words.
std::vector<uint16_t> Texture565() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(ORBEX_SOURCE_DIR) + "/images/map08.png";
    if (!png_image_begin_read_from_file(&image, path.c_str())) std::abort();
    // The format has to be set between the two read calls: PNG_IMAGE_SIZE depends on it, giving 3
    // bytes a pixel, so 196608 for 256 x 256, and the second call converts to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) std::abort();
    // The conversion below reads exactly 65536 pixels, and the lookups rely on a 256 x 256
    // texture, so another size ends the run.
    if (image.width != 256 || image.height != 256) std::abort();
    std::vector<uint16_t> words(256 * 256);
    // Red 255, green 220, blue 90 become 31, 55 and 11, packed as 0xFEEB.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint16_t((rgb[i * 3] >> 3) << 11 | (rgb[i * 3 + 1] >> 2) << 5 | rgb[i * 3 + 2] >> 3);
    return words;
}

// Both sides draw from the same data: the tables and texture in image memory, and copies in plain
// vectors for the C loop.
struct Scene {
    Device screen;
    Image texture{}, frame{};
    tubeview::Tables tables;
    std::vector<uint16_t> texels, out;
    std::vector<uint8_t> depth, angle;

    Scene() {
        StartOrbex();
        if (!CreateScreenDevice(screen, kWidth, kHeight, 16, 0) || !IsLinear(screen)) std::abort();
        texels = Texture565();
        if (AllocImage(texture, 256, 256, 16, 0, 0) != 0) std::abort();
        uint8_t* t = HostPointer(ImagePixels(texture), texture.bytesPerLine * 256);
        // Row by row, since bytesPerLine need not equal the 512 bytes of 256 texels.
        for (uint32_t y = 0; y < 256; ++y)
            std::memcpy(t + y * texture.bytesPerLine, &texels[y * 256], 512);
        if (AllocImage(frame, kWidth, kHeight, 16, 0, 0) != 0) std::abort();
        if (!tubeview::AllocTables(tables, kWidth, kHeight)) std::abort();
        tubeview::GenerateTables(tables);
        // Copied after GenerateTables has filled the tables; a later change to them would not
        // reach these vectors.
        depth.assign(HostPointer({0, tables.depth}, kPixels), HostPointer({0, tables.depth}, kPixels) + kPixels);
        angle.assign(HostPointer({0, tables.angle}, kPixels), HostPointer({0, tables.angle}, kPixels) + kPixels);
        out.resize(kPixels);
    }
};

// Null until SetUp runs; the benchmarks dereference it unchecked, so SetUp must come before them.
Scene* scene = nullptr;

void SetUp() { scene = new Scene; }

// Runs `frame` once per iteration with the next offset, as the program's
// loop does at speed 2.
template <class Frame>
void FrameLoop(benchmark::State& state, Frame frame) {
    uint16_t offset = 0;
    for (auto _ : state) {
        frame(offset);
        // The wrap from 65534 to 0 leaves no jump, as 65536 is a multiple of the 256 texture rows;
        // the picture repeats every 128 frames.
        offset = uint16_t(offset + 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void Frame(benchmark::State& state, uint32_t features) {
    // Bound outside the timed loop, and by each benchmark that renders, so that none depends on
    // what an earlier one chose.
    tubeview::BindRenderRoutines(features);
    FrameLoop(state, [](uint16_t offset) {
        tubeview::RenderTunnel(scene->tables, scene->texture, scene->frame, offset);
        PutImage(0, 0, scene->frame, 0, scene->screen);
    });
}
void BM_TunnelFrame(benchmark::State& state) { Frame(state, kCpuMmx); }
void BM_TunnelFramePlainRows(benchmark::State& state) { Frame(state, 0); }
BENCHMARK(BM_TunnelFrame);
BENCHMARK(BM_TunnelFramePlainRows);

// The flipping mode's frame, the flip not waiting for the retrace (the
// program's does): the frame image and its copy drop out.
void BM_TunnelFrameFlipped(benchmark::State& state) {
    tubeview::BindRenderRoutines(kCpuMmx);
    if (SetScreenPages(scene->screen, 2, 0) != kOk) return state.SkipWithError("no second page");
    FrameLoop(state, [](uint16_t offset) {
        if (!tubeview::RenderTunnelInto(scene->tables, scene->texture, scene->screen, offset)) std::abort();
        FlipPage(scene->screen, false);
    });
    SetScreenPages(scene->screen, 1, 0);
}
BENCHMARK(BM_TunnelFrameFlipped);

// Without PutImage, this leaves the cost of rendering alone.
void BM_TunnelRender(benchmark::State& state) {
    tubeview::BindRenderRoutines(kCpuMmx);
    FrameLoop(state, [](uint16_t offset) {
        tubeview::RenderTunnel(scene->tables, scene->texture, scene->frame, offset);
    });
}
BENCHMARK(BM_TunnelRender);

// The lookups as the simplest C loop writes them, pixel index downwards.
void BM_TunnelPlainC(benchmark::State& state) {
    FrameLoop(state, [](uint16_t offset) {
        const uint8_t* depth = scene->depth.data();
        const uint8_t* angle = scene->angle.data();
        const uint16_t* texels = scene->texels.data();
        uint16_t* out = scene->out.data();
        // The index is signed so that the countdown can end below 0. Depth 200, offset 100 and
        // angle 5 give row 300 & 255 = 44 and texel 11269; the largest index, 65535, is the last
        // texel.
        for (int i = int(kPixels) - 1; i >= 0; --i)
            out[i] = texels[((depth[i] + offset) & 255) * 256 + angle[i]];
        // Lets the pointer escape, so that ClobberMemory in FrameLoop keeps the stores from being
        // dropped.
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_TunnelPlainC);

}  // namespace

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(
        argc, argv, SetUp,
        {{"BM_TunnelFrame", "BM_TunnelPlainC", 2.0},
         {"BM_TunnelFrameFlipped", "BM_TunnelPlainC", 2.0},
         {"BM_TunnelFramePlainRows", "BM_TunnelPlainC", 1.0},
         {"BM_TunnelRender", "BM_TunnelPlainC", 2.0}});
}
