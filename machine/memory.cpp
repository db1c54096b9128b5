// The machine's memory: a 32-bit linear address space, the descriptor table
// and the DPMI memory services.
//
// Only three regions of the 32-bit linear address space are backed
// (machine/backing.h says how):
//   0x00000000-0x0010FFFF  conventional memory
//   0x00400000-...         the global heap
//   kFrameBufferPhysical   the card's memory, also shown at the video
//                          windows when they are switched on
//
// A bank switch moves no mapping.  A selector whose reach lies inside a video
// window resolves straight into the frame buffer at the window's bank, so a
// switch only re-resolves the few selectors based in the window (well under a
// microsecond, where a remap with its page-table fill and TLB flush took
// about ten).  The conventional-memory view of the window (what LinearToHost
// and a selector reaching across the window's edge see) is remapped only when
// something looks through it: a bank switch hides the selectors reaching
// across the window's edge from Resolve's fast path (end 0), and the first
// Resolve through one of them, or LinearToHost touching the window, remaps
// the views and shows them again.  Such a selector always exists where a
// second window lies at B0000h (the runtime's B800h selector reaches from
// the window's middle past its end), and a remap per switch made a banked
// read-modify-write of scattered pixels a thousand times slower.  The copied
// form makes its copy at each switch still: what was written through the
// copy must reach the bank before anything reads the bank straight.  Mode
// sets remap at once.
//
// Descriptors are kept twice: in processor format (what Get/SetDescriptor
// see) and as a resolved {host base, end} pair per selector value, so that
// Resolve() is one table load and one compare.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "machine/backing.h"
#include "machine/display.h"
#include "machine/internal.h"
#include "machine/machine.h"

namespace orbex::machine {

// --- Descriptor accessors ----------------------------------------------------

uint32_t Descriptor::Base() const {
    return uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8 | uint32_t(bytes[4]) << 16 |
           uint32_t(bytes[7]) << 24;
}
uint32_t Descriptor::LimitField() const {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[6] & 0x0F) << 16;
}
bool Descriptor::PageGranular() const { return (bytes[6] & 0x80) != 0; }
uint32_t Descriptor::Limit() const {
    return PageGranular() ? (LimitField() << 12) | 0xFFF : LimitField();
}
uint8_t Descriptor::AccessRights() const { return bytes[5]; }
void Descriptor::SetBase(uint32_t base) {
    bytes[2] = uint8_t(base);
    bytes[3] = uint8_t(base >> 8);
    bytes[4] = uint8_t(base >> 16);
    bytes[7] = uint8_t(base >> 24);
}
void Descriptor::SetLimitField(uint32_t limit20, bool pageGranular) {
    bytes[0] = uint8_t(limit20);
    bytes[1] = uint8_t(limit20 >> 8);
    bytes[6] = uint8_t((bytes[6] & 0x70) | ((limit20 >> 16) & 0x0F) | (pageGranular ? 0x80 : 0));
}

