// What the decoder (inflate.cpp) and its table construction
// (inflate_tables.cpp) share: reading table entries and following links,
// the lifetime of a decode's table blocks, and the literal-pair table.
#pragma once

#include <cstdint>
#include <cstring>

#include "formats/inflate.h"
#include "memory/memory.h"

namespace orbex::inflate {

// A mask of the low n bits, n <= 16, computed: a lookup in a mask table
// would add a load to the decoder's chain of dependent steps.
inline uint32_t LowMask(unsigned n) { return (1u << n) - 1; }

// Lookup bits are clamped to this, and a first table's index never has
// more bits (a code whose shortest length exceeds it gets no tables).
inline constexpr unsigned kMaxLookupBits = 12;

// Far pointers are selector << 16 | offset and point at a table's first
// entry.
constexpr Selector FarSelector(uint32_t far) { return Selector(far >> 16); }

// Host memory of the live table blocks by descriptor index, filled when a
// block is acquired (and its whole extent resolved once), so that following
// a link in the decoder's inner loop is one array load.
inline constexpr unsigned kDescriptorSlots = 8192;
extern uint8_t* liveBlocks[kDescriptorSlots];
inline unsigned DescriptorIndex(Selector selector) {
    return unsigned(selector >> 3) % kDescriptorSlots;
}

inline HuffmanEntry ReadEntry(const uint8_t* table, uint32_t index) {
    HuffmanEntry entry;
    std::memcpy(&entry, table + index * sizeof(HuffmanEntry), sizeof entry);
    return entry;
}
inline const uint8_t* SubTable(const HuffmanEntry& link) {
    return liveBlocks[DescriptorIndex(FarSelector(link.value))] + (link.value & 0xFFFF);
}

// While a decode runs (from BeginTableCache to EndTableCache), freed table
// blocks wait for the next block's tables instead of going back to the
// heap.  EndTableCache returns them all; the decoder calls it on every path.
void BeginTableCache();
void EndTableCache();

// Literal pairs.  On data that compresses little most symbols are literals,
// and a lookup per literal bounds the decoder.  For every pattern of
// kPairBits bits this table holds the one or two literals that the
// pattern's first codes decode to, when those codes are literals and fit the
// pattern together: bits used (byte 0), literals (byte 1: 0 when the first
// code is no literal or too long), the first literal (byte 2) and the second
// (byte 3).  On data made mostly of matches the length codes bound it
// instead: a pattern that starts with a length code whose code and extra
// bits fit it holds the bits used, kPairLength in byte 1 and the whole match
// length (3 to 258) in bytes 2 and 3, so that a length takes one lookup.
inline constexpr unsigned kPairBits = 11;
inline constexpr uint32_t kPairLiterals = 0x0300;  // the literal count's bits, in place
inline constexpr uint32_t kPairLength = 0x8000;    // a length's flag, in place
extern uint32_t literalPairs[1u << kPairBits];
static_assert(3 * kPairBits <= 56, "three pair lookups fit one refill");

// Makes literalPairs hold the pairs of the literal code with these `count`
// lengths, whose root table of `rootBits` bits is `root`.
void UsePairsOf(const uint8_t* root, unsigned rootBits, const uint8_t* lengths, unsigned count);

}  // namespace orbex::inflate
