// The compressor's state and the parts of it that its files share: the
// match finder (deflate_match.cpp), the block coder (deflate_blocks.cpp) and
// the driver (deflate.cpp).
//
// The whole state lives in the Deflater's heap block, the State record first
// and its arrays after it, so that one allocation holds everything and a
// failed Begin holds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "formats/stream.h"

namespace orbex::deflate {

inline constexpr int kDeflateLevels = 10;
inline constexpr uint32_t kWindowSize = 32768;          // the format's largest distance
inline constexpr uint32_t kBufferSize = 2 * kWindowSize;  // input slides down by a window
inline constexpr uint32_t kMinMatch = 3, kMaxMatch = 258;
// Matching needs this much input ahead (one longest match and the three
// bytes of the next hash) unless the input has ended.
inline constexpr uint32_t kMinLookahead = kMaxMatch + kMinMatch + 1;
// Farthest match: a window less the lookahead, so that sliding the buffer
// down by a window never drops a position still in reach.
inline constexpr uint32_t kMaxDistance = kWindowSize - kMinLookahead;
inline constexpr uint32_t kHashBits = 15;
inline constexpr uint32_t kHashSize = 1u << kHashBits;
inline constexpr uint32_t kHash3Bits = 12;
inline constexpr uint32_t kHash3Size = 1u << kHash3Bits;
inline constexpr uint32_t kStoredMax = 65535;           // bytes of one stored block

// The symbol buffer: a block never holds more.  Statistics are judged in
// segments of kSegmentSymbols (the greedy levels: kFastSegmentSymbols, as
// each judgement costs the time of a few hundred symbols); a segment that
// the block's code would serve badly starts a block of its own.
inline constexpr uint32_t kMaxSymbols = 32768;
inline constexpr uint32_t kSegmentSymbols = 4096;
inline constexpr uint32_t kFastSegmentSymbols = 16384;
inline constexpr uint32_t kOutputSize = 65536;
// Room the block coder keeps free at the end of the output buffer: one
// symbol's bits (at most 48) plus the 8-byte store of the bit writer.
inline constexpr uint32_t kOutputSlack = 16;

inline constexpr unsigned kLiteralCodes = 286, kDistanceCodes = 30, kCodeLengthCodes = 19;
inline constexpr unsigned kEndOfBlock = 256;
inline constexpr unsigned kMaxCodeBits = 15, kMaxLengthCodeBits = 7;

// A symbol as the match finder records it: a literal is its byte with
// distance 0; a match is (length - 3) << 16 | distance.
using Symbol = uint32_t;
constexpr Symbol LiteralSymbol(uint8_t byte) { return Symbol{byte} << 16; }
constexpr Symbol MatchSymbol(uint32_t length, uint32_t distance) {
    return (length - kMinMatch) << 16 | distance;
}

// The search effort of a level.
struct LevelParameters {
    uint16_t goodLength;  // a match this long quarters the next search's chain
    uint16_t lazyLength;  // lazy: no second look after a match this long; greedy: the longest
                          // match whose positions all go into the hash chains
    uint16_t niceLength;  // a match this long ends the search
    uint16_t maxChain;    // positions tried per search
    bool lazy;
    bool skipRejected;    // lazy: short searches inside a match that did not pay
    bool fast;            // levels 1 to 6: literal runs searched sparsely, chains of short
                          // candidates given up early, long matches hashed at their ends
};

struct Frequencies {
    uint32_t literal[kLiteralCodes];
    uint32_t distance[kDistanceCodes];
    void Clear() { std::memset(this, 0, sizeof *this); }
    void Add(const Frequencies& other);
};

struct State {
    // Settings.
    LevelParameters params;
    int level = 0;
    bool zlib = false;
    uint32_t shortestMatch = kMinMatch;  // kDeflateFiltered: 6
    Stream* output = nullptr;
    HugeAddress outputAddress;  // the output buffer in the heap block
    bool failed = false;        // a write to the stream failed

    // Input: window[0, strStart) is history, [strStart, strStart + lookahead)
    // still to be compressed.
    uint8_t* window = nullptr;  // kBufferSize bytes and 8 of padding
    uint16_t* head = nullptr;   // kHashSize: latest position of each hash, 0 = none
    uint16_t* head3 = nullptr;  // kHash3Size, after head: the lazy levels' latest of each 3-byte hash
    uint16_t* prev = nullptr;   // kWindowSize: the position before, by position mod window
    uint32_t strStart = 0;
    uint32_t lookahead = 0;
    int32_t blockStart = 0;     // input offset of the pending block; < 0 once slid away
    uint32_t adler = 1;
    uint32_t totalIn = 0;

    // Lazy matching carries a match and a literal across calls.
    uint32_t matchLength = kMinMatch - 1;
    uint32_t matchStart = 0;
    bool matchAvailable = false;
    uint32_t unsearched = 0;  // positions to search briefly
    uint32_t misses = 0;      // searches since the last match taken (sparse searching)
    uint32_t skip = 0;        // positions before the next sparse search

