// Table construction for the DEFLATE decoder: the table blocks and their
// cache for the length of a decode, the canonical-code table builder, and
// the literal-pair table.
//
// Every comparison here is between lengths, counts, patterns and table
// entries, never a byte of the input as it arrives (lengths come Huffman
// coded and bit-packed), so the fuzz build leaves its comparisons untraced
// (fuzz/CMakeLists.txt) while its edges still count as coverage.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "formats/inflate.h"
#include "formats/inflate_internal.h"

namespace orbex::inflate {

uint8_t* liveBlocks[kDescriptorSlots] = {};
uint32_t literalPairs[1u << kPairBits];

namespace {

constexpr unsigned kMaxCodeBits = 16;

// ---------------------------------------------------------------------------
// Table blocks.  A table of 2^j entries is one block of 16 + 2^j * 8 bytes:
// the 16-bit block size and six reserved bytes, a header entry whose value
// is the far pointer of the next table built for the same code (0 for the
// last), and the entries, 8-byte aligned.
// ---------------------------------------------------------------------------
constexpr uint16_t kHeaderEntryOffset = 8;
constexpr uint16_t kEntriesOffset = 16;
// kMaxLookupBits bounds every table the builder makes: a first table has
// at most the lookup bits, and a sub-table at most as many bits as the
// first table (TableBits never passes its limit).
constexpr unsigned kMaxTableBits = kMaxLookupBits;

constexpr uint32_t TableBlockSize(unsigned bits) {
    return kEntriesOffset + (1u << bits) * sizeof(HuffmanEntry);
}
// The inverse of TableBlockSize, which the release path uses to find a
// block's cache list from its size field.
constexpr unsigned TableBitsOfSize(uint16_t blockSize) {
    const unsigned entries = (blockSize - kEntriesOffset) / sizeof(HuffmanEntry);
    return unsigned(std::countr_zero(entries));
}
// Every table size fits the 16-bit size field and reads back as its bits.
constexpr bool SizeFieldHoldsEveryTable() {
    for (unsigned bits = 0; bits <= kMaxTableBits; ++bits) {
        if (TableBlockSize(bits) > 0xFFFF) return false;
        if (TableBitsOfSize(uint16_t(TableBlockSize(bits))) != bits) return false;
    }
    return true;
}
static_assert(SizeFieldHoldsEveryTable());
constexpr uint32_t FarPointer(Selector selector, uint16_t offset) {
    return uint32_t(selector) << 16 | offset;
}
uint8_t* BlockHost(Selector selector, uint32_t size) {
    return HostPointer(HugeAddress{0, selector}, size);
}

uint16_t BlockSizeField(const uint8_t* block) {
    uint16_t size;
    std::memcpy(&size, block, 2);
    return size;
}
constexpr uint32_t kNextBlockField = kHeaderEntryOffset + offsetof(HuffmanEntry, value);
uint32_t NextBlockField(const uint8_t* block) {
    uint32_t next;
    std::memcpy(&next, block + kNextBlockField, 4);
    return next;
}
void SetNextBlockField(uint8_t* block, uint32_t next) {
    std::memcpy(block + kNextBlockField, &next, 4);
}

// While a decode runs, freed table blocks wait in per-size lists for the
// next block's tables instead of going back to the heap: a stream has one
// set of tables per block, so this saves a few heap calls per block.  The
// lists are emptied when the decode ends, on every path.
struct BlockCache {
    bool active = false;
    uint32_t head[kMaxTableBits + 1] = {};  // by table bits
};
BlockCache cache;

void ReleaseBlock(Selector selector, uint8_t* block) {
    if (cache.active) {
        unsigned bits = TableBitsOfSize(BlockSizeField(block));
        SetNextBlockField(block, cache.head[bits]);
        cache.head[bits] = FarPointer(selector, kEntriesOffset);
        return;
    }
    FreeBlock(selector);
}

void EmptyBlockCache() {
    for (uint32_t& head : cache.head) {
        while (head != 0) {
            Selector selector = FarSelector(head);
            uint8_t* block = BlockHost(selector, kEntriesOffset);
            head = NextBlockField(block);
            FreeBlock(selector);
        }
    }
    cache.active = false;
}

// A table block with every entry invalid, so that no pattern can reach an
// entry that was never written.  Returns the block's host memory (nullptr
// when no block can be had) and its selector.
uint8_t* AcquireBlock(unsigned bits, Selector& selector) {
    static_assert(std::size(BlockCache{}.head) == kMaxTableBits + 1);
    const uint32_t size = TableBlockSize(bits);
    uint32_t& head = cache.head[bits];
    if (cache.active && head != 0) {
        selector = FarSelector(head);
    } else {
        AllocBlock(selector, size);
        if (selector == 0) return nullptr;
    }
    uint8_t* block = BlockHost(selector, size);
    liveBlocks[DescriptorIndex(selector)] = block;
    if (cache.active && head == FarPointer(selector, kEntriesOffset)) head = NextBlockField(block);
    const uint16_t size16 = uint16_t(size);
    std::memcpy(block, &size16, 2);
    std::memset(block + 2, 0, kEntriesOffset - 2);
    // One invalid entry, then the filled part copied onto the rest, doubling
    // it each time: a few copies instead of a store per entry.
    const HuffmanEntry invalid{0, kOpInvalid, 0, 0, 0};
    uint8_t* entries = block + kEntriesOffset;
    std::memcpy(entries, &invalid, sizeof invalid);
    const uint32_t total = (1u << bits) * uint32_t(sizeof invalid);
    for (uint32_t done = sizeof invalid; done < total; done *= 2) {
        std::memcpy(entries + done, entries, std::min(done, total - done));
    }
    return block;
}

void WriteEntry(uint8_t* table, uint32_t index, const HuffmanEntry& entry) {
    std::memcpy(table + index * sizeof(HuffmanEntry), &entry, sizeof entry);
}

}  // namespace

void FreeHuffmanTables(HuffmanCode& code) {
    uint32_t far = code.handle;
    while (far != 0) {
        Selector selector = FarSelector(far);
        uint8_t* block = BlockHost(selector, kEntriesOffset);
        far = NextBlockField(block);
        ReleaseBlock(selector, block);
    }
    code = {};
}

void BeginTableCache() { cache.active = true; }
void EndTableCache() { EmptyBlockCache(); }

namespace {

// The canonical-code table builder: tables of at most `l` bits, each table
// with sub-tables covering exactly l bits, sub-tables sized to the codes
// below them.  Codes are walked in canonical order (by length, then symbol)
// with the code's bits reversed, as they arrive in the stream.
struct TableBuilder {
    const uint8_t* lengths;
    unsigned count, simpleCount;
    const uint16_t* base;
    const uint8_t* extra;
    HuffmanCode& code;

