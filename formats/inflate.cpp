// The DEFLATE decoder.
//
// Two loops decode the literal/length codes.  The fast loop runs while at
// least 16 input bytes are in the source's run and the window has room for a
// whole match and six literals: it refills the 64-bit bit buffer with one
// unaligned load per round, decodes runs of literals one or two per lookup
// through a table of literal pairs, and copies matches in 16-byte pieces.
// The careful loop handles one symbol at a time with the byte-at-a-time
// source, the window flush and the window wrap.
#include "formats/inflate.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace orbex {

namespace inflate {

HugeAddress window;
uint16_t windowPos = 0;
uint64_t bitBuffer = 0;
uint8_t bitCount = 0;
InflateByteSource NextInputByte = nullptr;
InflateFlush FlushWindow = nullptr;
const uint8_t* inputNext = nullptr;
const uint8_t* inputEnd = nullptr;
uint16_t inputError = 0;

namespace {

// RFC 1951 tables.  Length codes 286 and 287 and distance codes 30 and 31
// exist in the fixed code but are invalid in the data.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,
                                      17, 19, 23, 27, 31, 35, 43, 51,  59,  67,  83,
                                      99, 115, 131, 163, 195, 227, 258, 0, 0};
constexpr uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,
                                        17,   25,   33,   49,   65,   97,    129,   193,
                                        257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                        4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr uint32_t kMask[17] = {0x0000, 0x0001, 0x0003, 0x0007, 0x000F, 0x001F,
                                0x003F, 0x007F, 0x00FF, 0x01FF, 0x03FF, 0x07FF,
                                0x0FFF, 0x1FFF, 0x3FFF, 0x7FFF, 0xFFFF};

// A mask of the low n bits, n <= 16, computed: a lookup in the mask table
// would add a load to the decoder's chain of dependent steps.
inline uint32_t LowMask(unsigned n) { return (1u << n) - 1; }

constexpr unsigned kMaxCodeBits = 16;
constexpr unsigned kWindowMask = kInflateWindowSize - 1;
constexpr unsigned kMaxMatch = 258;
// Room for six literals and a match.
constexpr unsigned kFastWindowLimit = kInflateWindowSize - kMaxMatch - 6;
// A refill loads 8 bytes; a symbol with its extra bits and its distance
// takes at most 15 + 5 + 15 + 13 = 48 of the 56 or more bits it leaves.
constexpr unsigned kFastInputBytes = 8;
static_assert(15 + 5 + 15 + 13 <= 56);

// ---------------------------------------------------------------------------
// Table blocks.  A table of 2^j entries is one block of 16 + 2^j * 8 bytes:
// the 16-bit block size and six reserved bytes, a header entry whose value
// is the far pointer of the next table built for the same code (0 for the
// last), and the entries, 8-byte aligned.  Far pointers are
// selector << 16 | offset and point at a table's first entry.
// ---------------------------------------------------------------------------
constexpr uint16_t kHeaderEntryOffset = 8;
constexpr uint16_t kEntriesOffset = 16;
// Lookup bits are clamped to this.  It bounds every table the builder
// makes: a first table has at most the lookup bits, and a sub-table at most
// as many bits as the first table (TableBits never passes its limit).
constexpr unsigned kMaxLookupBits = 12;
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
constexpr Selector FarSelector(uint32_t far) { return Selector(far >> 16); }

uint8_t* BlockHost(Selector selector, uint32_t size) {
    return HostPointer(HugeAddress{0, selector}, size);
}

// Host memory of the live table blocks by descriptor index, filled when a
// block is acquired (and its whole extent resolved once), so that following
// a link in the decoder's inner loop is one array load.
constexpr unsigned kDescriptorSlots = 8192;
uint8_t* liveBlocks[kDescriptorSlots] = {};
unsigned DescriptorIndex(Selector selector) { return unsigned(selector >> 3) % kDescriptorSlots; }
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
    const HuffmanEntry invalid{0, kOpInvalid, 0, 0};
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
            const HuffmanEntry link{uint8_t(l), uint8_t(kOpLiteral + bits), 0, far};
            WriteEntry(tables[level - 1], codeBits >> (covered - l), link);
        }
        return true;
    }

    HuffmanEntry NextEntry(unsigned k) {
        HuffmanEntry entry{uint8_t(int(k) - covered), kOpInvalid, 0, 0};
        if (next >= valueCount) return entry;
        const unsigned symbol = values[next++];
        if (symbol < simpleCount) {
            entry.op = symbol < 256 ? kOpLiteral : kOpEndOfBlock;
            entry.value = symbol;
        } else {
            entry.op = extra[symbol - simpleCount];
            entry.value = base[symbol - simpleCount];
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
// The decoder's working copy of the module state.
// ---------------------------------------------------------------------------
struct Decoder {
    uint64_t bits = 0;
    unsigned count = 0;
    const uint8_t* in = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* runStart = nullptr;  // first byte of the source's current run
    uint8_t* win = nullptr;
    unsigned pos = 0;
    bool wrapped = false;  // 32768 bytes or more have been produced
    // Zero bytes put in after the source failed.  Bits from them may be
    // looked at (a lookup needs its full width) but never used.
    unsigned padding = 0;
    uint16_t sourceError = 0;

    bool PaddingUsed() const { return padding != 0 && count < 8 * padding; }
    uint16_t Fail(uint16_t result) const { return PaddingUsed() ? sourceError : result; }

    bool FetchByte(uint8_t& byte) {
        if (in < end) {
            byte = *in++;
            return true;
        }
        if (sourceError == 0) {
            inputNext = in;
            inputEnd = end;
            inputError = 0;
            byte = NextInputByte();
            in = inputNext;
            end = inputEnd;
            runStart = in;
            if (inputError == 0) return true;
            sourceError = inputError;
        }
        byte = 0;
        return ++padding <= 8;
    }
    // Needs n <= 32 bits in the buffer.
    bool Need(unsigned n) {
        while (count < n) {
            uint8_t byte;
            if (!FetchByte(byte)) return false;
            bits |= uint64_t(byte) << count;
            count += 8;
        }
        return true;
    }
    void Drop(unsigned n) {
        bits >>= n;
        count -= n;
    }
    uint32_t Peek(unsigned n) const { return uint32_t(bits) & kMask[n]; }
    // Takes n bits; false when they cannot be had or were padding.
    bool Take(unsigned n, uint32_t& value) {
        if (!Need(n)) return false;
        value = Peek(n);
        Drop(n);
        return !PaddingUsed();
    }

    // Bits above `count` may hold the start of the next input byte after a
    // refill; the careful code ORs bytes in and needs them clear.
    void ClearSpareBits() { bits &= count >= 64 ? ~0ull : (1ull << count) - 1; }

    uint16_t Flush(unsigned n) {
        windowPos = uint16_t(n);
        return FlushWindow(uint16_t(n));
    }
    // Moves the window position on by n bytes just stored; a full window is
    // flushed and starts again at 0.
    uint16_t Advance(unsigned n) {
        pos += n;
        if (pos < kInflateWindowSize) return InflateOk;
        pos = 0;
        wrapped = true;
        return Flush(kInflateWindowSize);
    }
    uint16_t Put(uint8_t byte) {
        win[pos] = byte;
        return Advance(1);
    }
};

HuffmanEntry ReadEntry(const uint8_t* table, uint32_t index) {
    HuffmanEntry entry;
    std::memcpy(&entry, table + index * sizeof(HuffmanEntry), sizeof entry);
    return entry;
}
inline const uint8_t* SubTable(const HuffmanEntry& link) {
    return liveBlocks[DescriptorIndex(FarSelector(link.value))] + (link.value & 0xFFFF);
}
const uint8_t* RootTable(const HuffmanCode& code) {
    if (code.handle == 0) return nullptr;
    return HostPointer(HugeAddress{code.handle & 0xFFFF, FarSelector(code.handle)},
                       sizeof(HuffmanEntry) << code.lookupBits);
}

// ---------------------------------------------------------------------------
// Literal pairs.  On data that compresses little most symbols are literals,
// and a lookup per literal bounds the decoder.  For every pattern of
// kPairBits bits this table holds the one or two literals that the
// pattern's first codes decode to, when those codes are literals and fit the
// pattern together: bits used (byte 0), literals (byte 1: 0 when the first
// code is no literal or too long), the first literal (byte 2) and the second
// (byte 3).  It is built from the literal code's tables once a block, when
// the fast loop first runs for it.
// ---------------------------------------------------------------------------
constexpr unsigned kPairBits = 11;
uint32_t literalPairs[1u << kPairBits];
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
static_assert(3 * kPairBits <= 56, "three pair lookups fit one refill");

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
    for (uint32_t j = 0; j < span; ++j) literalPairs[j] = SingleLiteral(root, rootBits, j);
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

// Each pattern's second literal is the first literal of the pattern shifted
// past the first, when it fits the bits left (the shifted pattern's top bits
// are zero, which do not change its first code).
void BuildLiteralPairs(const uint8_t* root, unsigned rootBits) {
    BuildSingleLiterals(root, rootBits);
    // Downwards: i >> used is below i (or i itself at 0), not yet a pair.
    for (uint32_t i = 1u << kPairBits; i-- > 0;) {
        const uint32_t first = literalPairs[i];
        if ((first & 0xFF00) == 0) continue;
        const unsigned used = first & 0xFF;
        const uint32_t second = literalPairs[i >> used];
        if ((second & 0xFF00) == 0 || used + (second & 0xFF) > kPairBits) continue;
        literalPairs[i] = (used + (second & 0xFF)) | 2u << 8 | (first & 0xFF0000) |
                          (second & 0xFF0000) << 8;
    }
}

// Copies a match inside the fast window limit and without a wrap of the
// source: 16- or 8-byte pieces when the distance allows, else byte by byte
// (which repeats the pattern of a short distance).  Nothing is written past
// the match: beyond it the window still holds the bytes that later matches
// may reach back to.
inline void CopyPieces(uint8_t* out, const uint8_t* from, unsigned length, unsigned piece) {
    // Whole pieces, then one last piece ending at the match's end: it
    // rewrites bytes already written with the same values, and what it reads
    // is final because the distance is at least one piece.
    unsigned i = 0;
    for (; i + piece <= length; i += piece) std::memcpy(out + i, from + i, piece);
    if (i < length) std::memmove(out + length - piece, from + length - piece, piece);
}

inline void CopyMatchFast(uint8_t* win, unsigned pos, unsigned distance, unsigned length) {
    uint8_t* out = win + pos;
    const uint8_t* from = out - distance;
    if (distance >= 16 && length >= 16) return CopyPieces(out, from, length, 16);
    if (distance >= 8 && length >= 8) return CopyPieces(out, from, length, 8);
    if (distance >= length && length >= 4) {  // two pieces meeting or overlapping in the middle
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + length - 4, &tail, 4);
        return;
    }
    if (distance == 1) return (void)std::memset(out, from[0], length);
    for (unsigned i = 0; i < length; ++i) out[i] = from[i];
}

// Copies a match whose source lies at least 16 bytes after its destination
// (a distance reaching back past the window's start): nothing the copy
// writes is read by it afterwards.
inline void CopyFromAhead(uint8_t* out, const uint8_t* from, unsigned length) {
    if (length >= 16) return CopyPieces(out, from, length, 16);
    if (length >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + length - 8, from + length - 8, 8);
        return;
    }
    if (length >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + length - 4, from + length - 4, 4);
        return;
    }
    for (unsigned i = 0; i < length; ++i) out[i] = from[i];
}

