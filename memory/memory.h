// Selectors and memory: large blocks reached through one selector with
// 32-bit offsets, descriptors for hardware memory, conventional memory for
// the video BIOS, and block moves between such addresses.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace orbex {

using Selector = machine::Selector;

// 32-bit offset plus 16-bit selector: how the 32-bit routines reach a block
// larger than 64 KiB.
struct HugeAddress {
    uint32_t offset = 0;
    Selector selector = 0;
};

// Host memory behind a HugeAddress, limit-checked for `count` bytes.  Every
// routine that touches pixels resolves its whole run once, so a run that
// leaves its block is a machine fault, never a stray write.
inline uint8_t* HostPointer(HugeAddress address, uint32_t count) {
    return machine::Resolve(address.selector, address.offset, count);
}
inline HugeAddress Advance(HugeAddress address, uint32_t bytes) {
    return {address.offset + bytes, address.selector};
}

// Tiled 16:16 address: the selector of the n-th 64 KiB piece of a block is
// the block's selector plus n times the selector increment.
struct TiledAddress {
    uint16_t offset = 0;
    Selector selector = 0;
};

Selector CreateSelector(uint32_t base, uint32_t size);
uint16_t GetAccessRights(Selector selector);
void SetAccessRights(Selector selector, uint16_t rights);

// AllocBlock retries a non-contiguous allocation at most this many times.
inline constexpr int kAllocBlockAttempts = 8;
void AllocBlock(Selector& selector, uint32_t size);
void FreeBlock(Selector& selector);

void MoveBlock(HugeAddress source, HugeAddress destination, uint32_t count);

// direction 0 = read from the file into memory, 1 = write memory to the file.
void HugeFileTransfer(machine::DosFile& file, TiledAddress address, uint32_t count,
                      int direction, uint32_t& done);
// The same pieces addressed through the block's own selector with 32-bit
// offsets: a 16-bit tile would end inside a piece that starts at an offset
// that is not a multiple of 32768, so a run may start anywhere in a block
// only this way.
void FlatFileTransfer(machine::DosFile& file, HugeAddress address, uint32_t count,
                      int direction, uint32_t& done);

}  // namespace orbex