    unsigned counts[kMaxCodeBits + 1] = {};
    unsigned shortest = 0, longest = 0;
    int l = 0;
    int unused = 0;  // patterns no code takes
    uint16_t values[288 + 32] = {};  // symbols in canonical order
    unsigned valueCount = 0, next = 0;

    unsigned pattern[kMaxCodeBits + 1] = {};  // code bits where each open table began
    uint8_t* tables[kMaxCodeBits + 1] = {};   // entries of the open tables
    uint8_t* lastBlock = nullptr;
    unsigned tableEntries = 0;
    unsigned codeBits = 0;
    int level = -1;
    int covered = 0;  // bits resolved by the levels above the current table

    static unsigned Length(uint8_t length) { return std::min<unsigned>(length, kMaxCodeBits); }

    // Counts the lengths and checks them against the code space; unused
    // patterns become codes of the longest length that run out of values
    // and so get invalid entries.
    uint16_t CountCodes(unsigned lookupBits) {
        for (unsigned i = 0; i < count; ++i) counts[Length(lengths[i])]++;
        shortest = 1;
        while (counts[shortest] == 0) ++shortest;
        longest = kMaxCodeBits;
        while (counts[longest] == 0) --longest;
        // A code of only long codes holds fewer than 2^13 symbols, so it is
        // incomplete; its first table would outgrow the block size field.
        if (shortest > kMaxLookupBits) return InflateBadData;
        l = int(std::clamp(std::min(lookupBits, kMaxLookupBits), shortest, longest));
        covered = -l;
        unused = 1 << shortest;
        for (unsigned k = shortest; k < longest; ++k, unused <<= 1) {
            if ((unused -= int(counts[k])) < 0) return InflateBadCode;
        }
        if ((unused -= int(counts[longest])) < 0) return InflateBadCode;
        counts[longest] += unsigned(unused);
        return InflateOk;
    }