namespace {

constexpr uint32_t kConventionalBytes = 0x110000;   // 1 MiB plus the high memory area
constexpr uint32_t kHeapLinear = 0x00400000;
constexpr uint32_t kHeapLinearEnd = 0xC0000000;      // keeps the heap below the frame buffer
// The host's own heap, right after the program's (HostHeapScope): a
// screenshot of the widest mode takes about 600 KiB of the PNG writer's.
constexpr uint32_t kHostHeapBytes = 0x100000;
constexpr uint32_t kDosArenaStart = 0x10000;
constexpr uint32_t kDosArenaEnd = 0xA0000;
constexpr uint32_t kWindowBytes = 0x10000;
constexpr uint32_t kTileBytes = 0x10000;
constexpr int kDescriptorCount = 8192;               // one LDT
constexpr uint8_t kDataRights = 0xF2;                // present, DPL 3, writable data
constexpr uint32_t kHeapAlign = 16;

// Access byte bits.
constexpr uint8_t kPresent = 0x80;
constexpr uint8_t kCodeOrData = 0x10;
constexpr uint8_t kCode = 0x08;
constexpr uint8_t kExpandDown = 0x04;

constexpr Selector SelectorOf(int index) { return Selector(index << 3 | 7); }
constexpr int IndexOf(Selector s) { return s >> 3; }
constexpr bool WellFormed(Selector s) { return (s & 7) == 7 && s != 7; }

// First-fit allocator over one address range with coalescing on free.
// Its bookkeeping lives on the host side, never in the machine's memory, in
// a sorted vector of the free ranges: once it has grown, an allocation or a
// free costs no host allocation (a decoder takes and gives back hundreds of
// small blocks).  The owner of a range keeps its base and size, and frees
// it with both: a list of the ranges in use would be searched and shifted
// at every call for nothing the owner does not already know.
class RangeAllocator {
public:
    void Reset(uint32_t start, uint32_t end, uint32_t align) {
        free_.clear();
        align_ = align;
        if (end > start) free_.push_back({start, end - start});
    }
    // Base of a new range, or 0.
    uint32_t Allocate(uint32_t bytes) {
        uint64_t size = RoundUp(bytes);
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->size < size) continue;
            const uint32_t base = it->base;
            it->base += uint32_t(size);
            it->size -= uint32_t(size);
            if (it->size == 0) free_.erase(it);
            return base;
        }
        return 0;
    }
    // Frees a range that Allocate(bytes) returned at `base`.
    void Free(uint32_t base, uint32_t bytes) {
        const uint32_t size = uint32_t(RoundUp(bytes));
        auto next = Find(free_, base);  // the first free range after the block
        if (next != free_.begin()) {
            auto prev = std::prev(next);
            if (prev->base + prev->size == base) {
                prev->size += size;
                if (next != free_.end() && prev->base + prev->size == next->base) {
                    prev->size += next->size;
                    free_.erase(next);
                }
                return;
            }
        }
        if (next != free_.end() && base + size == next->base) {
            next->base = base;
            next->size += size;
            return;
        }
        free_.insert(next, {base, size});
    }
    uint32_t Largest() const {
        uint32_t best = 0;
        for (const Range& r : free_) best = std::max(best, r.size);
        return best;
    }
    uint32_t Total() const {
        uint64_t sum = 0;
        for (const Range& r : free_) sum += r.size;
        return uint32_t(std::min<uint64_t>(sum, UINT32_MAX));
    }

private:
    struct Range {
        uint32_t base, size;
    };
    using Ranges = std::vector<Range>;
    // The first range whose base is not below `base`.
    static Ranges::iterator Find(Ranges& ranges, uint32_t base) {
        return std::lower_bound(ranges.begin(), ranges.end(), base,
                                [](const Range& r, uint32_t b) { return r.base < b; });
    }
    uint64_t RoundUp(uint32_t bytes) const {
        uint64_t b = std::max<uint32_t>(bytes, 1);
        return (b + align_ - 1) / align_ * align_;
    }
    Ranges free_;  // by base, never touching
    uint32_t align_ = 16;
};

struct HeapBlock {
    uint32_t base;
    uint32_t reserved;  // bytes taken from the heap
    uint16_t tiles;
};

