// Drawing through the device slots over a 640 x 480 frame: single pixels,
// runs, columns, lines and blends, on an image device and on a banked
// screen.  The peers do the same stores straight into host memory (no slot
// call, no clipping, no limit check), so the ratios show what the device
// layer costs.
#include <cstring>
#include <string>

#include "bench_ratios.h"
#include "core/startup.h"
#include "device/device.h"
#include "text/clipped_lines.h"

namespace orbex {
namespace {

constexpr int kWidth = 640, kHeight = 480;

Image frame16{}, frame32{};
Device image16, image32, banked16;
uint8_t* host = nullptr;  // the 16-bit image's pixels, for the peers

void* (*volatile peerMemset)(void*, int, size_t) = std::memset;

void Pixels(benchmark::State& state, Device* device) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) device->PutPixel(x, y, uint32_t(x ^ y), *device);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PeerPixels(benchmark::State& state) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint16_t* row = reinterpret_cast<uint16_t*>(host + y * frame16.bytesPerLine);
            for (int x = 0; x < kWidth; ++x) row[x] = uint16_t(x ^ y);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void Runs(benchmark::State& state, Device* device) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) device->HLine(0, y, kWidth, uint32_t(y), *device);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void PeerRuns(benchmark::State& state) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) peerMemset(host + y * frame16.bytesPerLine, y, kWidth * 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void Columns(benchmark::State& state, Device* device) {
    for (auto _ : state) {
        for (int x = 0; x < kWidth; ++x) device->VLine(int16_t(x), 0, kHeight, uint32_t(x), *device);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// A fan of lines from the centre to every 4th border pixel: counted in
// pixels (the major extent plus one of each line).
void Lines(benchmark::State& state, Device* device, uint32_t flags) {
    int64_t pixels = 0;
    for (auto _ : state) {
        for (int x = 0; x < kWidth; x += 4) {
            DrawLine(*device, 320, 240, x, 0, 0xFFFF, flags);
            DrawLine(*device, 320, 240, x, kHeight - 1, 0xFFFF, flags);
            pixels += 2 * (std::max(std::abs(x - 320), 240) + 1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(pixels);
}

void Blends(benchmark::State& state, Device* device) {
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) device->BlendPixel(x, y, 0x8040C0, uint16_t(x), *device);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void Register() {
    StartOrbex();
    AllocImage(frame16, kWidth, kHeight, 16, 1, 0);
    AllocImage(frame32, kWidth, kHeight, 32, 1, 0);
    CreateImageDevice(image16, frame16);
    CreateImageDevice(image32, frame32);
    CreateScreenDevice(banked16, kWidth, kHeight, 16, kScreenBanked);
    host = HostPointer(ImagePixels(frame16), frame16.size);

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("store/16", PeerPixels);
    RegisterBenchmark("PutPixel/image/16", Pixels, &image16);
    RegisterBenchmark("PutPixel/banked/16", Pixels, &banked16);
    RegisterBenchmark("memset/16", PeerRuns);
    RegisterBenchmark("HLine/image/16", Runs, &image16);
    RegisterBenchmark("HLine/banked/16", Runs, &banked16);
    RegisterBenchmark("VLine/image/16", Columns, &image16);
    RegisterBenchmark("VLine/banked/16", Columns, &banked16);
    RegisterBenchmark("DrawLine/image/16", Lines, &image16, 0u);
    RegisterBenchmark("DrawLine/banked/16", Lines, &banked16, 0u);
    RegisterBenchmark("DrawLine/smooth/image/32", Lines, &image32, kLineSmooth);
    RegisterBenchmark("BlendPixel/image/32", Blends, &image32);
    RegisterBenchmark("BlendPixel/image/16", Blends, &image16);
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, {
        // A run is one clip and one span call: the span's speed.
        {"HLine/image/16", "memset/16", 0.5},
        // A slot call, a clip and a limit check per pixel: the price of safety.
        {"PutPixel/image/16", "store/16", 0.02},
    });
}