    void SortSymbols() {
        unsigned offsets[kMaxCodeBits + 2] = {};
        for (unsigned k = 1; k < longest; ++k) offsets[k + 1] = offsets[k] + counts[k];
        for (unsigned i = 0; i < count && i < std::size(values); ++i) {
            if (const unsigned k = Length(lengths[i])) values[offsets[k]++] = uint16_t(i);
        }
        valueCount = offsets[longest];
    }

    // Bits of the table a code of length k opens, with `left` more codes of
    // that length after it: as few as still hold every code of this prefix,
    // and never more than `limit`.  A table already at the limit grows no
    // further, whatever codes follow (an incomplete code whose shortest
    // length is the limit leaves patterns over at every length).
    unsigned TableBits(unsigned k, unsigned left, unsigned limit) const {
        unsigned bits = k - unsigned(covered);
        if (bits >= limit) return limit;
        unsigned patterns = 1u << bits;
        if (patterns <= left + 1) return bits;
        patterns -= left + 1;
        for (unsigned kk = k; ++bits < limit;) {
            patterns <<= 1;
            if (patterns <= counts[++kk]) break;
            patterns -= counts[kk];
        }
        return bits;
    }

    // Opens a table one level down, linked after the last block and, below
    // the first level, from its parent's entry.
    bool OpenTable(unsigned k, unsigned left) {
        ++level;
        covered += l;
        // l is at most kMaxTableBits, so the table fits its block's size field.
        const unsigned bits = TableBits(k, left, std::min(unsigned(int(longest) - covered), unsigned(l)));
        Selector selector = 0;
        uint8_t* block = AcquireBlock(bits, selector);
        if (block == nullptr) return false;
        const uint32_t far = FarPointer(selector, kEntriesOffset);
        if (lastBlock != nullptr) {
            SetNextBlockField(lastBlock, far);
        } else {
            code.handle = far;
        }
        lastBlock = block;
        tables[level] = block + kEntriesOffset;
        tableEntries = 1u << bits;
        if (level > 0) {
            pattern[level] = codeBits;
            const HuffmanEntry link{uint8_t(l), uint8_t(kOpLiteral + bits), uint8_t(l), 0, far};
            WriteEntry(tables[level - 1], codeBits >> (covered - l), link);
        }
        return true;
    }

    HuffmanEntry NextEntry(unsigned k) {
        const uint8_t bits = uint8_t(int(k) - covered);
        HuffmanEntry entry{bits, kOpInvalid, bits, 0, 0};
        if (next >= valueCount) return entry;
        const unsigned symbol = values[next++];
        if (symbol < simpleCount) {
            entry.op = symbol < 256 ? kOpLiteral : kOpEndOfBlock;
            entry.value = symbol;
        } else {
            entry.op = extra[symbol - simpleCount];
            entry.value = base[symbol - simpleCount];
            if (entry.op < kOpEndOfBlock) entry.used = uint8_t(bits + entry.op);
        }
        return entry;
    }

    // The entry goes at every index whose low bits are the code's bits.
    void Place(unsigned k, const HuffmanEntry& entry) {
        const unsigned stride = 1u << (int(k) - covered);
        for (unsigned j = codeBits >> covered; j < tableEntries; j += stride) {
            WriteEntry(tables[level], j, entry);
        }
    }

    // The next code of length k (bit-reversed increment); tables whose
    // prefix it leaves are closed.
    void AdvanceCode(unsigned k) {
        unsigned bit = 1u << (k - 1);
        while (codeBits & bit) {
            codeBits ^= bit;
            bit >>= 1;
        }
        codeBits ^= bit;
        while (level > 0 && (codeBits & ((1u << covered) - 1)) != pattern[level]) {
            --level;
            covered -= l;
        }
    }