struct Memory {
    bool booted = false;
    uint32_t heapBytes = 0;
    uint32_t videoBytes = 0;
    std::array<Descriptor, kDescriptorCount> table{};
    std::array<bool, kDescriptorCount> allocated{};
    // Descriptors of segments and memory blocks: FreeDescriptor leaves them
    // alone (a segment's lives as long as the program, a block's goes with it).
    std::array<bool, kDescriptorCount> owned{};
    // Every descriptor from 1 up to this one is allocated, so that the
    // first-fit search starts here instead of walking the blocks a program
    // holds (a decoder's tables are hundreds) at every allocation.
    int lowestFree = 1;
    uint32_t allocationsLeft = kNoAllocationLimit;  // LimitAllocations
    bool heapShortSaid = false;  // the note of the first allocation the heap could not hold
    std::map<uint16_t, Selector> segmentSelectors;
    std::array<HeapBlock, kDescriptorCount> heapBlocks{};  // by first descriptor; 0 tiles: none
    std::map<Selector, std::pair<uint32_t, uint32_t>> dosBlocks;  // selector -> linear base, bytes
    RangeAllocator heap;
    RangeAllocator hostHeap;  // after the program's heap (HostHeapScope)
    bool hostAllocating = false;
    RangeAllocator dos;
    Selector biosData = 0, textScreen = 0, videoWindow = 0;
};

// A video window: what it shows, and what its conventional-memory view (the
// view of the window at `linear`) shows now.
struct VideoWindow {
    uint32_t linear = 0;
    uint32_t offset = detail::kWindowUnmapped;  // into video memory
    uint32_t shown = 0;                         // bytes of video memory from offset on
    uint32_t viewOffset = detail::kWindowUnmapped;
};

// Windows sit at A0000h and B0000h; selectors based in that range are kept
// in windowBased so that a bank switch finds them without a table walk.
constexpr uint32_t kWindowRegionStart = 0xA0000;
constexpr uint32_t kWindowRegionEnd = 0xC0000;

struct Windows {
    std::array<VideoWindow, 2> window{};
    std::vector<int> windowBased;                    // descriptor indices, unordered
    std::array<bool, kDescriptorCount> listed{};     // in windowBased
    std::array<bool, kDescriptorCount> spanning{};   // reaches over a window's edge
    std::vector<int> spanningList;                   // the spanning ones, unordered
    // Spanning selectors hidden from Resolve's fast path until the views
    // show the banks again (the mapped form only).
    std::array<bool, kDescriptorCount> hidden{};
    std::vector<int> hiddenList;
    uint64_t viewsMade = 0;                          // BackingShowWindow calls
};

Memory g_memory;
Windows g_windows;
FaultHandler g_faultHandler = nullptr;

// How many bytes from `linear` on are backed by one region.
uint64_t BackedFrom(uint32_t linear) {
    auto within = [&](uint64_t start, uint64_t size) -> uint64_t {
        return linear >= start && linear < start + size ? start + size - linear : 0;
    };
    if (uint64_t n = within(0, kConventionalBytes)) return n;
    if (uint64_t n = within(kHeapLinear, uint64_t(g_memory.heapBytes) + kHostHeapBytes)) return n;
    return within(kFrameBufferPhysical, g_memory.videoBytes);
}

VideoWindow* WindowAt(uint32_t linear) {
    for (VideoWindow& w : g_windows.window)
        if (w.offset != detail::kWindowUnmapped && linear - w.linear < kWindowBytes) return &w;
    return nullptr;
}

// Whether [start, end) overlaps a switched-on window.
bool TouchesWindow(uint64_t start, uint64_t end) {
    for (const VideoWindow& w : g_windows.window)
        if (w.offset != detail::kWindowUnmapped && start < w.linear + kWindowBytes && end > w.linear)
            return true;
    return false;
}

void SetSpanning(int index, bool spanning) {
    if (g_windows.spanning[index] == spanning) return;
    g_windows.spanning[index] = spanning;
    std::vector<int>& list = g_windows.spanningList;
    if (spanning) {
        list.push_back(index);
    } else {
        *std::find(list.begin(), list.end(), index) = list.back();
        list.pop_back();
    }
}

#ifdef ORBEX_MACHINE_COPIED_MEMORY
constexpr bool kViewsFollowWhenLooked = false;
#else
constexpr bool kViewsFollowWhenLooked = true;
#endif

// Whether the views of the windows that [start, end) overlaps show what
// those windows show.
bool ViewsCurrent(uint64_t start, uint64_t end) {
    for (const VideoWindow& w : g_windows.window)
        if (w.viewOffset != w.offset && start < w.linear + kWindowBytes && end > w.linear) return false;
    return true;
}