// Copies a match one piece at a time: each piece ends at the window's end
// (for the source or the destination), where the window flushes or wraps.
uint16_t CopyMatchCareful(Decoder& s, unsigned distance, unsigned length) {
    while (length > 0) {
        const unsigned from = (s.pos - distance) & kWindowMask;
        const unsigned piece = std::min(length, kInflateWindowSize - std::max(from, s.pos));
        uint8_t* out = s.win + s.pos;
        const uint8_t* source = s.win + from;
        if (from >= s.pos || s.pos - from >= piece) {
            std::memmove(out, source, piece);  // the source is not overwritten before it is read
        } else {
            for (unsigned i = 0; i < piece; ++i) out[i] = source[i];
        }
        length -= piece;
        if (uint16_t r = s.Advance(piece)) return r;
    }
    return InflateOk;
}

// One symbol through a code, with the byte-at-a-time input.
bool DecodeSymbolCareful(Decoder& s, const uint8_t* table, unsigned lookup, HuffmanEntry& entry) {
    if (!s.Need(lookup)) return false;
    entry = ReadEntry(table, s.Peek(lookup));
    while (entry.op > kOpLiteral) {
        if (entry.op == kOpInvalid) return true;
        s.Drop(entry.bits);
        const unsigned more = entry.op - kOpLiteral;
        if (!s.Need(more)) return false;
        entry = ReadEntry(SubTable(entry), s.Peek(more));
    }
    s.Drop(entry.bits);
    return !s.PaddingUsed();
}

