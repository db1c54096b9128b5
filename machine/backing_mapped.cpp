// The mapped form of the machine's memory (machine/backing.h): linear
// address n is arena + n in one reservation of host address space; only the
// backed regions are mapped, everything else stays PROT_NONE.
#ifndef ORBEX_MACHINE_COPIED_MEMORY

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/backing.h"
#include "machine/internal.h"

namespace orbex::machine::detail {
namespace {

constexpr uint64_t kAddressSpace = uint64_t(1) << 32;
constexpr uint32_t kWindowBytes = 0x10000;

struct Mapped {
    uint8_t* arena = nullptr;  // linear address 0
    int conventionalFd = -1;
    int videoFd = -1;
};

Mapped g_mapped;

// The host refused what the machine is made of: there is no machine to go
// on with.  A file-size limit is the likely cause of a refused memfd size
// (its pages count as a file's), so the report names it.
[[noreturn]] void Die(const char* what, uint64_t bytes) {
    const int error = errno;
    std::fprintf(stderr, "Orbex machine: %s (%llu bytes) failed: %s", what, static_cast<unsigned long long>(bytes),
                 std::strerror(error));
    if (error == EFBIG)
        std::fprintf(stderr, "; the machine's memory is kept in files, which the file-size limit "
                             "(ulimit -f) must allow to grow that large");
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    DisplayAbandon();
    _exit(kMachineFailureExitCode);
}

// `populate` fills the page tables at once: a window's view is remapped when
// it is looked through, and faulting its 16 pages in one by one afterwards
// costs more than the map.
void MapShared(int fd, uint32_t linear, uint32_t bytes, off_t fileOffset, bool populate = false) {
    void* p = mmap(g_mapped.arena + linear, bytes, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_FIXED | (populate ? MAP_POPULATE : 0), fd, fileOffset);
    if (p == MAP_FAILED) Die("mapping memory", bytes);
}

int NewMemfd(const char* name, uint32_t bytes) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, bytes) != 0) Die("creating machine memory", bytes);
    return fd;
}

}  // namespace

uint32_t BackingPageBytes() { return uint32_t(sysconf(_SC_PAGESIZE)); }

void BackingBoot(const BackedRegions& r) {
    BackingShutdown();
    void* arena = mmap(nullptr, kAddressSpace, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (arena == MAP_FAILED) Die("reserving the address space", kAddressSpace);
    g_mapped.arena = static_cast<uint8_t*>(arena);
    g_mapped.conventionalFd = NewMemfd("orbex-conventional", r.conventionalBytes);
    MapShared(g_mapped.conventionalFd, 0, r.conventionalBytes, 0);
    if (mmap(g_mapped.arena + r.heapLinear, r.heapBytes, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0) == MAP_FAILED)
        Die("mapping the heap", r.heapBytes);
    if (r.videoBytes) {
        g_mapped.videoFd = NewMemfd("orbex-video", r.videoBytes);
        MapShared(g_mapped.videoFd, r.videoLinear, r.videoBytes, 0);
    }
}

void BackingShutdown() {
    if (g_mapped.arena) munmap(g_mapped.arena, kAddressSpace);
    if (g_mapped.conventionalFd >= 0) close(g_mapped.conventionalFd);
    if (g_mapped.videoFd >= 0) close(g_mapped.videoFd);
    g_mapped = {};
}

uint8_t* BackingHost(uint32_t linear) { return g_mapped.arena + linear; }

void BackingShowWindow(uint32_t linear, uint32_t videoOffset, uint32_t shown) {
    if (videoOffset == kWindowUnmapped) shown = 0;
    if (shown) MapShared(g_mapped.videoFd, linear, shown, videoOffset, /*populate=*/true);
    if (shown < kWindowBytes)  // past the end of video memory: plain memory
        MapShared(g_mapped.conventionalFd, linear + shown, kWindowBytes - shown, linear + shown);
}

}  // namespace orbex::machine::detail

#endif