// Takes a spanning selector off Resolve's fast path: its next Resolve goes
// the slow way, which brings the views up to date first.
void Hide(int index) {
    detail::resolvedEnd[SelectorOf(index)] = 0;
    if (g_windows.hidden[index]) return;
    g_windows.hidden[index] = true;
    g_windows.hiddenList.push_back(index);
}

// How far from its base the selector reaches into backed memory.
uint64_t Reach(const Descriptor& d) {
    return std::min<uint64_t>(uint64_t(d.Limit()) + 1, BackedFrom(d.Base()));
}

void Refresh(int index);

// Makes the window's conventional-memory view show what the window shows.
// Mapped, a view that shows the bank stays right; a copied view is made
// again each time (writes straight into the bank since the last copy).
void SyncView(VideoWindow& w) {
#ifndef ORBEX_MACHINE_COPIED_MEMORY
    if (w.viewOffset == w.offset) return;
#endif
    detail::BackingShowWindow(w.linear, w.offset, w.shown);
    ++g_windows.viewsMade;
    w.viewOffset = w.offset;
}

// Every view up to date, and the selectors hidden meanwhile shown again.
void SyncViews() {
    for (VideoWindow& w : g_windows.window) SyncView(w);
    std::vector<int> hidden;
    hidden.swap(g_windows.hiddenList);
    for (int index : hidden) {
        g_windows.hidden[index] = false;
        Refresh(index);
    }
}

void Refresh(int index) {
    const Selector selector = SelectorOf(index);
    uint8_t*& host = detail::resolvedHost[selector];
    uint64_t& end = detail::resolvedEnd[selector];
    const Descriptor& d = g_memory.table[index];
    host = nullptr;
    end = 0;
    SetSpanning(index, false);
    uint8_t rights = d.AccessRights();
    if (!g_memory.allocated[index] || !(rights & kPresent) || !(rights & kCodeOrData)) return;
    if (!(rights & kCode) && (rights & kExpandDown)) return;  // not supported: nothing reachable
    uint32_t base = d.Base();
    host = detail::BackingHost(base);
    end = Reach(d);
    if (base >= kWindowRegionStart && base < kWindowRegionEnd && !g_windows.listed[index]) {
        g_windows.listed[index] = true;
        g_windows.windowBased.push_back(index);
    }
    if (!TouchesWindow(base, base + end)) return;
    const VideoWindow* w = WindowAt(base);
    if (w && base - w->linear + end <= w->shown) {
        host = detail::BackingHost(kFrameBufferPhysical + w->offset + (base - w->linear));
        return;
    }
    SetSpanning(index, true);  // sees the window through the conventional view
    if (!kViewsFollowWhenLooked) {
        SyncViews();
    } else if (!ViewsCurrent(base, base + end)) {
        Hide(index);
    }
}

void Poke16(uint32_t linear, uint16_t v) {
    std::memcpy(detail::BackingHost(linear), &v, 2);
}

// The BIOS data area as the BIOS leaves it after starting in 80 x 25 text.
void InitBiosDataArea() {
    uint8_t* bda = detail::BackingHost(0x400);
    bda[0x49] = 3;          // video mode
    Poke16(0x44A, 80);      // columns
    Poke16(0x44C, 0x1000);  // bytes of a text page
    Poke16(0x463, 0x3D4);   // CRT controller port
    bda[0x84] = 24;         // rows - 1
    Poke16(0x485, 16);      // character height
    Poke16(0x413, 640);     // conventional memory in KiB
}

