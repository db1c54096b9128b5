// Selectors, blocks and block moves over the machine's DPMI services.
#include "memory/memory.h"

#include <algorithm>
#include <cstring>

namespace orbex {
namespace {

constexpr uint32_t kPieceBytes = 0x10000;
constexpr uint32_t kPageLimitFrom = 0x100000;
constexpr uint32_t kFilePieceBytes = 32768;
constexpr uint8_t kDefaultSizeBit = 0x40;  // descriptor byte 6

// Limit of a segment of `size` bytes: byte-granular up to 1 MiB, in pages
// beyond (the 20-bit field cannot hold more bytes).
void SetSizeLimit(machine::Descriptor& d, uint32_t size) {
    uint32_t limit = size ? size - 1 : 0;
    if (limit >= kPageLimitFrom)
        d.SetLimitField(limit >> 12, true);
    else
        d.SetLimitField(limit, false);
    d.bytes[6] &= uint8_t(~kDefaultSizeBit);  // 16-bit segment
}

}  // namespace

Selector CreateSelector(uint32_t base, uint32_t size) {
    Selector selector = machine::AllocateDescriptors(1);
    if (!selector) return 0;
    machine::Descriptor d;
    if (!machine::GetDescriptor(selector, d)) return 0;
    d.SetBase(base);
    SetSizeLimit(d, size);
    return machine::SetDescriptor(selector, d) ? selector : 0;
}

uint16_t GetAccessRights(Selector selector) {
    machine::Descriptor d;
    if (!machine::GetDescriptor(selector, d)) return 0;
    return uint16_t(d.bytes[5] | d.bytes[6] << 8);
}

void SetAccessRights(Selector selector, uint16_t rights) {
    machine::Descriptor d;
    if (!selector || !machine::GetDescriptor(selector, d)) return;
    d.bytes[5] = uint8_t(rights);
    d.bytes[6] = uint8_t(rights >> 8);
    machine::SetDescriptor(selector, d);
}

namespace {

bool PiecesContiguous(Selector first, uint32_t size) {
    uint32_t pieces = size / kPieceBytes + (size % kPieceBytes ? 1 : 0);
    uint32_t base = machine::GetSegmentBase(first);
    for (uint32_t k = 1; k < pieces; ++k) {
        Selector tile = Selector(first + k * machine::kSelectorIncrement);
        if (machine::GetSegmentBase(tile) != base + k * kPieceBytes) return false;
    }
    return true;
}

bool WidenFirstSelector(Selector first, uint32_t size) {
    machine::Descriptor d;
    if (!machine::GetDescriptor(first, d)) return false;
    SetSizeLimit(d, size);
    return machine::SetDescriptor(first, d);
}

}  // namespace

// The platform's blocks are contiguous, so the first attempt succeeds; the
// retry only matters for a host that scatters the pieces of a block.
void AllocBlock(Selector& selector, uint32_t size) {
    for (int attempt = 0; attempt < kAllocBlockAttempts; ++attempt) {
        selector = machine::GlobalAllocFixed(size);
        if (!selector) return;
        if (PiecesContiguous(selector, size) && WidenFirstSelector(selector, size)) return;
        machine::GlobalFreeBlock(selector);
        selector = 0;
        if (machine::LargestFreeBlock() < size) return;
    }
}

void FreeBlock(Selector& selector) {
    if (!selector) return;
    machine::GlobalFreeBlock(selector);
    selector = 0;
}

// Forward copy.  Both ranges are resolved once, so a move that leaves either
// block faults before a byte is written.  Overlap with the destination before
// the source copies correctly; the other overlap is not allowed.
void MoveBlock(HugeAddress source, HugeAddress destination, uint32_t count) {
    if (count == 0) return;
    const uint8_t* from = HostPointer(source, count);
    uint8_t* to = HostPointer(destination, count);
    std::memmove(to, from, count);
}

namespace {

// Moves `count` bytes in pieces of at most 32768, piece k at `memoryAt`
// (bytes done so far, piece size); stops at the first short piece.
template <typename MemoryAt>
void TransferPieces(machine::DosFile& file, uint32_t count, int direction, uint32_t& done,
                    MemoryAt memoryAt) {
    done = 0;
    while (done < count) {
        uint32_t piece = std::min(kFilePieceBytes, count - done);
        uint8_t* memory = memoryAt(done, piece);
        uint32_t moved = 0;
        if (direction == 0)
            machine::FileBlockRead(file, memory, piece, &moved);
        else
            machine::FileBlockWrite(file, memory, piece, &moved);
        done += moved;
        if (moved < piece) return;
    }
}

}  // namespace

// Each piece lies 32768 bytes further on: the 16-bit offset advances and,
// past 0xFFFF, the selector moves to the next tile.
void HugeFileTransfer(machine::DosFile& file, TiledAddress address, uint32_t count,
                      int direction, uint32_t& done) {
    TransferPieces(file, count, direction, done, [&](uint32_t at, uint32_t piece) {
        const uint32_t offset = uint32_t{address.offset} + at;
        const auto tile = Selector(address.selector + (offset >> 16) * machine::kSelectorIncrement);
        return machine::Resolve(tile, offset & 0xFFFF, piece);
    });
}

void FlatFileTransfer(machine::DosFile& file, HugeAddress address, uint32_t count,
                      int direction, uint32_t& done) {
    TransferPieces(file, count, direction, done, [&](uint32_t at, uint32_t piece) {
        return HostPointer(Advance(address, at), piece);
    });
}

}  // namespace orbex
