// The copied form of the machine's memory (machine/backing.h), for hosts
// without memory mappings: one host block per backed region, and the video
// window's conventional-memory view kept as a copy of its bank.
//
// The view is only looked through by LinearToHost ranges that cross a
// window's edge and by selectors reaching over it; everything inside a
// window resolves into video memory directly.  Before each new copy, the
// bytes written through the view since the last one (those that differ
// from the copy as it was made) go back to video memory, so writes made
// meanwhile straight into video memory are kept; those show through the
// view from the next copy on (the next bank switch).
#ifdef ORBEX_MACHINE_COPIED_MEMORY

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "machine/backing.h"
#include "machine/internal.h"

namespace orbex::machine::detail {
namespace {

constexpr uint32_t kWindowBytes = 0x10000;
constexpr uint32_t kWindowRegionStart = 0xA0000;
constexpr uint32_t kPageBytes = 0x1000;

struct View {
    uint32_t linear = 0;
    uint32_t offset = kWindowUnmapped;
    uint32_t shown = 0;
    std::vector<uint8_t> underneath;  // the plain memory the copy covers
    std::vector<uint8_t> filled;      // the bank's bytes as copied in
};

struct Copied {
    BackedRegions regions{};
    std::vector<uint8_t> conventional, heap, video;
    std::array<View, 2> views;
};

Copied g_copied;

void Empty(View& v) {
    if (v.offset == kWindowUnmapped) return;
    uint8_t* view = g_copied.conventional.data() + v.linear;
    uint8_t* bank = g_copied.video.data() + v.offset;
    for (uint32_t i = 0; i < v.shown; ++i)
        if (view[i] != v.filled[i]) bank[i] = view[i];
    std::memcpy(view, v.underneath.data(), v.shown);
    v.offset = kWindowUnmapped;
    v.shown = 0;
}

void Fill(View& v, uint32_t linear, uint32_t offset, uint32_t shown) {
    uint8_t* view = g_copied.conventional.data() + linear;
    const uint8_t* bank = g_copied.video.data() + offset;
    v.linear = linear;
    v.offset = offset;
    v.shown = shown;
    v.underneath.assign(view, view + shown);
    v.filled.assign(bank, bank + shown);
    std::memcpy(view, bank, shown);
}

}  // namespace

uint32_t BackingPageBytes() { return kPageBytes; }

void BackingBoot(const BackedRegions& r) {
    BackingShutdown();
    g_copied.regions = r;
    g_copied.conventional.assign(r.conventionalBytes, 0);
    g_copied.heap.assign(r.heapBytes, 0);
    g_copied.video.assign(r.videoBytes, 0);
}

void BackingShutdown() {
    g_copied.~Copied();
    new (&g_copied) Copied();
}

uint8_t* BackingHost(uint32_t linear) {
    const BackedRegions& r = g_copied.regions;
    if (linear < r.conventionalBytes) return g_copied.conventional.data() + linear;
    if (linear - r.heapLinear < r.heapBytes) return g_copied.heap.data() + (linear - r.heapLinear);
    return g_copied.video.data() + (linear - r.videoLinear);
}

void BackingShowWindow(uint32_t linear, uint32_t videoOffset, uint32_t shown) {
    View& v = g_copied.views[(linear - kWindowRegionStart) / kWindowBytes % 2];
    Empty(v);
    if (videoOffset != kWindowUnmapped && shown) Fill(v, linear, videoOffset, shown);
}

}  // namespace orbex::machine::detail

#endif