    uint16_t Build() {
        for (unsigned k = shortest; k <= longest; ++k) {
            for (unsigned left = counts[k]; left-- > 0;) {
                while (int(k) > covered + l) {
                    if (!OpenTable(k, left)) return InflateNoMemory;
                }
                Place(k, NextEntry(k));
                AdvanceCode(k);
            }
        }
        return (unused != 0 && longest != 1) ? InflateBadData : InflateOk;
    }
};

}  // namespace

uint16_t BuildHuffmanTables(const uint8_t* lengths, unsigned count, unsigned simpleCount,
                            const uint16_t* base, const uint8_t* extra, unsigned lookupBits,
                            HuffmanCode& code) {
    code = {};
    TableBuilder builder{lengths, count, simpleCount, base, extra, code};
    // No lengths at all is an empty code.  One memcmp against zeros rather
    // than a compare per length, which a small table's build notices.
    static constexpr uint8_t kZeros[288] = {};
    if (count <= std::size(kZeros) && std::memcmp(lengths, kZeros, count) == 0) return InflateOk;
    if (uint16_t r = builder.CountCodes(lookupBits)) return r;  // nothing built
    code.lookupBits = uint8_t(builder.l);
    builder.SortSymbols();
    const uint16_t result = builder.Build();
    if (result == InflateNoMemory) FreeHuffmanTables(code);
    return result;
}
namespace {

// ---------------------------------------------------------------------------
// Literal pairs, built from the literal code's tables once a block, when the
// fast loop first runs for it.
// ---------------------------------------------------------------------------
// The literal code literalPairs was built for: its lengths and lookup bits.
// The pairs depend on nothing else, so a block whose literal code is the
// same (every fixed block, and a stream's blocks that repeat a code) uses
// them as they are instead of building 2^kPairBits entries again.
struct PairCode {
    uint8_t lengths[288] = {};
    unsigned count = 0;  // 0: literalPairs holds no code's pairs
    unsigned lookupBits = 0;
    bool Is(const uint8_t* l, unsigned n, unsigned bits) const {
        return count == n && lookupBits == bits && std::memcmp(lengths, l, n) == 0;
    }
};
PairCode pairCode;

// The literal that the low `avail` bits of `pattern` start with: false when
// they start with another symbol, an invalid pattern or a code longer than
// `avail`.  An entry of k bits sits at every index with the same low k bits,
// so the bits above `avail` (zero here) do not change it.
bool LiteralOf(const uint8_t* root, unsigned rootBits, uint32_t pattern, unsigned avail,
               unsigned& length, uint8_t& literal) {
    HuffmanEntry e = ReadEntry(root, pattern & LowMask(rootBits));
    unsigned used = 0;
    while (e.op > kOpLiteral) {
        if (e.op == kOpInvalid || (used += e.bits) > avail) return false;
        pattern >>= e.bits;
        e = ReadEntry(SubTable(e), pattern & LowMask(e.op - kOpLiteral));
    }
    if (e.op != kOpLiteral || (used += e.bits) > avail) return false;
    length = used;
    literal = uint8_t(e.value);
    return true;
}

uint32_t SingleLiteral(const uint8_t* root, unsigned rootBits, uint32_t pattern) {
    unsigned length = 0;
    uint8_t literal = 0;
    if (!LiteralOf(root, rootBits, pattern, kPairBits, length, literal)) return 0;
    return length | 1u << 8 | uint32_t(literal) << 16;
}

// The first literal of every pattern.  A root entry that is no link decides
// it by the pattern's low bits alone, so the first 2^rootBits patterns'
// results repeat through the table; only patterns under a link are walked
// one by one.
void BuildSingleLiterals(const uint8_t* root, unsigned rootBits) {
    constexpr uint32_t kPatterns = 1u << kPairBits;
    const uint32_t span = std::min(1u << rootBits, kPatterns);
    for (uint32_t j = 0; j < span; ++j) {
        // A literal's own entry decides at once; links and other symbols
        // take the walk.
        const HuffmanEntry e = ReadEntry(root, j);
        literalPairs[j] = e.op == kOpLiteral && e.bits <= kPairBits
                              ? e.bits | 1u << 8 | (e.value & 0xFF) << 16
                              : SingleLiteral(root, rootBits, j);
    }
    for (uint32_t i = span; i < kPatterns; i += span) {
        std::memcpy(literalPairs + i, literalPairs, span * sizeof literalPairs[0]);
    }
    for (uint32_t j = 0; j < span; ++j) {
        const uint8_t op = ReadEntry(root, j).op;
        if (op <= kOpLiteral || op == kOpInvalid) continue;
        for (uint32_t i = j + span; i < kPatterns; i += span) {
            literalPairs[i] = SingleLiteral(root, rootBits, i);
        }
    }
}

// Patterns that start with a length code of the root table whose extra
// bits fit the pattern after it: the whole length.  The extra bits make
// the entry depend on more than the root's bits, so each length entry of
// the root is written at every pattern above it (a root of kPairBits or
// more bits is looked at in its first kPairBits only).
void AddLengths(const uint8_t* root, unsigned rootBits) {
    const unsigned bits = std::min(rootBits, kPairBits);
    for (uint32_t j = 0; j < (1u << bits); ++j) {
        const HuffmanEntry e = ReadEntry(root, j);
        if (e.op >= kOpEndOfBlock || e.bits + e.op > kPairBits) continue;
        for (uint32_t i = j; i < (1u << kPairBits); i += 1u << bits) {
            const uint32_t length = e.value + (i >> e.bits & LowMask(e.op));
            literalPairs[i] = (e.bits + e.op) | kPairLength | length << 16;
        }
    }
}

// Each pattern that starts with a literal of `la` bits holds the pair of
// that literal and the first literal of the pattern's bits after it, when
// that one fits the bits left.  A literal's patterns are its root index j
// (j below 2^la: its first copy in the root) with every k above it, and the
// literal after it is the single of pattern k (whose top bits, zero, do not
// change its first code), so each literal writes 2^(kPairBits - la) entries
// and one short enough to be followed by the shortest literal is all that
// need be looked at: on a code whose literals are long, few or none.  A
// literal under a link could only pair with a literal of a bit or two; it
// is left single, which decodes the same.
void BuildLiteralPairs(const uint8_t* root, unsigned rootBits, unsigned shortest) {
    BuildSingleLiterals(root, rootBits);
    AddLengths(root, rootBits);
    if (2 * shortest > kPairBits) return;  // no two literals fit a pattern
    const unsigned longestFirst = std::min(kPairBits - shortest, rootBits);
    // What a second literal adds to a pair, from the singles of the
    // patterns of the bits left after the shortest literal (before pairs
    // replace them): the pair's second literal and count, and its bits in
    // the low byte, which a first literal's entry then completes with one
    // add.  A pattern that starts with no literal gets bits too many to fit.
    uint32_t seconds[1u << (kPairBits - 1)];
    for (uint32_t k = 0; k < (1u << (kPairBits - shortest)); ++k) {
        const uint32_t single = literalPairs[k];
        seconds[k] = (single & kPairLiterals) != 0
                         ? (single & 0xFF0000) << 8 | 2u << 8 | (single & 0xFF)
                         : 0xFF;
    }
    for (uint32_t j = 0; j < (1u << longestFirst); ++j) {
        const HuffmanEntry e = ReadEntry(root, j);
        const unsigned la = e.bits;
        if (e.op != kOpLiteral || la > longestFirst || j >= (1u << la)) continue;
        const uint32_t first = literalPairs[j];
        const uint32_t add = (first & 0xFF0000) | la;
        const unsigned room = kPairBits - la;
        // Without branches: whether a pattern pairs follows the data, which
        // a branch would guess wrong half the time.
        for (uint32_t k = 0; k < (1u << room); ++k) {
            const uint32_t second = seconds[k];
            literalPairs[j | k << la] = (second & 0xFF) <= room ? second + add : first;
        }
    }
}

}  // namespace

void UsePairsOf(const uint8_t* root, unsigned rootBits, const uint8_t* lengths, unsigned count) {
    if (pairCode.Is(lengths, count, rootBits)) return;
    pairCode.count = 0;
    unsigned shortest = kPairBits + 1;  // of the literals' codes
    for (unsigned i = 0; i < std::min(count, 256u); ++i) {
        if (lengths[i] != 0) shortest = std::min<unsigned>(shortest, lengths[i]);
    }
    BuildLiteralPairs(root, rootBits, shortest);
    std::memcpy(pairCode.lengths, lengths, count);
    pairCode.count = count;
    pairCode.lookupBits = rootBits;
}

}  // namespace orbex::inflate
