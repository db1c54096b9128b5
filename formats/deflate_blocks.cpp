// The block coder: Huffman code lengths limited to the format's 15 (and 7)
// bits, the cost of a block in each of the three kinds, the choice of where
// blocks end, and the writing of stored, fixed and dynamic blocks.
#include <algorithm>
#include <array>
#include <cstring>

#include "formats/deflate_internal.h"

namespace orbex::deflate {
namespace {

// The order in which a dynamic header sends the code-length code's lengths.
constexpr uint8_t kLengthCodeOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
// Extra bits of the code-length symbols 16 (repeat 3-6), 17 (3-10 zeros),
// 18 (11-138 zeros).
constexpr uint8_t kRepeatExtra[3] = {2, 3, 7};

constexpr std::array<uint8_t, 256> MakeLengthCodes() {
    std::array<uint8_t, 256> t{};
    for (unsigned c = 0; c < 28; ++c) {
        for (unsigned i = 0; i < (1u << kLengthExtra[c]); ++i) t[kLengthBase[c] - kMinMatch + i] = uint8_t(c);
    }
    t[kMaxMatch - kMinMatch] = 28;  // 258 has a symbol of its own, not 227 + 31
    return t;
}
constexpr std::array<uint8_t, 512> MakeDistanceCodes() {
    std::array<uint8_t, 512> t{};
    for (unsigned c = 0; c < 30; ++c) {
        const uint32_t last = kDistanceBase[c] + (1u << kDistanceExtra[c]) - 1;
        for (uint32_t d = kDistanceBase[c]; d <= last; ++d) t[DistanceIndex(d)] = uint8_t(c);
    }
    return t;
}

constexpr std::array<uint8_t, 288> MakeFixedLengths() {
    std::array<uint8_t, 288> l{};
    for (unsigned i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return l;
}
constexpr auto kFixedLengths = MakeFixedLengths();
constexpr std::array<uint8_t, 32> MakeFixedDistances() {
    std::array<uint8_t, 32> l{};
    l.fill(5);
    return l;
}
constexpr auto kFixedDistances = MakeFixedDistances();

// Lengths of an optimal unlimited prefix code, in place: `a` holds n >= 2
// frequencies in ascending order and gets each one's code length (the
// in-place method of Moffat and Katajainen: parent links, then internal
// node depths, then leaf depths).
void MinimumRedundancy(uint32_t* a, unsigned n) {
    a[0] += a[1];
    unsigned root = 0, leaf = 2;
    for (unsigned next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = next;
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = next;
        } else {
            a[next] += a[leaf++];
        }
    }
    a[n - 2] = 0;
    for (int next = int(n) - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    int available = 1, used = 0, depth = 0, root2 = int(n) - 2, next = int(n) - 1;
    while (available > 0) {
        while (root2 >= 0 && int(a[root2]) == depth) {
            ++used;
            --root2;
        }
        while (available > used) {
            a[next--] = uint32_t(depth);
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

uint32_t Reverse(uint32_t code, unsigned length) {
    uint32_t r = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) r = r << 1 | (code & 1);
    return r;
}

// Canonical codes of a set of lengths, bit-reversed for the LSB-first writer.
void MakeCodes(const uint8_t* lengths, unsigned count, uint16_t* codes) {
    unsigned perLength[kMaxCodeBits + 1] = {};
    for (unsigned i = 0; i < count; ++i) perLength[lengths[i]]++;
    perLength[0] = 0;
    uint32_t next[kMaxCodeBits + 1] = {};
    for (unsigned bits = 1, code = 0; bits <= kMaxCodeBits; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    for (unsigned i = 0; i < count; ++i) codes[i] = lengths[i] ? uint16_t(Reverse(next[lengths[i]]++, lengths[i])) : 0;
}

// Everything needed to cost or write one block.
struct Plan {
    uint8_t literalLengths[288];
    uint8_t distanceLengths[32];
    unsigned literalCount, distanceCount;  // HLIT and HDIST as sent
    uint16_t runs[kLiteralCodes + kDistanceCodes];  // code-length symbol | extra << 5
    unsigned runCount;
    uint8_t lengthLengths[kCodeLengthCodes];
    unsigned lengthCount;                  // HCLEN as sent
    uint64_t dynamicBits, fixedBits;
};

void AddRun(Plan& p, uint32_t* frequency, unsigned symbol, unsigned extra = 0) {
    p.runs[p.runCount++] = uint16_t(symbol | extra << 5);
    frequency[symbol]++;
}

// The code lengths of both codes as one sequence of runs (which may cross
// from the literal to the distance lengths, as the format allows).
void EncodeRuns(Plan& p, uint32_t* frequency) {
    uint8_t all[kLiteralCodes + kDistanceCodes];
    std::memcpy(all, p.literalLengths, p.literalCount);
    std::memcpy(all + p.literalCount, p.distanceLengths, p.distanceCount);
    const unsigned total = p.literalCount + p.distanceCount;
    p.runCount = 0;
    for (unsigned i = 0; i < total;) {
        const uint8_t v = all[i];
        unsigned run = 1;
        while (i + run < total && all[i + run] == v) ++run;
        i += run;
        if (v == 0) {
            for (; run >= 11; run -= std::min(run, 138u)) AddRun(p, frequency, 18, std::min(run, 138u) - 11);
            if (run >= 3) AddRun(p, frequency, 17, run - 3), run = 0;
        } else {
            AddRun(p, frequency, v), --run;
            for (; run >= 3; run -= std::min(run, 6u)) AddRun(p, frequency, 16, std::min(run, 6u) - 3);
        }
        for (; run > 0; --run) AddRun(p, frequency, v);
    }
}

uint64_t SymbolBits(const Frequencies& f, const uint8_t* literalLengths, const uint8_t* distanceLengths) {
    uint64_t bits = literalLengths[kEndOfBlock];
    for (unsigned i = 0; i < 256; ++i) bits += uint64_t(f.literal[i]) * literalLengths[i];
    for (unsigned c = 0; c < 29; ++c)
        bits += uint64_t(f.literal[257 + c]) * (literalLengths[257 + c] + kLengthExtra[c]);
    for (unsigned c = 0; c < kDistanceCodes; ++c)
        bits += uint64_t(f.distance[c]) * (distanceLengths[c] + kDistanceExtra[c]);
    return bits;
}

void MakePlan(const Frequencies& f, Plan& p) {
    uint32_t literal[kLiteralCodes];
    std::memcpy(literal, f.literal, sizeof literal);
    literal[kEndOfBlock] = 1;
    std::memset(p.literalLengths, 0, sizeof p.literalLengths);
    std::memset(p.distanceLengths, 0, sizeof p.distanceLengths);
    BuildCodeLengths(literal, kLiteralCodes, kMaxCodeBits, p.literalLengths);
    BuildCodeLengths(f.distance, kDistanceCodes, kMaxCodeBits, p.distanceLengths);
    p.literalCount = kLiteralCodes;
    while (p.literalCount > 257 && p.literalLengths[p.literalCount - 1] == 0) --p.literalCount;
    p.distanceCount = kDistanceCodes;
    while (p.distanceCount > 1 && p.distanceLengths[p.distanceCount - 1] == 0) --p.distanceCount;

    uint32_t runFrequency[kCodeLengthCodes] = {};
    EncodeRuns(p, runFrequency);
    BuildCodeLengths(runFrequency, kCodeLengthCodes, kMaxLengthCodeBits, p.lengthLengths);
    p.lengthCount = kCodeLengthCodes;
    while (p.lengthCount > 4 && p.lengthLengths[kLengthCodeOrder[p.lengthCount - 1]] == 0) --p.lengthCount;

    uint64_t header = 3 + 5 + 5 + 4 + 3 * p.lengthCount;
    for (unsigned i = 0; i < kCodeLengthCodes; ++i) header += uint64_t(runFrequency[i]) * p.lengthLengths[i];
    header += 2 * runFrequency[16] + 3 * runFrequency[17] + 7 * runFrequency[18];
    p.dynamicBits = header + SymbolBits(f, p.literalLengths, p.distanceLengths);
    p.fixedBits = 3 + SymbolBits(f, kFixedLengths.data(), kFixedDistances.data());
}

constexpr uint64_t kNoStored = UINT64_MAX / 4;

// Bits of `count` input bytes as stored blocks (the alignment counted as
// its worst), or kNoStored when they have left the window.
uint64_t StoredBits(int32_t start, uint32_t count) {
    if (start < 0) return kNoStored;
    const uint64_t blocks = count == 0 ? 1 : (count + kStoredMax - 1) / kStoredMax;
    return blocks * (3 + 7 + 32) + 8 * uint64_t(count);
}

uint64_t BlockBits(const Frequencies& f, int32_t start, uint32_t count, Plan& p) {
    MakePlan(f, p);
    return std::min({p.dynamicBits, p.fixedBits, StoredBits(start, count)});
}

// Writes `count` symbols with the codes of `literalLengths` and
// `distanceLengths`, then the end of the block.
//
// Each symbol is one or two table entries of code bits and their count
// (bits << 24 | code): a literal's code, or a length's code with its extra
// bits and a distance's code (its extra bits added here).
void WriteSymbols(State& s, const Symbol* symbols, uint32_t count, const uint8_t* literalLengths,
                  const uint8_t* distanceLengths) {
    uint16_t literalCodes[288], distanceCodes[32];
    MakeCodes(literalLengths, 288, literalCodes);
    MakeCodes(distanceLengths, 32, distanceCodes);
    uint32_t literalEntry[256], lengthEntry[256], distanceEntry[32];
    for (unsigned i = 0; i < 256; ++i) literalEntry[i] = uint32_t(literalLengths[i]) << 24 | literalCodes[i];
    for (unsigned value = 0; value < 256; ++value) {
        const unsigned lc = kLengthCode[value], symbol = 257 + lc, bits = literalLengths[symbol];
        const uint32_t extra = value + kMinMatch - kLengthBase[lc];
        lengthEntry[value] = (bits + kLengthExtra[lc]) << 24 | extra << bits | literalCodes[symbol];
    }
    for (unsigned dc = 0; dc < 32; ++dc) distanceEntry[dc] = uint32_t(distanceLengths[dc]) << 24 | distanceCodes[dc];
    // The bit writer in registers: through the State, each 8-byte store
    // (which might change its fields) would reload them.
    uint64_t buffer = s.bitBuffer;
    unsigned held = s.bitCount;
    uint8_t* next = s.outNext;
    for (uint32_t i = 0; i < count; ++i) {
        const Symbol symbol = symbols[i];
        const uint32_t distance = symbol & 0xFFFF, value = symbol >> 16;
        if (distance == 0) {
            const uint32_t code = literalEntry[value];
            buffer |= uint64_t(code & 0xFFFFFF) << held;
            held += code >> 24;
        } else {
            const uint32_t length = lengthEntry[value];
            buffer |= uint64_t(length & 0xFFFFFF) << held;
            held += length >> 24;
            const unsigned dc = kDistanceCode[DistanceIndex(distance)];
            const uint32_t code = distanceEntry[dc];
            const unsigned codeBits = code >> 24;
            buffer |= (uint64_t(distance - kDistanceBase[dc]) << codeBits | (code & 0xFFFF)) << held;
            held += codeBits + kDistanceExtra[dc];
        }
        // At most 7 + 48 bits are held: whole bytes go out, 8 at most 6.
        std::memcpy(next, &buffer, 8);
        next += held >> 3;
        buffer >>= held & ~7u;
        held &= 7;
        if (next >= s.outEnd) {
            s.outNext = next;
            FlushOutput(s);
            next = s.outNext;
        }
    }
    s.bitBuffer = buffer, s.bitCount = held, s.outNext = next;
    PutBits(s, literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

void WriteDynamicHeader(State& s, const Plan& p) {
    PutBits(s, p.literalCount - 257, 5);
    PutBits(s, p.distanceCount - 1, 5);
    PutBits(s, p.lengthCount - 4, 4);
    for (unsigned i = 0; i < p.lengthCount; ++i) PutBits(s, p.lengthLengths[kLengthCodeOrder[i]], 3);
    uint16_t codes[kCodeLengthCodes];
    MakeCodes(p.lengthLengths, kCodeLengthCodes, codes);
    for (unsigned i = 0; i < p.runCount; ++i) {
        const unsigned symbol = p.runs[i] & 31, extra = p.runs[i] >> 5;
        PutBits(s, codes[symbol], p.lengthLengths[symbol]);
        if (symbol >= 16) PutBits(s, extra, kRepeatExtra[symbol - 16]);
    }
}

// Writes symbols [0, count) of the buffer, which stand for `inputCount`
// input bytes from window offset `start`, as the cheapest kind of block.
void WriteBlock(State& s, uint32_t count, const Frequencies& f, int32_t start, uint32_t inputCount,
                bool last) {
    Plan p;
    MakePlan(f, p);
    const uint64_t stored = StoredBits(start, inputCount);
    if (stored < p.dynamicBits && stored < p.fixedBits) {
        const uint8_t* data = s.window + start;
        do {
            const uint32_t n = std::min(inputCount, kStoredMax);
            inputCount -= n;
            WriteStoredBlock(s, data, n, last && inputCount == 0);
            data += n;
        } while (inputCount > 0);
        return;
    }
    if (p.fixedBits <= p.dynamicBits) {
        PutBits(s, (last ? 1 : 0) | 1 << 1, 3);
        WriteSymbols(s, s.symbols, count, kFixedLengths.data(), kFixedDistances.data());
    } else {
        PutBits(s, (last ? 1 : 0) | 2 << 1, 3);
        WriteDynamicHeader(s, p);
        WriteSymbols(s, s.symbols, count, p.literalLengths, p.distanceLengths);
    }
}

// Writes the pending block (the symbols before the segment) and moves the
// segment to the front of the buffer.
void WritePendingBlock(State& s, bool last) {
    WriteBlock(s, s.segmentStart, s.block, s.blockStart, s.blockInput, last);
    s.blockStart += int32_t(s.blockInput);
    const uint32_t segmentCount = s.symbolCount - s.segmentStart;
    std::memmove(s.symbols, s.symbols + s.segmentStart, segmentCount * sizeof(Symbol));
    s.symbolCount = segmentCount;
    s.segmentStart = 0;
    s.block.Clear();
    s.blockInput = 0;
    s.blockBits = 0;
}

void JoinSegment(State& s, uint64_t joinedBits) {
    s.block.Add(s.segment);
    s.blockInput += s.segmentInput;
    s.blockBits = joinedBits;
    s.segment.Clear();
    s.segmentInput = 0;
    s.segmentStart = s.symbolCount;
}

// The symbol costs of a code; a symbol the code leaves out costs as much as
// the longest code there is, and one more bit.
void TakeCosts(State& s, const Plan& p) {
    auto bits = [](uint8_t length) { return uint8_t(length ? length : kMaxCodeBits + 1); };
    for (unsigned i = 0; i < 256; ++i) s.literalCost[i] = bits(p.literalLengths[i]);
    for (unsigned c = 0; c < 29; ++c) s.lengthCost[c] = bits(p.literalLengths[257 + c]);
    for (unsigned c = 0; c < kDistanceCodes; ++c) s.distanceCost[c] = bits(p.distanceLengths[c]);
}

// The segment joins the pending block unless two blocks cost less.
void PlaceSegment(State& s) {
    // The next segment's short matches are judged by the code of the block
    // it will join.
    Plan alonePlan, joinedPlan;
    const uint64_t alone = BlockBits(s.segment, s.blockStart + int32_t(s.blockInput), s.segmentInput, alonePlan);
    if (s.segmentStart == 0) {
        JoinSegment(s, alone);
        TakeCosts(s, alonePlan);
        return;
    }
    Frequencies joined = s.block;
    joined.Add(s.segment);
    const uint64_t joinedBits = BlockBits(joined, s.blockStart, s.blockInput + s.segmentInput, joinedPlan);
    if (joinedBits <= s.blockBits + alone) {
        JoinSegment(s, joinedBits);
        TakeCosts(s, joinedPlan);
        return;
    }
    WritePendingBlock(s, false);
    JoinSegment(s, alone);
    TakeCosts(s, alonePlan);
}

}  // namespace


extern const std::array<uint8_t, 256> kLengthCode = MakeLengthCodes();
extern const std::array<uint8_t, 512> kDistanceCode = MakeDistanceCodes();

void Frequencies::Add(const Frequencies& other) {
    for (unsigned i = 0; i < kLiteralCodes; ++i) literal[i] += other.literal[i];
    for (unsigned i = 0; i < kDistanceCodes; ++i) distance[i] += other.distance[i];
}

void BuildCodeLengths(const uint32_t* frequency, unsigned count, unsigned limit, uint8_t* lengths) {
    // Frequency and symbol in one key, so that one sort orders both (ties by
    // symbol, which keeps the result the same on every run).
    uint32_t keys[288];
    unsigned n = 0;
    std::memset(lengths, 0, count);
    for (unsigned i = 0; i < count; ++i) {
        if (frequency[i]) keys[n++] = std::min<uint32_t>(frequency[i], (1u << 23) - 1) << 9 | i;
    }
    if (n < 2) {
        const unsigned used = n ? keys[0] & 511 : 0;
        lengths[used] = 1;
        lengths[used == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(keys, keys + n);
    uint32_t depth[288];
    for (unsigned i = 0; i < n; ++i) depth[i] = keys[i] >> 9;
    MinimumRedundancy(depth, n);

    // Codes deeper than the limit: clamp, then pay back the excess Kraft sum
    // one unit at a time by moving a leaf below the limit one level down and
    // hanging an overflowed leaf beside it.
    unsigned perLength[kMaxCodeBits + 1] = {};
    uint32_t kraft = 0;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned bits = std::min<uint32_t>(depth[i], limit);
        perLength[bits]++;
        kraft += 1u << (limit - bits);
    }
    while (kraft > (1u << limit)) {
        unsigned bits = limit - 1;
        while (perLength[bits] == 0) --bits;
        perLength[bits]--;
        perLength[bits + 1] += 2;
        perLength[limit]--;
        --kraft;
    }
    // The most frequent symbols take the shortest lengths.
    unsigned bits = 1;
    for (unsigned i = n; i-- > 0;) {
        while (perLength[bits] == 0) ++bits;
        lengths[keys[i] & 511] = uint8_t(bits);
        perLength[bits]--;
    }
}

void EndSegment(State& s) {
    PlaceSegment(s);
    // No room for another whole segment: the block ends here.
    if (s.symbolCount + s.segmentSymbols > kMaxSymbols) WritePendingBlock(s, false);
}

void StartCosts(State& s) {
    Plan p;
    std::memcpy(p.literalLengths, kFixedLengths.data(), sizeof p.literalLengths);
    std::memcpy(p.distanceLengths, kFixedDistances.data(), sizeof p.distanceLengths);
    TakeCosts(s, p);
}

void FlushBlocks(State& s, bool last) {
    if (s.symbolCount > s.segmentStart) PlaceSegment(s);
    WritePendingBlock(s, last);
}

void WriteStoredBlock(State& s, const uint8_t* data, uint32_t count, bool last) {
    PutBits(s, last ? 1 : 0, 3);
    AlignToByte(s);
    PutBits(s, count | (~count & 0xFFFF) << 16, 32);
    while (count > 0) {
        const uint32_t room = uint32_t(s.outEnd - s.outNext);
        const uint32_t n = std::min(count, room);
        std::memcpy(s.outNext, data, n);
        s.outNext += n;
        data += n;
        count -= n;
        if (s.outNext >= s.outEnd) FlushOutput(s);
    }
}

void AlignToByte(State& s) {
    s.bitCount = (s.bitCount + 7) & ~7u;
    StoreBits(s);
    if (s.outNext >= s.outEnd) FlushOutput(s);
}

}  // namespace orbex::deflate
