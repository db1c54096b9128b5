/// \file
/// Selectors and memory: large blocks reached through one selector with
/// 32-bit offsets, descriptors for hardware memory, conventional memory for
/// the video BIOS, and block moves between such addresses.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace orbex {

/// A descriptor table index of the machine (0 is no selector).
using Selector = machine::Selector;

/// 32-bit offset plus 16-bit selector: how the 32-bit routines reach a block
/// larger than 64 KiB.
struct HugeAddress {
    /// Byte offset within the selector's block.
    uint32_t offset = 0;
    /// The block's selector.
    Selector selector = 0;
};

/// Host memory behind a HugeAddress, limit-checked for `count` bytes.  Every
/// routine that touches pixels resolves its whole run once, so a run that
/// leaves its block is a machine fault, never a stray write.
inline uint8_t* HostPointer(HugeAddress address, uint32_t count) {
    return machine::Resolve(address.selector, address.offset, count);
}
/// The address `bytes` further on in the same block (no check).
inline HugeAddress Advance(HugeAddress address, uint32_t bytes) {
    return {address.offset + bytes, address.selector};
}

/// Tiled 16:16 address: the selector of the n-th 64 KiB piece of a block is
/// the block's selector plus n times the selector increment.
struct TiledAddress {
    /// Offset within the 64 KiB piece.
    uint16_t offset = 0;
    /// The piece's selector.
    Selector selector = 0;
};

/// A new selector for the linear range of `size` bytes at `base` (limit
/// size - 1, page-granular from 1 MiB on); 0 when no descriptor is free.
/// Free it with machine::FreeDescriptor.
Selector CreateSelector(uint32_t base, uint32_t size);
/// The access-rights word of the selector's descriptor (bytes 5 and 6); 0
/// for a selector the machine does not know.
uint16_t GetAccessRights(Selector selector);
/// Sets the access-rights word of the selector's descriptor; nothing for
/// selector 0 or an unknown one.
void SetAccessRights(Selector selector, uint16_t rights);

/// AllocBlock retries a non-contiguous allocation at most this many times.
inline constexpr int kAllocBlockAttempts = 8;
/// Allocates a block of `size` bytes from the machine's global heap, reached
/// through `selector` with 32-bit offsets; selector is 0 when the heap has
/// no such block.  The caller owns the block and frees it with FreeBlock.
void AllocBlock(Selector& selector, uint32_t size);
/// Frees the block of AllocBlock and sets `selector` to 0; nothing for 0.
void FreeBlock(Selector& selector);

/// Copies `count` bytes from source to destination.  Both ranges are
/// limit-checked first (a machine fault, nothing written, when one leaves
/// its block); a destination before an overlapping source is allowed.
void MoveBlock(HugeAddress source, HugeAddress destination, uint32_t count);

/// @{
/// Moves `count` bytes between `file` and memory at the tiled address in
/// pieces of at most 32 KiB: direction 0 reads the file into memory, 1
/// writes memory to the file.  `done` gets the bytes moved; a short piece
/// ends the transfer.
void HugeFileTransfer(machine::DosFile& file, TiledAddress address, uint32_t count,
                      int direction, uint32_t& done);
/// The same pieces addressed through the block's own selector with 32-bit
/// offsets: a 16-bit tile would end inside a piece that starts at an offset
/// that is not a multiple of 32768, so a run may start anywhere in a block
/// only this way.
void FlatFileTransfer(machine::DosFile& file, HugeAddress address, uint32_t count,
                      int direction, uint32_t& done);
/// @}

}  // namespace orbex
