// reliefview's frame: the lighting compute as the program runs it (the
// vector loop where the host has one), the scalar loop it falls back to, a
// plain C loop of the same arithmetic over plain arrays, then the copy of
// the frame to a 16-bit linear screen and the clear.  Counters report frames
// per second.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/startup.h"
#include "demos/reliefview/relief.h"
#include "device/device.h"
#include "device/image.h"
#include "machine/machine.h"

namespace {

using namespace orbex;

std::vector<uint8_t> Decode(const char* name, png_uint_32 format, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string path = std::string(ORBEX_SOURCE_DIR) + "/images/" + name;
    if (!png_image_begin_read_from_file(&image, path.c_str())) std::abort();
    image.format = format;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) std::abort();
    width = int(image.width);
    height = int(image.height);
    return bytes;
}

// The machine, a 640 x 480 16-bit linear screen and the program's images,
// filled from the demo's own pictures.
struct Scene {
    Device screen, frameDevice;
    Image heights{}, picture{}, frame{};
    std::vector<uint8_t> grey, bgra;  // the same pictures as plain arrays
    int width = 0, height = 0;

    Scene() {
        machine::Config config;
        config.display = "headless";
        config.captureConsole = true;
        machine::Boot(config);
        StartOrbex();
        if (!CreateScreenDevice(screen, 640, 480, 16, 0)) std::abort();
        grey = Decode("bumpchn.png", PNG_FORMAT_GRAY, width, height);
        bgra = Decode("bumpimg.png", PNG_FORMAT_BGRA, width, height);
        Fill(heights, 8, grey, 1);
        Fill(picture, 32, bgra, 4);
        AllocImage(frame, 640, 480, 16, 0, 0);
        CreateImageDevice(frameDevice, frame);
        ClearDevice(frameDevice);
    }
    void Fill(Image& image, uint16_t depth, const std::vector<uint8_t>& bytes, int bpp) {
        if (AllocImage(image, uint16_t(width), uint16_t(height), depth, 0, 0) != 0) std::abort();
        uint8_t* rows = HostPointer(ImagePixels(image), image.bytesPerLine * image.height);
        for (int y = 0; y < height; ++y)
            std::copy_n(&bytes[size_t(y) * width * bpp], width * bpp,
                        rows + size_t(y) * image.bytesPerLine);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The lighting arithmetic as a plain loop over arrays, for comparison.
void PlainLoop(const uint8_t* h, const uint8_t* bgra, uint16_t* out, int width, int lx, int ly) {
    for (int y = 120; y <= 350; ++y) {
        for (int x = 100; x <= 510; ++x) {
            const int dx = x - lx, dy = y - ly;
            if (dx <= -260 || dx >= 260 || dy <= -260 || dy >= 260) continue;
            const int i = y * width + x;
            if (h[i + 1] == 0) continue;
            const int nx = h[i + 1] - h[i - 1], ny = h[i + width] - h[i - width];
            const int vx = 127 - std::min(std::abs(dx - nx) / 2, 127);
            const int vy = 127 - std::min(std::abs(dy - ny) / 2, 127);
            const int f = vx + vy - 128;
            if (f <= 0) continue;
            const uint8_t* c = bgra + size_t(i) * 4;
            const int r = std::min(c[2] * f / 32, 255), g = std::min(c[1] * f / 32, 255),
                      b = std::min(c[0] * f / 32, 255);
            out[i] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
        }
    }
}

// Runs `frame` once per iteration with the light of the next t, as the
// program's loop does, and reports frames per second.
template <class Frame>
void FrameLoop(benchmark::State& state, Frame frame) {
    int16_t t = 0;
    for (auto _ : state) {
        t = int16_t(t + 1);
        frame(reliefview::LightAt(t));
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void BM_ReliefCompute(benchmark::State& state) {
    Scene& s = TheScene();
    FrameLoop(state, [&](reliefview::Light light) {
        reliefview::LightFrame(s.heights, s.picture, s.frame, s.frameDevice, light);
    });
}
BENCHMARK(BM_ReliefCompute);

void BM_ReliefComputeScalar(benchmark::State& state) {
    Scene& s = TheScene();
    FrameLoop(state, [&](reliefview::Light light) {
        reliefview::detail::LightRows(s.heights, s.picture, s.frame, light,
                                      reliefview::detail::Rgb565{});
    });
}
BENCHMARK(BM_ReliefComputeScalar);

void BM_ReliefComputePlainC(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<uint16_t> out(size_t(s.width) * s.height);
    FrameLoop(state, [&](reliefview::Light light) {
        PlainLoop(s.grey.data(), s.bgra.data(), out.data(), s.width, light.x, light.y);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_ReliefComputePlainC);

void BM_ReliefWholeFrame(benchmark::State& state) {
    Scene& s = TheScene();
    FrameLoop(state, [&](reliefview::Light light) {
        reliefview::LightFrame(s.heights, s.picture, s.frame, s.frameDevice, light);
        PutImage(0, 0, s.frame, 0, s.screen);
        ClearDevice(s.frameDevice);
    });
}
BENCHMARK(BM_ReliefWholeFrame);

}  // namespace

BENCHMARK_MAIN();