Selector AllocateOne(int first, uint16_t count) {
    for (int start = std::max(first, g_memory.lowestFree); start + count <= kDescriptorCount; ++start) {
        int n = 0;
        while (n < count && !g_memory.allocated[start + n]) ++n;
        if (n == count) {
            for (int i = start; i < start + count; ++i) {
                g_memory.allocated[i] = true;
                g_memory.owned[i] = false;
                Descriptor& d = g_memory.table[i];
                d = {};
                d.bytes[5] = kDataRights;
                Refresh(i);
            }
            while (g_memory.lowestFree < kDescriptorCount && g_memory.allocated[g_memory.lowestFree])
                ++g_memory.lowestFree;
            return SelectorOf(start);
        }
        start += n;
    }
    return 0;
}

void Release(int index) {
    g_memory.allocated[index] = false;
    g_memory.lowestFree = std::min(g_memory.lowestFree, index);
    g_memory.owned[index] = false;
    g_memory.table[index] = {};
    Refresh(index);
}

bool Valid(Selector s) { return WellFormed(s) && g_memory.allocated[IndexOf(s)]; }

void SetByteLimit(Selector s, uint32_t base, uint32_t limit) {
    Descriptor& d = g_memory.table[IndexOf(s)];
    d.SetBase(base);
    d.SetLimitField(limit, false);
    Refresh(IndexOf(s));
}

}  // namespace

// --- Boot --------------------------------------------------------------------

namespace detail {

void MemoryBoot(uint32_t heapBytes, uint32_t videoMemoryBytes) {
    MemoryShutdown();
    const uint32_t page = BackingPageBytes();
    uint64_t maxHeap = kHeapLinearEnd - kHeapLinear - kHostHeapBytes;
    uint64_t heap = (uint64_t(heapBytes) + page - 1) / page * page;
    heap = std::min(std::max<uint64_t>(heap, page), maxHeap);
    uint32_t video = uint32_t((uint64_t(videoMemoryBytes) + kWindowBytes - 1) / kWindowBytes *
                              kWindowBytes);

    BackingBoot({kConventionalBytes, kHeapLinear, uint32_t(heap) + kHostHeapBytes, kFrameBufferPhysical, video});
    g_memory.booted = true;
    g_memory.heapBytes = uint32_t(heap);
    g_memory.videoBytes = video;

    g_memory.heap.Reset(kHeapLinear, kHeapLinear + uint32_t(heap), kHeapAlign);
    g_memory.hostHeap.Reset(kHeapLinear + uint32_t(heap), kHeapLinear + uint32_t(heap) + kHostHeapBytes, kHeapAlign);
    g_memory.dos.Reset(kDosArenaStart, kDosArenaEnd, 16);
    InitBiosDataArea();
    g_memory.biosData = SegmentToDescriptor(0x0040);
    g_memory.textScreen = SegmentToDescriptor(0xB800);
    g_memory.videoWindow = SegmentToDescriptor(0xA000);
}

void MemoryShutdown() {
    BackingShutdown();
    g_memory.~Memory();
    new (&g_memory) Memory();
    g_windows.~Windows();
    new (&g_windows) Windows();
    detail::resolvedHost.fill(nullptr);
    detail::resolvedEnd.fill(0);
}

uint8_t* VideoMemory() {
    return g_memory.videoBytes ? BackingHost(kFrameBufferPhysical) : nullptr;
}
uint32_t VideoMemorySize() { return g_memory.videoBytes; }

namespace {

VideoWindow& WindowSlot(uint32_t windowLinear) {
    if (!g_memory.booted || windowLinear % BackingPageBytes() || windowLinear < kWindowRegionStart ||
        windowLinear + kWindowBytes > kWindowRegionEnd)
        Fault("video window outside conventional memory");
    return g_windows.window[(windowLinear - kWindowRegionStart) / kWindowBytes];
}

// Points the window at `videoOffset` and re-resolves the selectors that see it.
void PlaceWindow(uint32_t windowLinear, uint32_t videoOffset, bool syncView) {
    VideoWindow& w = WindowSlot(windowLinear);
    if (videoOffset != kWindowUnmapped && videoOffset >= g_memory.videoBytes)
        videoOffset = kWindowUnmapped;
    if (videoOffset != kWindowUnmapped && videoOffset % BackingPageBytes())
        Fault("video window offset not page aligned");
    const bool switched = (w.offset == kWindowUnmapped) != (videoOffset == kWindowUnmapped);
    w.linear = windowLinear;
    w.offset = videoOffset;
    w.shown = videoOffset == kWindowUnmapped ? 0 : std::min(kWindowBytes, g_memory.videoBytes - videoOffset);
    std::vector<int>& based = g_windows.windowBased;
    for (size_t i = 0; i < based.size();) {
        const int index = based[i];
        const uint32_t base = g_memory.table[index].Base();
        if (!g_memory.allocated[index] || base < kWindowRegionStart || base >= kWindowRegionEnd) {
            g_windows.listed[index] = false;
            based[i] = based.back();
            based.pop_back();
            continue;
        }
        if (base - windowLinear < kWindowBytes) Refresh(index);
        ++i;
    }
    // Switching a window on or off changes which selectors from elsewhere
    // reach into it: those need the whole table walked (mode sets only).
    if (switched) {
        for (int index = 1; index < kDescriptorCount; ++index)
            if (g_memory.allocated[index] && !g_windows.listed[index]) Refresh(index);
    }
    // A window switched off must not leave the bank over plain memory.
    if (syncView || switched || (!kViewsFollowWhenLooked && !g_windows.spanningList.empty())) {
        SyncView(w);
        return;
    }
    for (int index : g_windows.spanningList) {
        const uint32_t base = g_memory.table[index].Base();
        if (!ViewsCurrent(base, base + Reach(g_memory.table[index]))) Hide(index);
    }
}

}  // namespace

void MapVideoWindow(uint32_t windowLinear, uint32_t videoOffset) {
    PlaceWindow(windowLinear, videoOffset, /*syncView=*/true);
}

void SwitchVideoWindow(uint32_t windowLinear, uint32_t videoOffset) {
    PlaceWindow(windowLinear, videoOffset, /*syncView=*/false);
}

uint64_t WindowViewsMade() { return g_windows.viewsMade; }
bool WindowViewsFollowWhenLooked() { return kViewsFollowWhenLooked; }

}  // namespace detail

