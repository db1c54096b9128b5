// The machine the fuzz targets run on: booted once per process, headless,
// on the virtual clock, its console captured (and an Enter waiting for the
// start-up's prompt when no driver works).
#pragma once

#include <vector>

#include "core/startup.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace orbex::fuzzing {

// Boots the machine on the first call; with `library` the library starts too.
inline void BootOnce(bool library) {
    static bool booted = false;
    if (booted) return;
    machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.captureConsole = true;
    config.stdinText = "\n";
    machine::Boot(config);
    if (library) StartOrbex();
    booted = true;
}

// Memory that runs out, as one byte of the input picks it, for the load that
// follows: a quarter of the values leave the heap alone, a quarter leave it
// (m & 63)^2 * 64 bytes (0 to 254 KiB) by taking the rest with filler
// blocks, and half let (m & 127) more allocations succeed and fail every
// one after.  Everything is given back when the object goes.
class ScarceMemory {
public:
    explicit ScarceMemory(uint8_t m) {
        if (m >= 0x80) {
            machine::LimitAllocations(m & 0x7F);
        } else if (m >= 0x40) {
            LeaveFree(uint32_t(m & 0x3F) * (m & 0x3F) * 64);
        }
    }
    ~ScarceMemory() {
        machine::LimitAllocations(machine::kNoAllocationLimit);
        for (Selector& s : fillers_) FreeBlock(s);
    }
    ScarceMemory(const ScarceMemory&) = delete;
    ScarceMemory& operator=(const ScarceMemory&) = delete;

private:
    // One free region of `budget` bytes is left: a block of that size is
    // held while fillers take everything else, then given back.  Blocks
    // above 1 MiB take whole pages, so the largest free block may be had
    // only rounded down; smaller fillers take the tail.
    void LeaveFree(uint32_t budget) {
        Selector reserve = 0;
        if (budget > 0) AllocBlock(reserve, budget);
        for (uint32_t size = machine::LargestFreeBlock(); size > 0;) {
            Selector s = 0;
            AllocBlock(s, size > (1u << 20) ? size & ~0xFFFu : size);
            if (s != 0) {
                fillers_.push_back(s);
                size = machine::LargestFreeBlock();
            } else {
                size /= 2;
            }
        }
        FreeBlock(reserve);
    }
    std::vector<Selector> fillers_;
};

}  // namespace orbex::fuzzing
