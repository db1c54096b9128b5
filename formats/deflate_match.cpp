// The match finder: hash chains over the window, searched greedily at the
// fast levels and with one position of look-ahead (lazy matching) at the
// others.
#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/deflate_internal.h"







namespace orbex::deflate {
namespace {

constexpr LevelParameters kLevels[kDeflateLevels] = {
    {0, 0, 0, 0, false, false, false},         // 0: stored blocks, no search
    {4, 4, 8, 2, false, false, true},          // 1
    {4, 5, 16, 8, false, false, true},         // 2
    {4, 6, 32, 32, false, false, true},        // 3
    {4, 4, 16, 16, true, true, true},          // 4
    {8, 16, 32, 32, true, true, true},         // 5
    {8, 16, 128, 96, true, true, true},        // 6
    {8, 32, 128, 256, true, false, false},     // 7
    {32, 128, 258, 1024, true, false, false},  // 8
    {32, 258, 258, 4096, true, false, false},  // 9
};

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The first kBytes bytes at p in kHashBits.  The chains hash four bytes,
// so that they hold few candidates that end after three (on noisy rows most
// would, and walking them is what a search costs); the lazy levels keep the
// latest position of each 3-byte hash beside them for the shortest matches.
// The load may read past the last byte (the window has padding for it); the
// mask drops what it does not hash.
template <unsigned kBytes, unsigned kBits = kHashBits>
inline uint32_t Hash(const uint8_t* p) {
    constexpr uint32_t mask = kBytes == 4 ? 0xFFFFFFFFu : 0xFFFFFFu;
    return ((Load32(p) & mask) * 0x9E3779B1u) >> (32 - kBits);
}

// Searches on a run of literals (levels 1 to 6): after kSkipAfter
// positions without a match, one in 1 + (misses - kSkipAfter) / 2^kSkipShift
// (at most one in 1 + kSkipMost).  On photo-like rows, whose matches mostly
// cost more than their literals, that leaves the size as it was.  The
// positions between are hashed without a link to their chains' older
// entries (their chain entries are stale: a walk checks every candidate's
// bytes and ends at the first out of reach).
constexpr uint32_t kSkipAfter = 64, kSkipShift = 3, kSkipMost = 16;

// The fast lazy levels hash kLongMatchEnds positions at each end of a match
// of over kLongMatch bytes, not all of them.
constexpr uint32_t kLongMatch = 64, kLongMatchEnds = 16;

// Searches inside a match that did not pay try 1 / 2^kQuickShift of the
// positions.
constexpr unsigned kQuickShift = 3;

// The chains' hash: four bytes, or six where shorter matches are never
// taken (filtered rows), so that a chain holds few candidates too short.
inline uint32_t ChainHash(const State& s, const uint8_t* p) {
    if (s.shortestMatch >= 6) return uint32_t(((Load64(p) << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    return Hash<4>(p);
}

// Puts `position` at the head of its chain; returns the previous head.
inline uint32_t Insert(State& s, uint32_t position) {
    const uint32_t h = ChainHash(s, s.window + position);
    const uint32_t previous = s.head[h];
    s.prev[position & (kWindowSize - 1)] = uint16_t(previous);
    s.head[h] = uint16_t(position);
    return previous;
}
// The same and the 3-byte table, whose previous entry goes to `near3`.
inline uint32_t InsertBoth(State& s, uint32_t position, uint32_t& near3) {
    uint16_t& entry = s.head3[Hash<3, kHash3Bits>(s.window + position)];
    near3 = entry;
    entry = uint16_t(position);
    return Insert(s, position);
}

// The lazy levels' insertion: the 3-byte table too where 3-byte matches
// may be taken.
inline uint32_t InsertLazy(State& s, uint32_t position, uint32_t& near3) {
    return s.shortestMatch == kMinMatch ? InsertBoth(s, position, near3) : Insert(s, position);
}

// Whether the 3-byte table's entry `near3` matches at strStart and costs
// less than its literals.  Judged without a branch: on noisy rows such
// matches come at every other position and almost none pays, and a branch
// on the match would mispredict at each.
inline bool Near3Pays(const State& s, uint32_t near3) {
    const uint8_t* scan = s.window + s.strStart;
    const uint32_t distance = std::min(s.strStart - near3, kMaxDistance);
    const unsigned dc = kDistanceCode[DistanceIndex(distance)];
    const uint32_t cost = s.lengthCost[0] + s.distanceCost[dc] + kDistanceExtra[dc];
    const uint32_t literals = s.literalCost[scan[0]] + s.literalCost[scan[1]] + s.literalCost[scan[2]];
    const bool same = ((Load32(s.window + near3) ^ Load32(scan)) & 0xFFFFFF) == 0;
    return (near3 != 0) & (s.strStart - near3 <= kMaxDistance) & same & (cost < literals);
}

// Records symbols with the buffer's end in registers: a record through the
// State would reload every field after each store, as the stores might
// change them.
class SymbolWriter {
public:
    explicit SymbolWriter(State& s) : s_(s) { Load(); }
    void Literal(uint8_t byte) {
        symbols_[count_++] = LiteralSymbol(byte);
        s_.segment.literal[byte]++;
        input_ += 1;
        if (count_ == segmentEnd_) EndSegment();
    }
    void Match(uint32_t length, uint32_t distance) {
        symbols_[count_++] = MatchSymbol(length, distance);
        s_.segment.literal[257 + kLengthCode[length - kMinMatch]]++;
        s_.segment.distance[kDistanceCode[DistanceIndex(distance)]]++;
        input_ += length;
        if (count_ == segmentEnd_) EndSegment();
    }
    void Store() {
        s_.symbolCount = count_;
        s_.segmentInput += input_;
        input_ = 0;
    }

private:
    void Load() {
        symbols_ = s_.symbols;
        count_ = s_.symbolCount;
        segmentEnd_ = s_.segmentStart + s_.segmentSymbols;
    }
    void EndSegment() {
        Store();
        deflate::EndSegment(s_);
        Load();
    }
    State& s_;
    Symbol* symbols_;
    uint32_t count_, segmentEnd_, input_ = 0;
};

// Bytes that agree at a and b, at most `most`; eight at a time.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t most) {
    uint32_t n = 0;
    while (n + 8 <= most) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (const uint64_t diff = x ^ y) return n + uint32_t(std::countr_zero(diff) >> 3);
        n += 8;
    }
    while (n < most && a[n] == b[n]) ++n;
    return n;
}


// Walks the chain from `candidate` for a match at strStart longer than
// `best`; sets matchStart when it finds one and returns the best length.
// The 8-byte loads may read past the lookahead (the window has padding);
// lengths are cut to it.
uint32_t LongestMatch(State& s, uint32_t candidate, uint32_t best, unsigned shift = 0) {
    const LevelParameters& p = s.params;
    uint32_t chain = std::max(1u, uint32_t(best >= p.goodLength ? p.maxChain >> 2 : p.maxChain) >> shift);
    const uint32_t most = std::min(kMaxMatch, s.lookahead);
    if (best >= most) return best;
    const uint32_t nice = std::min<uint32_t>(p.niceLength, most);
    const uint32_t limit = s.strStart > kMaxDistance ? s.strStart - kMaxDistance : 0;
    const uint8_t* scan = s.window + s.strStart;
    const uint64_t head = Load64(scan);
    uint32_t start = s.matchStart;
    // A chain whose first half holds no candidate of 8 bytes is given up:
    // its short matches are what the rest would find too.
    uint32_t shortChain = p.fast ? std::max(chain >> 1, 4u) : chain;
    // While the best is under 8 bytes, one 8-byte compare gives a
    // candidate's length and the best is kept by selects, not branches: on
    // noisy rows most candidates end after a few bytes at unforeseeable
    // places, where a branch per candidate mispredicts half the time.
    while (best < 8) {
        const uint64_t diff = head ^ Load64(s.window + candidate);
        const uint32_t length = std::min(diff ? uint32_t(std::countr_zero(diff)) >> 3 : 8u, most);
        const bool better = length > best;
        start = better ? candidate : start;
        best = better ? length : best;
        // Eight bytes agree: this one may go on.
        if (best == 8 && most > 8) best += MatchLength(scan + 8, s.window + candidate + 8, most - 8);
        if (best >= nice) {
            s.matchStart = start;
            return best;
        }
        candidate = s.prev[candidate & (kWindowSize - 1)];
        if (candidate <= limit || --chain == 0 || --shortChain == 0) {
            s.matchStart = start;
            return best;
        }
    }
    // Longer: a candidate must agree in its first eight bytes and in the two
    // that would make it longer than the best so far.
    uint16_t scanEnd = Load16(scan + best - 1);
    do {
        const uint8_t* match = s.window + candidate;
        if (Load16(match + best - 1) != scanEnd || Load64(match) != head) continue;
        const uint32_t length = 8 + MatchLength(scan + 8, match + 8, most - 8);
        if (length > best) {
            start = candidate;
            best = length;
            if (length >= nice) break;
            scanEnd = Load16(scan + best - 1);
        }
    } while ((candidate = s.prev[candidate & (kWindowSize - 1)]) > limit && --chain != 0);
    s.matchStart = start;
    return best;
}

}  // namespace

LevelParameters ParametersOf(int level, bool filtered) {
    LevelParameters p = kLevels[level];
    // Chains of six bytes hold only candidates that may be taken: the fast
    // levels find in half the positions what four-byte chains found.
    if (filtered && p.fast) p.maxChain = uint16_t(std::max(1, p.maxChain / 2));
    return p;
}

void CompressGreedy(State& s, bool flush) {
    const uint32_t keep = flush ? 0 : kMinLookahead - 1;
    const bool second = s.params.maxChain > 1, sparse = s.params.fast;
    uint8_t* const window = s.window;
    uint16_t* const head = s.head;
    uint16_t* const prev = s.prev;
    SymbolWriter out(s);
    uint32_t misses = s.misses, skip = s.skip;
    uint32_t position = s.strStart;
    const uint32_t end = s.strStart + s.lookahead;
    // Positions that can be hashed (four bytes ahead) and searched.
    const uint32_t hashedEnd = end >= 4 ? end - 3 : 0;
    while (end - position > keep) {
        if (skip > 0) {
            // A literal between sparse searches, put at the head of its
            // chain with no link, so that a copy of these bytes is still
            // found wherever the searches land.
            if (position < hashedEnd) head[ChainHash(s, window + position)] = uint16_t(position);
            out.Literal(window[position]);
            ++position, --skip;
            continue;
        }
        uint32_t length = 0;
        if (position < hashedEnd) {
            const uint32_t bytes = Load32(window + position);
            const uint32_t h = ChainHash(s, window + position);
            const uint32_t candidate = head[h];
            head[h] = uint16_t(position);
            prev[position & (kWindowSize - 1)] = uint16_t(candidate);
            // A search only where a candidate agrees in four bytes: on
            // photo-like rows most positions have none.
            const uint32_t limit = position > kMaxDistance ? position - kMaxDistance : 0;
            bool found = candidate > limit && Load32(window + candidate) == bytes;
            if (!found && second && candidate > limit) {
                const uint32_t next = prev[candidate & (kWindowSize - 1)];
                found = next > limit && Load32(window + next) == bytes;
            }
            if (found) {
                s.strStart = position, s.lookahead = end - position;
                length = LongestMatch(s, candidate, kMinMatch - 1);
            }
        }
        if (length >= kMinMatch && MatchPays(s, length, position - s.matchStart, window + position)) {
            out.Match(length, position - s.matchStart);
            // Short matches put their positions in the chains; the positions
            // inside a long one are rarely worth the time.
            if (length <= s.params.lazyLength) {
                for (uint32_t i = 1; i < length && position + i < hashedEnd; ++i) Insert(s, position + i);
            }
            position += length;
            misses = 0;
            continue;
        }
        // A literal; or the bytes of a match that costs more than they do,
        // as literals, their positions hashed but not searched (on noisy
        // rows most matches are such, and the next position's search
        // mostly finds the same bytes again).
        const uint32_t run = length >= kMinMatch ? length : 1;
        out.Literal(window[position]);
        for (uint32_t i = 1; i < run; ++i) {
            if (position + i < hashedEnd) Insert(s, position + i);
            out.Literal(window[position + i]);
        }
        position += run;
        // A long run without a match is searched ever more sparsely.
        if (++misses > kSkipAfter && sparse) skip = std::min((misses - kSkipAfter) >> kSkipShift, kSkipMost);
    }
    out.Store();
    s.misses = misses, s.skip = skip;
    s.strStart = position;
    s.lookahead = end - position;
}

void CompressLazy(State& s, bool flush) {
    // The loop's state in locals, written back at the end: through the
    // State each record (whose stores might change it) would reload it.
    const uint32_t keep = flush ? 0 : kMinLookahead - 1;
    const LevelParameters params = s.params;
    uint8_t* const window = s.window;
    SymbolWriter out(s);
    uint32_t position = s.strStart, lookahead = s.lookahead;
    uint32_t matchLength = s.matchLength, matchStart = s.matchStart;
    uint32_t unsearched = s.unsearched, misses = s.misses, skip = s.skip;
    bool matchAvailable = s.matchAvailable;
    while (lookahead > keep) {
        if (skip > 0 && matchLength < kMinMatch) {
            // Between sparse searches: the position becomes the pending
            // literal, at the head of its chain with no link.
            s.head[ChainHash(s, window + position)] = uint16_t(position);
            if (matchAvailable) out.Literal(window[position - 1]);
            matchAvailable = true;
            ++position, --lookahead, --skip;
            continue;
        }
        uint32_t near3 = 0;
        uint32_t candidate = lookahead >= kMinMatch ? InsertLazy(s, position, near3) : 0;
        if (position - candidate > kMaxDistance) candidate = 0;
        // Inside the bytes of a match that did not pay, the searches mostly
        // find the same bytes again: they try fewer positions.
        const bool quick = unsearched > 0;
        if (quick) --unsearched;
        const uint32_t previousLength = matchLength, previousStart = matchStart;
        matchLength = kMinMatch - 1;
        if ((candidate || near3) && previousLength < params.lazyLength) {
            s.strStart = position, s.lookahead = lookahead, s.matchStart = matchStart;  // what the searches read
            if (candidate) {
                matchLength = LongestMatch(s, candidate, previousLength, quick ? kQuickShift : 0);
                matchStart = s.matchStart;
            }
            if (matchLength < kMinMatch && previousLength < kMinMatch && Near3Pays(s, near3)) {
                matchLength = kMinMatch;
                matchStart = near3;
            }
            if (matchLength > previousLength && !MatchPays(s, matchLength, position - matchStart, window + position)) {
                unsearched = params.skipRejected ? matchLength - 1 : 0;
                matchLength = kMinMatch - 1;
            } else if (matchLength < kMinMatch && params.skipRejected) {
                unsearched = std::max(unsearched, 1u);  // a run of literals: search its next byte briefly
            }
        }
        if (matchLength >= kMinMatch) {
            misses = 0;
        } else if (++misses > kSkipAfter && params.fast) {
            skip = std::min((misses - kSkipAfter) >> kSkipShift, kSkipMost);
        }
        if (previousLength >= kMinMatch && matchLength <= previousLength) {
            // The match at the previous position is at least as long: take it.
            out.Match(previousLength, position - 1 - previousStart);
            const uint32_t end = position - 1 + previousLength;
            const uint32_t available = position + lookahead;
            // A long match's positions go into the chains at its two ends
            // only: the bytes of a long run rarely start a better match in
            // its middle, and hashing each costs as much as the search.
            const uint32_t last = std::min(end, available >= kMinMatch ? available - kMinMatch + 1 : 0);
            uint32_t p = position + 1;
            if (params.fast && last - std::min(last, p) > kLongMatch) {
                for (const uint32_t stop = p + kLongMatchEnds; p < stop; ++p) InsertLazy(s, p, near3);
                p = last - kLongMatchEnds;
            }
            for (; p < last; ++p) InsertLazy(s, p, near3);
            lookahead -= end - position;
            position = end;
            matchAvailable = false;
            matchLength = kMinMatch - 1;
            unsearched = 0;
        } else {
            if (matchAvailable) out.Literal(window[position - 1]);
            matchAvailable = true;
            ++position, --lookahead;
        }
    }
    if (flush && matchAvailable) {
        out.Literal(window[position - 1]);
        matchAvailable = false;
    }
    out.Store();
    s.strStart = position, s.lookahead = lookahead;
    s.matchLength = matchLength, s.matchStart = matchStart;
    s.unsearched = unsearched, s.misses = misses, s.skip = skip;
    s.matchAvailable = matchAvailable;
}

}  // namespace orbex::deflate