struct Codes {
    const uint8_t* literal;
    unsigned literalBits;
    const uint8_t* distance;  // nullptr for a code without distances
    unsigned distanceBits;
    const uint8_t* literalLengths;  // the literal code, which keys literalPairs
    unsigned literalCount;
    bool pairsBuilt = false;  // literalPairs holds this block's literal pairs
};

// 0 after a length symbol's distance, 15 at the end of the block, a result
// above 15 (offset by 16) on an error.
constexpr unsigned kStepMatch = 0, kStepEnd = 15, kStepError = 16;

unsigned CarefulStep(Decoder& s, const Codes& c, uint16_t& result) {
    HuffmanEntry e;
    auto fail = [&](uint16_t r) {
        result = s.Fail(r);
        return kStepError;
    };
    if (!DecodeSymbolCareful(s, c.literal, c.literalBits, e)) return fail(s.sourceError);
    if (e.op == kOpInvalid) return fail(InflateBadData);
    if (e.op == kOpLiteral) {
        if (uint16_t r = s.Put(uint8_t(e.value))) return fail(r);
        return kStepMatch;
    }
    if (e.op == kOpEndOfBlock) return kStepEnd;
    uint32_t extra = 0;
    if (!s.Take(e.op, extra)) return fail(s.sourceError);
    const unsigned length = e.value + extra;
    if (c.distance == nullptr) return fail(InflateBadData);
    if (!DecodeSymbolCareful(s, c.distance, c.distanceBits, e)) return fail(s.sourceError);
    if (e.op == kOpInvalid) return fail(InflateBadData);
    if (!s.Take(e.op, extra)) return fail(s.sourceError);
    const unsigned distance = e.value + extra;
    if (distance > s.pos && !s.wrapped) return fail(InflateBadData);
    if (uint16_t r = CopyMatchCareful(s, distance, length)) return fail(r);
    return kStepMatch;
}