// --- Descriptors -------------------------------------------------------------

Selector AllocateDescriptors(uint16_t count) {
    if (count == 0 || !g_memory.booted) return 0;
    return AllocateOne(1, count);
}

void FreeDescriptor(Selector selector) {
    if (!Valid(selector) || g_memory.owned[IndexOf(selector)]) return;
    Release(IndexOf(selector));
}

Selector SegmentToDescriptor(uint16_t segment) {
    auto it = g_memory.segmentSelectors.find(segment);
    if (it != g_memory.segmentSelectors.end()) return it->second;
    Selector s = AllocateDescriptors(1);
    if (!s) return 0;
    SetByteLimit(s, uint32_t(segment) << 4, 0xFFFF);
    g_memory.owned[IndexOf(s)] = true;
    g_memory.segmentSelectors[segment] = s;
    return s;
}

bool GetDescriptor(Selector selector, Descriptor& out) {
    if (!Valid(selector)) return false;
    out = g_memory.table[IndexOf(selector)];
    return true;
}

bool SetDescriptor(Selector selector, const Descriptor& in) {
    if (!Valid(selector) || !(in.AccessRights() & kCodeOrData)) return false;
    g_memory.table[IndexOf(selector)] = in;
    Refresh(IndexOf(selector));
    return true;
}

uint32_t GetSegmentBase(Selector selector) {
    return Valid(selector) ? g_memory.table[IndexOf(selector)].Base() : 0;
}

uint32_t MapPhysical(uint32_t physical, uint32_t size) {
    uint64_t end = uint64_t(physical) + size;
    bool inFrameBuffer = physical >= kFrameBufferPhysical &&
                         end <= uint64_t(kFrameBufferPhysical) + g_memory.videoBytes;
    return size && g_memory.videoBytes && inFrameBuffer ? physical : 0;
}

