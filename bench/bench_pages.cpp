// Showing a frame: FlipPage with pages in video memory against copying the
// frame to the screen (the copied form's FlipPage, and a plain PutImage of
// the frame), at 16 bits and several sizes; and the window's presentation
// of a frame beyond the copy to its texture (the picture read under the
// presentation lock and rendered to RGB), as a share of a core at 60 Hz.
// Items are frames.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/startup.h"
#include "device/device.h"
#include "device/image.h"
#include "device/pages.h"
#include "host/render.h"
#include "machine/display.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

struct Size {
    uint32_t width, height;
};
constexpr Size kSizes[] = {{320, 200}, {640, 480}, {800, 600}, {1024, 768}};

std::string Label(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// A 16-bit linear screen of `size` with the pages as `flags` asks (0: two
// in video memory), filled so that a copy moves real pixels.
struct Screen {
    Device device;
    explicit Screen(const Size& size, uint32_t pages, uint32_t flags) {
        if (!CreateScreenDevice(device, size.width, size.height, 16, 0)) std::abort();
        if (SetScreenPages(device, pages, flags) != kOk) std::abort();
        for (uint32_t y = 0; y < size.height; ++y)
            device.HLine(0, int32_t(y), int32_t(size.width), device.PackColor(uint16_t(y), 90, 200), device);
    }
    ~Screen() { DestroyScreenDevice(device); }
};

void Flip(benchmark::State& state, Size size, uint32_t flags) {
    Screen screen(size, 2, flags);
    const uint8_t expected = flags ? kPagesCopied : kPagesFlipped;
    if (screen.device.pageMode != expected) state.SkipWithError("not the form asked for");
    for (auto _ : state) FlipPage(screen.device);
    // Both forms showed the frame drawn: the display start names it.
    const machine::VideoState shown = machine::PresentedVideoState();
    const uint32_t page = flags ? 0 : screen.device.shownPage;
    if (shown.displayStartY != page * size.height) state.SkipWithError("the frame is not shown");
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The frame copied by hand: one PutImage of a frame image onto a one-page
// screen.
void Copy(benchmark::State& state, Size size) {
    Screen screen(size, 1, 0);
    Image frame{};
    if (AllocImage(frame, uint16_t(size.width), uint16_t(size.height), 16, 1, 0) != kOk) std::abort();
    for (auto _ : state) PutImage(0, 0, frame, kTransferCopy, screen.device);
    state.SetItemsProcessed(int64_t(state.iterations()));
    FreeImage(frame);
}

// What the window does at each refresh besides updating its texture.
void Present(benchmark::State& state, Size size) {
    Screen screen(size, 2, 0);
    FlipPage(screen.device);
    host::Frame frame;
    for (auto _ : state) {
        machine::PresentedScreen presented;
        host::RenderScreen(presented.State(), frame, false);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    if (frame.pixels.empty() || frame.pixels[0] == 0) state.SkipWithError("nothing rendered");
    state.SetItemsProcessed(int64_t(state.iterations()));
    // Seconds per frame x 60 frames x 100: the percentage of a core.
    state.counters["core_percent_at_60Hz"] = benchmark::Counter(
        double(state.iterations()) / 6000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void SetUp() {
    StartOrbex();
    for (const Size& s : kSizes) {
        const std::string size = Label(s);
        benchmark::RegisterBenchmark(("FlipPage/flipped/" + size).c_str(), Flip, s, 0u);
        benchmark::RegisterBenchmark(("FlipPage/copied/" + size).c_str(), Flip, s, kPagesCopy);
        benchmark::RegisterBenchmark(("Copy/PutImage/" + size).c_str(), Copy, s);
        benchmark::RegisterBenchmark(("Present/" + size).c_str(), Present, s);
    }
}

// FlipPage in video memory against a copy of the frame: at 640 x 480 at
// least 100 times the rate, under 1 % of the copy's cost; the other sizes
// are shown (the flip costs the same, the copy grows with the frame).
std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const Size& s : kSizes) {
        const std::string size = Label(s);
        ratios.push_back({"FlipPage/flipped/" + size, "Copy/PutImage/" + size, s.width == 640 ? 100.0 : 0.0});
        ratios.push_back({"FlipPage/copied/" + size, "Copy/PutImage/" + size, 0, "the copied form"});
    }
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) { return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, orbex::Ratios()); }