    // Symbols of the pending block; [segmentStart, symbolCount) is the
    // segment being collected, counted in `segment`; `block` counts the rest.
    Symbol* symbols = nullptr;
    uint32_t symbolCount = 0;
    uint32_t segmentStart = 0;
    uint32_t segmentSymbols = kSegmentSymbols;
    uint32_t segmentInput = 0;  // input bytes of the segment
    uint32_t blockInput = 0;    // input bytes before the segment
    Frequencies block, segment;
    uint64_t blockBits = 0;     // cost of the pending block as it stands
    // Bits of each symbol under the code of the pending block as it stands
    // (the fixed code's before the first segment): what a short match must
    // beat to be taken instead of its literals.
    uint8_t literalCost[256];
    uint8_t lengthCost[29];
    uint8_t distanceCost[30];

    // Output: whole bytes at outNext, and bits not yet stored.
    uint8_t* out = nullptr;
    uint8_t* outNext = nullptr;
    uint8_t* outEnd = nullptr;  // kOutputSlack before the buffer's end
    uint64_t bitBuffer = 0;
    unsigned bitCount = 0;
    uint32_t* written = nullptr;  // the Deflater's count
};

// --- Bits -------------------------------------------------------------------
void FlushOutput(State& s);  // hands the whole bytes to the stream

// Stores the whole bytes of the bit buffer; one unaligned 8-byte store.
inline void StoreBits(State& s) {
    std::memcpy(s.outNext, &s.bitBuffer, 8);
    const unsigned bytes = s.bitCount >> 3;
    s.outNext += bytes;
    s.bitBuffer = bytes == 8 ? 0 : s.bitBuffer >> (bytes * 8);
    s.bitCount &= 7;
}
// Adds n bits (n + bitCount at most 64); the caller stores them in time.
inline void AddBits(State& s, uint64_t value, unsigned n) {
    s.bitBuffer |= value << s.bitCount;
    s.bitCount += n;
}
inline void PutBits(State& s, uint32_t value, unsigned n) {
    AddBits(s, value, n);
    StoreBits(s);
    if (s.outNext >= s.outEnd) FlushOutput(s);
}
void AlignToByte(State& s);

// --- Symbols (deflate_blocks.cpp) -------------------------------------------
// Base values and extra bits of the length symbols 257-285 and the distance
// symbols 0-29.
inline constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
extern const std::array<uint8_t, 256> kLengthCode;    // by length - 3: the length symbol - 257
extern const std::array<uint8_t, 512> kDistanceCode;  // by DistanceIndex
constexpr unsigned DistanceIndex(uint32_t distance) {
    return distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7);
}
// Ends the segment being collected: it joins the pending block, or the block
// is written and the segment starts the next.
void EndSegment(State& s);
// Writes every pending symbol (and, with `last`, the final block).
void FlushBlocks(State& s, bool last);

// Matches of up to this length are taken only when they cost fewer bits
// than their literals; longer ones always pay.
inline constexpr uint32_t kCostedMatch = 16;
inline bool MatchPays(const State& s, uint32_t length, uint32_t distance, const uint8_t* bytes) {
    if (length > kCostedMatch) return true;
    if (length < s.shortestMatch) return false;
    uint32_t literals = 0;
    for (uint32_t i = 0; i < length; ++i) literals += s.literalCost[bytes[i]];
    const unsigned lc = kLengthCode[length - kMinMatch], dc = kDistanceCode[DistanceIndex(distance)];
    return uint32_t(s.lengthCost[lc] + kLengthExtra[lc] + s.distanceCost[dc] + kDistanceExtra[dc]) < literals;
}
// The fixed code's costs, for the first segment.
void StartCosts(State& s);

// Writes a stored block of `count` bytes (at most kStoredMax).
void WriteStoredBlock(State& s, const uint8_t* data, uint32_t count, bool last);

// --- Matching (deflate_match.cpp) -------------------------------------------
// The search effort of `level`, for filtered rows with `filtered`.
LevelParameters ParametersOf(int level, bool filtered);
// Compresses the lookahead down to kMinLookahead bytes, or all of it when
// `flush` (the input has ended).
void CompressGreedy(State& s, bool flush);
void CompressLazy(State& s, bool flush);

// Huffman code lengths (deflate_blocks.cpp), exposed for the tests: the
// lengths of an optimal prefix code of at most `limit` bits for `count`
// frequencies.  Symbols of frequency 0 get 0; when fewer than two symbols
// occur, the code still gets two of length 1, so that every code sent is
// complete.
void BuildCodeLengths(const uint32_t* frequency, unsigned count, unsigned limit, uint8_t* lengths);

}  // namespace orbex::deflate