// --- Global heap ---------------------------------------------------------------

namespace {

// A selector widened over a block of more than 1 MiB has a page-granular
// limit, which ends on a 4 KiB boundary past the block's last byte.  Such a
// block therefore takes whole pages of the heap, so that its limit covers
// nothing of the block after it.
constexpr uint32_t kByteGranularMax = 0x100000;
constexpr uint64_t kPageBytes = 0x1000;

uint64_t ReservedBytes(uint32_t size) {
    if (size <= kByteGranularMax) return size;
    return (uint64_t(size) + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// The program shows its own error (or none); this line tells the user how
// much it wanted and what the heap had, once per run: a program may go on
// trying smaller blocks.
void SayHeapTooSmall(uint32_t size) {
    if (g_memory.heapShortSaid) return;
    g_memory.heapShortSaid = true;
    std::fprintf(stderr,
                 "Orbex machine: the program asked for %u bytes of heap; the heap is %u bytes (ORBEX_MEMORY), "
                 "its largest free block %u bytes\n",
                 size, g_memory.heapBytes, g_memory.heap.Largest());
}

// The heap allocations draw from: the program's, or the host's in a
// HostHeapScope.
RangeAllocator& CurrentHeap() { return g_memory.hostAllocating ? g_memory.hostHeap : g_memory.heap; }

}  // namespace

HostHeapScope::HostHeapScope() : previous_(g_memory.hostAllocating) { g_memory.hostAllocating = true; }
HostHeapScope::~HostHeapScope() { g_memory.hostAllocating = previous_; }

void LimitAllocations(uint32_t count) { g_memory.allocationsLeft = count; }

Selector GlobalAllocFixed(uint32_t size) {
    if (size == 0 || !g_memory.booted) return 0;
    if (g_memory.allocationsLeft != kNoAllocationLimit && !g_memory.hostAllocating) {
        if (g_memory.allocationsLeft == 0) return 0;
        --g_memory.allocationsLeft;
    }
    uint32_t tiles = uint32_t((uint64_t(size) + kTileBytes - 1) / kTileBytes);
    if (tiles > kDescriptorCount) return 0;
    uint64_t reserved = ReservedBytes(size);
    if (reserved > UINT32_MAX) return 0;
    RangeAllocator& heap = CurrentHeap();
    uint32_t base = heap.Allocate(uint32_t(reserved));
    if (!base) {
        if (!g_memory.hostAllocating) SayHeapTooSmall(size);
        return 0;
    }
    Selector first = AllocateDescriptors(uint16_t(tiles));
    if (!first) {
        heap.Free(base, uint32_t(reserved));
        return 0;
    }
    for (uint32_t k = 0; k < tiles; ++k) {
        g_memory.owned[IndexOf(first) + k] = true;
        uint32_t rest = size - 1 - k * kTileBytes;
        SetByteLimit(Selector(first + k * kSelectorIncrement), base + k * kTileBytes,
                     std::min<uint32_t>(0xFFFF, rest));
    }
    g_memory.heapBlocks[IndexOf(first)] = {base, uint32_t(reserved), uint16_t(tiles)};
    return first;
}

void GlobalFreeBlock(Selector first) {
    if (!WellFormed(first)) return;
    HeapBlock& block = g_memory.heapBlocks[IndexOf(first)];
    if (block.tiles == 0) return;
    for (int k = 0; k < block.tiles; ++k) Release(IndexOf(first) + k);
    const bool host = block.base >= kHeapLinear + g_memory.heapBytes;
    (host ? g_memory.hostHeap : g_memory.heap).Free(block.base, block.reserved);
    block = {};
}

uint32_t LargestFreeBlock() { return CurrentHeap().Largest(); }
uint32_t TotalFreeMemory() { return CurrentHeap().Total(); }

// --- Conventional memory -------------------------------------------------------

DosBlock AllocDosMemory(uint32_t bytes) {
    if (bytes == 0 || bytes > kDosArenaEnd - kDosArenaStart || !g_memory.booted) return {};
    uint32_t base = g_memory.dos.Allocate(bytes);
    if (!base) return {};
    Selector s = AllocateDescriptors(1);
    if (!s) {
        g_memory.dos.Free(base, bytes);
        return {};
    }
    uint32_t paragraphs = (bytes + 15) / 16;
    SetByteLimit(s, base, paragraphs * 16 - 1);
    g_memory.owned[IndexOf(s)] = true;
    g_memory.dosBlocks[s] = {base, bytes};
    return {s, uint16_t(base >> 4)};
}

void FreeDosMemory(Selector selector) {
    auto it = g_memory.dosBlocks.find(selector);
    if (it == g_memory.dosBlocks.end()) return;
    g_memory.dos.Free(it->second.first, it->second.second);
    Release(IndexOf(selector));
    g_memory.dosBlocks.erase(it);
}

Selector BiosDataSelector() { return g_memory.biosData; }
Selector TextScreenSelector() { return g_memory.textScreen; }
Selector VideoWindowSelector() { return g_memory.videoWindow; }

// --- Resolve and faults ----------------------------------------------------------

namespace detail {

std::array<uint8_t*, 65536> resolvedHost{};
std::array<uint64_t, 65536> resolvedEnd{};

uint8_t* ResolveSlow(Selector selector, uint32_t offset, uint32_t count) {
    if (WellFormed(selector) && g_windows.hidden[IndexOf(selector)]) {
        SyncViews();
        if (uint64_t(offset) + (count ? count : 1) <= resolvedEnd[selector])
            return resolvedHost[selector] + offset;
    }
    char message[160];
    if (!Valid(selector)) {
        std::snprintf(message, sizeof message,
                      "selector %04Xh is not allocated (offset %08Xh, count %u)", selector,
                      offset, count);
    } else {
        const Descriptor& d = g_memory.table[IndexOf(selector)];
        std::snprintf(message, sizeof message,
                      "selector %04Xh offset %08Xh count %u outside limit %08Xh%s", selector,
                      offset, count, d.Limit(),
                      d.AccessRights() & kPresent ? "" : " (not present)");
    }
    Fault(message);
}

}  // namespace detail

uint8_t* LinearToHost(uint32_t linear, uint32_t count) {
    const uint64_t end = uint64_t(linear) + (count ? count : 1);
    if (TouchesWindow(linear, end)) {
#ifdef ORBEX_MACHINE_COPIED_MEMORY
        // A copied view is only a snapshot: inside a window, the bank itself,
        // as a selector there sees it.  (Mapped, the view is the bank's own
        // pages, and a pointer into it follows later remaps.)
        const VideoWindow* w = WindowAt(linear);
        if (w && end - w->linear <= w->shown)
            return detail::BackingHost(kFrameBufferPhysical + w->offset + (linear - w->linear));
#endif
        SyncViews();
    }
    if (!g_memory.booted || uint64_t(count ? count : 1) > BackedFrom(linear)) {
        char message[96];
        std::snprintf(message, sizeof message,
                      "linear address %08Xh count %u outside the machine's memory", linear, count);
        Fault(message);
    }
    return detail::BackingHost(linear);
}

FaultHandler SetFaultHandler(FaultHandler handler) {
    FaultHandler previous = g_faultHandler;
    g_faultHandler = handler;
    return previous;
}

void Fault(const char* message) {
    if (g_faultHandler) g_faultHandler(message);
    std::fprintf(stderr, "Machine fault: %s\n", message);
    std::fflush(stderr);
    std::fflush(stdout);
    detail::DisplayAbandon();
    _exit(kFaultExitCode);
}

}  // namespace orbex::machine