bool FastLoopCanRun(const Decoder& s) {
    return s.end - s.in >= ptrdiff_t(2 * kFastInputBytes) && s.pos <= kFastWindowLimit;
}

// The fast loop: returns with kStepEnd at the end of the block, kStepError
// with `result` set, or kStepMatch when its conditions no longer hold.  Each
// round refills, takes up to three runs of one or two literals from the 56
// or more bits that gives (kPairBits each at most), refills again and
// decodes one more symbol.
unsigned FastLoop(Decoder& s, Codes& c, uint16_t& result) {
    if (!FastLoopCanRun(s)) return kStepMatch;
    if (!c.pairsBuilt) {
        if (!pairCode.Is(c.literalLengths, c.literalCount, c.literalBits)) {
            pairCode.count = 0;
            BuildLiteralPairs(c.literal, c.literalBits);
            std::memcpy(pairCode.lengths, c.literalLengths, c.literalCount);
            pairCode.count = c.literalCount;
            pairCode.lookupBits = c.literalBits;
        }
        c.pairsBuilt = true;
    }
    const uint32_t literalMask = kMask[c.literalBits];
    const uint8_t* literals = c.literal;
    uint8_t* const win = s.win;
    uint64_t bits = s.bits;
    unsigned count = s.count;
    const uint8_t* in = s.in;
    unsigned pos = s.pos;
    unsigned step = kStepMatch;
    // Every way out hands the registers back to the decoder.
    auto finish = [&](unsigned how) {
        s.bits = bits;
        s.count = count;
        s.in = in;
        s.pos = pos;
        s.ClearSpareBits();
        return how;
    };
    auto badData = [&] {
        result = InflateBadData;
        return finish(kStepError);
    };
    auto refill = [&] {
        uint64_t word;
        std::memcpy(&word, in, 8);
        bits |= word << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    auto consume = [&](unsigned n) {
        bits >>= n;
        count -= n;
    };
    // Literal entries as loaded words: bits in byte 0, op in byte 1, the
    // literal from bit 32.  The shift takes its count straight from the word.
    auto word = [&](uint64_t b) {
        uint64_t w;
        std::memcpy(&w, literals + (uint32_t(b) & literalMask) * sizeof(HuffmanEntry), 8);
        return w;
    };
    // A run of one or two literals from the pair table.  The byte after a
    // single literal keeps its value: the window there still holds output
    // that a match of the longest distance reaches back to.
    auto pair = [&](uint64_t b) { return literalPairs[uint32_t(b) & LowMask(kPairBits)]; };
    auto run = [&](uint32_t p) {
        bits >>= (p & 0xFF);
        count -= p & 0xFF;
        const unsigned n = p >> 8 & 0xFF;
        win[pos] = uint8_t(p >> 16);
        win[pos + 1] = n == 2 ? uint8_t(p >> 24) : win[pos + 1];
        pos += n;
    };
    while (s.end - in >= ptrdiff_t(2 * kFastInputBytes) && pos <= kFastWindowLimit) {
        refill();
        uint32_t p = pair(bits);
        if (p & 0xFF00) {
            run(p);
            p = pair(bits);
            if (p & 0xFF00) {
                run(p);
                p = pair(bits);
                if (p & 0xFF00) {
                    run(p);
                    continue;
                }
            }
            refill();
        }
        const uint64_t w = word(bits);
        HuffmanEntry e;
        std::memcpy(&e, &w, sizeof e);
        while (e.op > kOpLiteral) {
            if (e.op == kOpInvalid) return badData();
            consume(e.bits);
            e = ReadEntry(SubTable(e), uint32_t(bits) & LowMask(e.op - kOpLiteral));
        }
        consume(e.bits);
        if (e.op == kOpLiteral) {
            win[pos++] = uint8_t(e.value);
            continue;
        }
        if (e.op == kOpEndOfBlock) {
            step = kStepEnd;
            break;
        }
        {
            const unsigned length = e.value + (uint32_t(bits) & LowMask(e.op));
            consume(e.op);
            if (c.distance == nullptr) return badData();
            // The distance code is read through `c`: keeping its table and mask
            // in registers would push the literal loop's values out of them.
            e = ReadEntry(c.distance, uint32_t(bits) & LowMask(c.distanceBits));
            while (e.op > kOpLiteral) {
                if (e.op == kOpInvalid) return badData();
                consume(e.bits);
                e = ReadEntry(SubTable(e), uint32_t(bits) & LowMask(e.op - kOpLiteral));
            }
            consume(e.bits);
            const unsigned distance = e.value + (uint32_t(bits) & LowMask(e.op));
            consume(e.op);
            if (distance <= pos) {
                CopyMatchFast(win, pos, distance, length);
                pos += length;
                continue;
            }
            if (!s.wrapped) return badData();
            // The source lies before the window's start, at its end now.
            const unsigned from = pos + kInflateWindowSize - distance;
            if (from + length <= kInflateWindowSize && from >= pos + 16) {
                CopyFromAhead(win + pos, win + from, length);
                pos += length;
                continue;
            }
            s.pos = pos;
            CopyMatchCareful(s, distance, length);  // cannot reach the window's end here
            pos = s.pos;
        }
    }
    return finish(step);
}

uint16_t DecodeCodes(Decoder& s, const HuffmanCode& literal, const HuffmanCode& distance,
                     const uint8_t* literalLengths, unsigned literalCount) {
    Codes c{RootTable(literal), literal.lookupBits, RootTable(distance), distance.lookupBits,
            literalLengths, literalCount};
    uint16_t result = InflateOk;
    for (;;) {
        unsigned step = FastLoop(s, c, result);
        if (step == kStepMatch) step = CarefulStep(s, c, result);
        if (step == kStepEnd) return InflateOk;
        if (step == kStepError) return result;
    }
}

// ---------------------------------------------------------------------------
// Blocks.
// ---------------------------------------------------------------------------
uint16_t InflateStored(Decoder& s) {
    s.Drop(s.count & 7);
    uint32_t length = 0, complement = 0;
    if (!s.Take(16, length) || !s.Take(16, complement)) return s.Fail(s.sourceError);
    if (length != (~complement & 0xFFFF)) return InflateBadData;
    // Whole bytes still in the bit buffer come first.
    while (length > 0 && s.count >= 8) {
        uint32_t byte;
        if (!s.Take(8, byte)) return s.Fail(s.sourceError);
        if (uint16_t r = s.Put(uint8_t(byte))) return r;
        --length;
    }
    if (s.count == 0) s.bits = 0;
    while (length > 0) {
        const unsigned room = kInflateWindowSize - s.pos;
        const unsigned run = unsigned(std::min<ptrdiff_t>(s.end - s.in, room));
        if (run > 0) {
            const unsigned n = std::min<unsigned>(run, length);
            std::memcpy(s.win + s.pos, s.in, n);
            s.in += n;
            length -= n;
            if (uint16_t r = s.Advance(n)) return r;
            continue;
        }
        uint8_t byte;
        if (!s.FetchByte(byte) || s.padding != 0) return s.sourceError;
        if (uint16_t r = s.Put(byte)) return r;
        --length;
    }
    return InflateOk;
}

// `lengths` are the literal code's `count` lengths.
uint16_t InflateWithCodes(Decoder& s, HuffmanCode& literal, HuffmanCode& distance,
                          const uint8_t* lengths, unsigned count) {
    const uint16_t result = DecodeCodes(s, literal, distance, lengths, count);
    FreeHuffmanTables(literal);
    FreeHuffmanTables(distance);
    return result;
}

uint16_t InflateFixed(Decoder& s) {
    uint8_t lengths[288];
    std::fill(lengths + 0, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    HuffmanCode literal, distance;
    if (uint16_t r = BuildHuffmanTables(lengths, 288, 257, kLengthBase, kLengthExtra, 7, literal)) {
        return r;
    }
    uint8_t distanceLengths[30];
    std::fill(distanceLengths, distanceLengths + 30, 5);
    const uint16_t r =
        BuildHuffmanTables(distanceLengths, 30, 0, kDistanceBase, kDistanceExtra, 5, distance);
    if (r >= InflateBadCode) {  // an incomplete distance code is accepted here
        FreeHuffmanTables(literal);
        return r;
    }
    return InflateWithCodes(s, literal, distance, lengths, 288);
}

// Reads the code lengths of a dynamic block through the code-length code.
uint16_t ReadCodeLengths(Decoder& s, const HuffmanCode& lengthCode, uint8_t* lengths,
                         unsigned total) {
    const uint8_t* table = RootTable(lengthCode);
    unsigned last = 0;
    bool haveLast = false;
    for (unsigned i = 0; i < total;) {
        HuffmanEntry e;
        if (!DecodeSymbolCareful(s, table, lengthCode.lookupBits, e)) return s.Fail(s.sourceError);
        if (e.op == kOpInvalid) return s.Fail(InflateBadData);
        const unsigned v = e.value;
        if (v < 16) {
            lengths[i++] = uint8_t(v);
            last = v;
            haveLast = true;
            continue;
        }
        static constexpr uint8_t kRepeatBits[3] = {2, 3, 7};
        static constexpr uint8_t kRepeatBase[3] = {3, 3, 11};
        uint32_t extra = 0;
        if (!s.Take(kRepeatBits[v - 16], extra)) return s.Fail(s.sourceError);
        const unsigned repeat = kRepeatBase[v - 16] + extra;
        if (v == 16 && !haveLast) return InflateBadData;
        if (v != 16) last = 0;  // a run of zeros: 0 is now the length a 16 repeats
        haveLast = true;
        if (i + repeat > total) return InflateBadData;
        std::fill(lengths + i, lengths + i + repeat, uint8_t(last));
        i += repeat;
    }
    return InflateOk;
}

uint16_t InflateDynamic(Decoder& s) {
    uint32_t nl = 0, nd = 0, nb = 0;
    if (!s.Take(5, nl) || !s.Take(5, nd) || !s.Take(4, nb)) return s.Fail(s.sourceError);
    nl += 257;
    nd += 1;
    nb += 4;
    if (nl > 286 || nd > 30) return InflateBadData;

    uint8_t lengths[286 + 30] = {};
    for (unsigned i = 0; i < nb; ++i) {
        uint32_t v = 0;
        if (!s.Take(3, v)) return s.Fail(s.sourceError);
        lengths[kCodeLengthOrder[i]] = uint8_t(v);
    }
    HuffmanCode lengthCode;
    if (uint16_t r = BuildHuffmanTables(lengths, 19, 19, nullptr, nullptr, 7, lengthCode)) {
        if (r == InflateBadData) FreeHuffmanTables(lengthCode);
        return r;
    }
    if (lengthCode.handle == 0) return InflateBadData;  // no code-length codes at all
    std::fill(lengths, lengths + 19, 0);
    const uint16_t r = ReadCodeLengths(s, lengthCode, lengths, nl + nd);
    FreeHuffmanTables(lengthCode);
    if (r != InflateOk) return r;
    if (lengths[256] == 0) return InflateBadData;  // no end-of-block code

    HuffmanCode literal, distance;
    if (uint16_t r1 = BuildHuffmanTables(lengths, nl, 257, kLengthBase, kLengthExtra, 9, literal)) {
        if (r1 == InflateBadData) FreeHuffmanTables(literal);
        return r1;
    }
    if (uint16_t r2 =
            BuildHuffmanTables(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra, 6, distance)) {
        if (r2 == InflateBadData) FreeHuffmanTables(distance);
        FreeHuffmanTables(literal);
        return r2;
    }
    return InflateWithCodes(s, literal, distance, lengths, nl);
}

uint16_t InflateBlock(Decoder& s, bool& last) {
    uint32_t final = 0, type = 0;
    if (!s.Take(1, final) || !s.Take(2, type)) return s.Fail(s.sourceError);
    last = final != 0;
    switch (type) {
        case 0: return InflateStored(s);
        case 1: return InflateFixed(s);
        case 2: return InflateDynamic(s);
        default: return InflateBadCode;
    }
}

// Whole unused bytes at the top of the bit buffer go back to the source's
// run when they came from it, so that the caller reads on from there.
void ReturnUnusedBytes(Decoder& s) {
    if (s.padding != 0 && s.count >= 8 * s.padding) s.count -= 8 * s.padding;
    const unsigned back = std::min<unsigned>(s.count >> 3, unsigned(s.in - s.runStart));
    s.in -= back;
    s.count -= 8 * back;
    s.ClearSpareBits();
}

}  // namespace
}  // namespace inflate

uint16_t Inflate() {
    using namespace inflate;
    Decoder s;
    s.in = s.runStart = inputNext;
    s.end = inputEnd;
    if (s.in == nullptr) s.end = nullptr;  // no run
    s.win = HostPointer(window, kInflateWindowSize);
    inputError = 0;
    cache.active = true;

    uint16_t result = InflateOk;
    for (bool last = false; !last && result == InflateOk;) result = InflateBlock(s, last);
    EmptyBlockCache();
    if (result == InflateOk) ReturnUnusedBytes(s);

    bitBuffer = s.bits;
    bitCount = uint8_t(s.count);
    inputNext = s.in;
    inputEnd = s.end;
    windowPos = uint16_t(s.pos);
    if (result != InflateOk) return result;
    return FlushWindow(windowPos);
}

}  // namespace orbex
