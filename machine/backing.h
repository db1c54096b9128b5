// Where the machine's linear memory lives on the host, and how the video
// window's conventional-memory view is made to show the card's memory.
//
// Two forms, chosen when the machine is built:
//   mapped  one 4 GiB reservation of host address space with linear address
//           n at arena + n; conventional and video memory are memfds, so a
//           window is laid over conventional memory by mapping video pages
//           there and taken away again without losing what was underneath.
//   copied  (ORBEX_MACHINE_COPIED_MEMORY; WebAssembly has neither a 4 GiB
//           reservation nor memory mappings) three host blocks, one per
//           backed region; the window's view is a copy of the bank, made
//           whenever the window is placed (each bank switch) while
//           something looks through the view, and what was written through
//           the view goes back to video memory before the next copy.
// Selectors that lie inside a window never see the view: memory.cpp
// resolves them into video memory directly, in both forms.
#pragma once

#include <cstdint>

namespace orbex::machine::detail {

struct BackedRegions {
    uint32_t conventionalBytes;  // from linear 0
    uint32_t heapLinear, heapBytes;
    uint32_t videoLinear, videoBytes;  // videoBytes may be 0
};

// The granule of window offsets and heap sizes.
uint32_t BackingPageBytes();
void BackingBoot(const BackedRegions& regions);
void BackingShutdown();
// Host address of a linear address inside one of the regions.
uint8_t* BackingHost(uint32_t linear);
// Makes the conventional-memory view of the 64 KiB window at `linear` show
// `shown` bytes of video memory from `videoOffset` on and plain memory after
// them; videoOffset kWindowUnmapped (shown 0) brings plain memory back.
void BackingShowWindow(uint32_t linear, uint32_t videoOffset, uint32_t shown);

}  // namespace orbex::machine::detail
