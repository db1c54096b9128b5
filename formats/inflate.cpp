// The DEFLATE decoder.
//
// Two loops decode the literal/length codes.  The fast loop runs while at
// least 24 input bytes are in the source's run and the output has room for
// six literals and a copy's overrun (a match that would pass the end of the
// room goes to the careful copy, which may flush): it refills the 64-bit bit
// buffer with one unaligned load at a time (each lookup taking the bits from
// before the refill beside it, so that it need not wait for the load),
// decodes runs of literals one or two per lookup and most lengths in one
// lookup through a table of literal pairs, and copies matches in whole
// pieces.
// The careful loop handles one symbol at a time with the byte-at-a-time
// source, the window flush and the window wrap, or the end of a flat output
// block (InflateInto).  The tables it decodes through are built in
// inflate_tables.cpp.
#include "formats/inflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "formats/inflate_internal.h"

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

constexpr unsigned kWindowMask = kInflateWindowSize - 1;
// The fast loop runs while the output has room for six literals and a
// match copy's run past its end; a match that would pass the end of the
// room is handed to the careful copy, which ends the loop.
constexpr unsigned kCopySlack = 32;
constexpr unsigned kFastRoom = 6 + kCopySlack;
// A refill loads 8 bytes and moves on by 7 at most.  A round of the fast
// loop refills up to three times, so it reads at most 2 * 7 + 8 bytes from
// where it starts.
constexpr unsigned kFastInputNeed = 24;
// Lookups take the bits before the refill next to them, which must hold
// their table's index (kMaxLookupBits at most) after what the round used
// since its last refill: up to three pair patterns, and at the round's end
// a distance with its extra bits, 28 bits, before the next round's pair.
static_assert(56 - 3 * kPairBits >= kMaxLookupBits);
static_assert(56 - (15 + 13) >= kPairBits);

// ---------------------------------------------------------------------------
// The decoder's working copy of the module state.
// ---------------------------------------------------------------------------
struct Decoder {
    uint64_t bits = 0;
    unsigned count = 0;
    const uint8_t* in = nullptr;
    const uint8_t* end = nullptr;
    const uint8_t* runStart = nullptr;  // first byte of the source's current run
    // The output: the window, which flushes and wraps when it fills, or the
    // caller's flat block, which holds the whole output (`flat`).
    uint8_t* win = nullptr;
    size_t pos = 0;
    size_t limit = kInflateWindowSize;
    size_t fastEnd = 0;  // the fast loop runs while pos < fastEnd
    bool flat = false;
    bool wrapped = false;  // the window has wrapped: history lies past pos too
    // Zero bytes put in after the source failed.  Bits from them may be
    // looked at (a lookup needs its full width) but never used.
    unsigned padding = 0;
    uint16_t sourceError = 0;
    // The fixed code's tables, built at the first fixed block and kept for
    // the decode's later fixed blocks (nil handles until then).
    HuffmanCode fixedLiteral, fixedDistance;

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
    // Needs n <= 32 bits in the buffer: with one load while the run has 8
    // bytes (so that the careful steps near the window's end and a block
    // header's code lengths take their bits without a call per byte), or a
    // byte at a time.
    bool Need(unsigned n) {
        if (count >= n) return true;
        if (padding == 0 && end - in >= 8) {
            RefillFromRun();
            return true;
        }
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

    // Tops the bit buffer up to 56 bits or more with one load; the run has
    // 8 bytes.
    void RefillFromRun() {
        uint64_t word;
        std::memcpy(&word, in, 8);
        bits |= word << count;
        in += (63 - count) >> 3;
        count |= 56;
        ClearSpareBits();
    }

    uint16_t Flush(unsigned n) {
        windowPos = uint16_t(n);
        return FlushWindow(uint16_t(n));
    }
    // Moves the window position on by n bytes just stored; a full window is
    // flushed and starts again at 0.
    // A flat block fills up and stays full.
    uint16_t Advance(size_t n) {
        pos += n;
        if (pos < limit || flat) return InflateOk;
        pos = 0;
        wrapped = true;
        return Flush(kInflateWindowSize);
    }
    // One compare on the way of every byte but the last of the output.
    uint16_t Put(uint8_t byte) {
        if (pos + 1 < limit) {
            win[pos++] = byte;
            return InflateOk;
        }
        if (pos >= limit) return InflateOutputFull;
        win[pos] = byte;
        return Advance(1);
    }
    void SetOutput(uint8_t* block, size_t size, bool isFlat) {
        win = block;
        limit = size;
        flat = isFlat;
        fastEnd = size >= kFastRoom ? size - kFastRoom + 1 : 0;
    }
};

const uint8_t* RootTable(const HuffmanCode& code) {
    if (code.handle == 0) return nullptr;
    return HostPointer(HugeAddress{code.handle & 0xFFFF, FarSelector(code.handle)},
                       sizeof(HuffmanEntry) << code.lookupBits);
}

// Copies a match whose source overlaps it (distance < length): the output
// repeats the last `distance` bytes.  Once some whole periods are written
// the copy goes on from a whole number of periods back, far enough that the
// piece read is already final, so the pieces double instead of the copy
// going byte by byte.
inline void CopyRepeating(uint8_t* out, unsigned distance, unsigned length) {
    if (distance == 1) return (void)std::memset(out, out[-1], length);
    unsigned done = 0;
    for (unsigned back = distance; done < length; back = done + distance) {
        const unsigned n = std::min(back, length - done);
        std::memcpy(out + done, out + done - back, n);
        done += n;
    }
}

// Copies a match inside the fast loop's room and without a wrap of the
// source.  The copy stores whole pieces and runs up to kCopySlack bytes
// past the match, so that its length costs no branches.  With `kKeepAhead`
// what it overwrites there is put back at the end, because past the match a
// wrapped window still holds the bytes that later matches may reach back
// to; elsewhere the bytes past the output are not yet output.  Every piece
// reads bytes already final: a distance of 32 or more moves 32 bytes a
// step, 16 to 31 moves 16; a shorter distance builds the repeat in
// registers from its first period and stores it at whole numbers of
// periods.
// The most whole periods of a distance below 8 that fit 8 bytes.
constexpr uint8_t kRepeatStep[8] = {0, 8, 8, 6, 8, 5, 6, 7};

template <bool kKeepAhead>
inline void CopyMatchFast(uint8_t* out, unsigned distance, unsigned length) {
    const uint8_t* from = out - distance;
    uint8_t kept[kCopySlack];
    if constexpr (kKeepAhead) std::memcpy(kept, out + length, kCopySlack);
    if (distance >= 32) {
        std::memcpy(out, from, 32);
        for (unsigned i = 32; i < length; i += 32) std::memcpy(out + i, from + i, 32);
    } else if (distance >= 16) {
        std::memcpy(out, from, 16);
        std::memcpy(out + 16, from + 16, 16);
        for (unsigned i = 32; i < length; i += 16) std::memcpy(out + i, from + i, 16);
    } else if (distance >= 8) {
        // 16 bytes of the repeat, stored at every period (16 for 8).
        uint64_t low, high;
        std::memcpy(&low, from, 8);
        std::memcpy(&high, from + 8, 8);
        const unsigned rest = 8 * (distance - 8);  // bits of the period past the first 8 bytes
        high = (rest == 0 ? 0 : high & (~0ull >> (64 - rest))) | low << rest;
        const unsigned step = distance == 8 ? 16 : distance;
        for (unsigned i = 0; i < length; i += step) {
            std::memcpy(out + i, &low, 8);
            std::memcpy(out + i + 8, &high, 8);
        }
    } else {
        // 8 bytes of a period below 8, doubled out of its first period.
        uint64_t period;
        std::memcpy(&period, from, 8);
        const unsigned bits = 8 * distance;
        period &= (1ull << bits) - 1;
        for (unsigned have = bits; have < 64; have *= 2) period |= period << have;
        const unsigned step = kRepeatStep[distance];
        for (unsigned i = 0; i < length; i += step) std::memcpy(out + i, &period, 8);
    }
    if constexpr (kKeepAhead) std::memcpy(out + length, kept, kCopySlack);
}

// Whole pieces, then one last piece ending at the copy's end: it rewrites
// bytes already written with the same values, and what it reads is final
// because the source lies at least one piece away.
inline void CopyPieces(uint8_t* out, const uint8_t* from, unsigned length, unsigned piece) {
    unsigned i = 0;
    for (; i + piece <= length; i += piece) std::memcpy(out + i, from + i, piece);
    if (i < length) std::memmove(out + length - piece, from + length - piece, piece);
}

// Copies a match whose source lies at least 16 bytes after its destination
// (a distance reaching back past the window's start): nothing the copy
// writes is read by it afterwards.
inline void CopyFromAhead(uint8_t* out, const uint8_t* from, unsigned length) {
    if (length >= 32) {
        // 32-byte pieces, each read whole before it is stored: the source
        // may lie only 16 bytes ahead.  (Words, not a byte array: the
        // compiler keeps an array's copy on the stack as well.)
        auto move = [&](unsigned at) {
            uint64_t words[4];
            for (unsigned k = 0; k < 4; ++k) std::memcpy(&words[k], from + at + 8 * k, 8);
            for (unsigned k = 0; k < 4; ++k) std::memcpy(out + at + 8 * k, &words[k], 8);
        };
        unsigned i = 0;
        for (; i + 32 <= length; i += 32) move(i);
        if (i < length) move(length - 32);
        return;
    }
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
// (for the source or the destination), where the window flushes or wraps,
// or at a flat block's end, where the output is full.
uint16_t CopyMatchCareful(Decoder& s, unsigned distance, unsigned length) {
    while (length > 0) {
        const size_t from = s.flat ? s.pos - distance : (s.pos - distance) & kWindowMask;
        const unsigned piece = unsigned(std::min<size_t>(length, s.limit - std::max(from, s.pos)));
        if (piece == 0) return InflateOutputFull;
        uint8_t* out = s.win + s.pos;
        const uint8_t* source = s.win + from;
        if (from >= s.pos || s.pos - from >= piece) {
            std::memmove(out, source, piece);  // the source is not overwritten before it is read
        } else {
            CopyRepeating(out, unsigned(s.pos - from), piece);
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
    return s.end - s.in >= ptrdiff_t(kFastInputNeed) && s.pos < s.fastEnd;
}

// The fast loop: returns with kStepEnd at the end of the block, kStepError
// with `result` set, or kStepMatch when its conditions no longer hold.  Each
// round refills, takes up to three runs of one or two literals from the 56
// or more bits that gives (kPairBits each at most), refills again and
// decodes one more symbol.  `kWrapped`: the output is a window that has
// wrapped, so history lies past the output position as well (the loop
// never reaches the window's end, so this holds for the whole run).
template <bool kWrapped>
unsigned FastLoopIn(Decoder& s, Codes& c, uint16_t& result) {
    if (!c.pairsBuilt) {
        UsePairsOf(c.literal, c.literalBits, c.literalLengths, c.literalCount);
        c.pairsBuilt = true;
    }
    const uint32_t literalMask = kMask[c.literalBits];
    const uint8_t* literals = c.literal;
    uint8_t* const win = s.win;
    uint64_t bits = s.bits;
    unsigned count = s.count;
    const uint8_t* in = s.in;
    size_t pos = s.pos;
    const size_t fastEnd = s.fastEnd;
    const size_t matchEnd = s.limit - kCopySlack;  // a match ends here at most (fastEnd > 0)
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
    // A run of one or two literals from the pair table.  In a wrapped
    // window the byte after a single literal keeps its value: the window
    // there still holds output that a match of the longest distance reaches
    // back to.
    auto pair = [&](uint64_t b) { return literalPairs[uint32_t(b) & LowMask(kPairBits)]; };
    // Pair entries use at most 33 bits, so their low six bits are the
    // shift's count as the processor takes it from the entry itself.
    auto run = [&](uint32_t p) {
        bits >>= (p & 63);
        count -= p & 0xFF;
        const unsigned n = p >> 8 & 0xFF;
        if constexpr (kWrapped) {
            win[pos] = uint8_t(p >> 16);
            win[pos + 1] = n == 2 ? uint8_t(p >> 24) : win[pos + 1];
        } else {
            const uint16_t both = uint16_t(p >> 16);
            std::memcpy(win + pos, &both, 2);
        }
        pos += n;
    };
    // Each lookup below takes the bits as they are before the refill next
    // to it: the refill only adds bits above `count`, and enough are there
    // for the lookup (the loop keeps count >= kPairBits from round to
    // round), so the lookup need not wait for the refill.
    const uint8_t* const inLimit = s.end - kFastInputNeed;  // FastLoopCanRun held: in <= inLimit
    refill();
    while (in <= inLimit && pos < fastEnd) {
        uint32_t p = pair(bits);
        refill();
        // A length taken first in the round leaves 56 - 11 = 45 bits, enough
        // for its distance and the next round's pattern; after runs of
        // literals it needs a refill.
        bool afterRuns = false;
        if (p & kPairLiterals) {
            afterRuns = true;
            run(p);
            p = pair(bits);
            if (p & kPairLiterals) {
                run(p);
                p = pair(bits);
                if (p & kPairLiterals) {
                    run(p);  // 33 bits at most since the refill
                    continue;
                }
            }
        }
        unsigned length;
        if (p & kPairLength) {  // the whole length from the pair table
            bits >>= (p & 63);  // 33 bits at most since the refill
            count -= p & 0xFF;
            length = p >> 16;
        } else {
            const uint64_t w = word(bits);  // 22 bits at most since the refill
            refill();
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
            length = e.value + (uint32_t(bits) & LowMask(e.op));
            consume(e.op);  // 20 bits at most since the refill
            afterRuns = true;
        }
        {
            if (c.distance == nullptr) return badData();
            // The distance code is read through `c`: keeping its table and mask
            // in registers would push the literal loop's values out of them.
            HuffmanEntry e = ReadEntry(c.distance, uint32_t(bits) & LowMask(c.distanceBits));
            if (afterRuns) refill();
            while (e.op > kOpLiteral) {
                if (e.op == kOpInvalid) return badData();
                consume(e.bits);
                e = ReadEntry(SubTable(e), uint32_t(bits) & LowMask(e.op - kOpLiteral));
            }
            const unsigned distance = e.value + (uint32_t(bits >> e.bits) & LowMask(e.op));
            consume(e.used);  // 28 bits at most since the refill
            if (!kWrapped && distance > pos) return badData();
            if (pos + length > matchEnd) {
                // Near the output's end: the careful copy flushes or wraps
                // the window there (or finds a flat block full), after the
                // registers went back, since a flush may look at the state.
                finish(kStepMatch);
                if (const uint16_t r = CopyMatchCareful(s, distance, length)) {
                    result = r;
                    return kStepError;
                }
                return kStepMatch;
            }
            if (distance <= pos) {
                CopyMatchFast<kWrapped>(win + pos, distance, length);
                pos += length;
                continue;
            }
            // The source lies before the window's start, at its end now.
            const size_t from = pos + kInflateWindowSize - distance;
            if (from + length <= kInflateWindowSize && from >= pos + 16) {
                CopyFromAhead(win + pos, win + from, length);
                pos += length;
                continue;
            }
            s.pos = pos;
            CopyMatchCareful(s, distance, length);  // room was checked: no flush or wrap here
            pos = s.pos;
        }
    }
    return finish(step);
}

unsigned FastLoop(Decoder& s, Codes& c, uint16_t& result) {
    if (!FastLoopCanRun(s)) return kStepMatch;
    return s.wrapped ? FastLoopIn<true>(s, c, result) : FastLoopIn<false>(s, c, result);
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
        const size_t run = std::min(size_t(s.end - s.in), s.limit - s.pos);
        if (run > 0) {
            const unsigned n = unsigned(std::min<size_t>(run, length));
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

// The fixed code's lengths: literals 0-143 8 bits, 144-255 9, 256-279 7,
// 280-287 8; every distance 5 bits.
constexpr auto kFixedLengths = [] {
    std::array<uint8_t, 288> lengths{};
    for (unsigned i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return lengths;
}();
constexpr auto kFixedDistanceLengths = [] {
    std::array<uint8_t, 30> lengths{};
    lengths.fill(5);
    return lengths;
}();

uint16_t BuildFixedCodes(Decoder& s) {
    if (uint16_t r = BuildHuffmanTables(kFixedLengths.data(), 288, 257, kLengthBase, kLengthExtra,
                                        7, s.fixedLiteral)) {
        return r;
    }
    const uint16_t r = BuildHuffmanTables(kFixedDistanceLengths.data(), 30, 0, kDistanceBase,
                                          kDistanceExtra, 5, s.fixedDistance);
    if (r >= InflateBadCode) {  // an incomplete distance code is accepted here
        FreeHuffmanTables(s.fixedLiteral);
        return r;
    }
    return InflateOk;
}

// A stream of many small fixed blocks builds the fixed code once: its tables
// stay until the decode ends, which frees them on every path.
uint16_t InflateFixed(Decoder& s) {
    if (s.fixedLiteral.handle == 0) {
        if (uint16_t r = BuildFixedCodes(s)) return r;
    }
    return DecodeCodes(s, s.fixedLiteral, s.fixedDistance, kFixedLengths.data(), 288);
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
            BuildHuffmanTables(lengths + nl, nd, 0, kDistanceBase, kDistanceExtra, 8, distance)) {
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

// Decodes every block into the output the decoder was given and hands the
// state back to the module; the window's last flush is the caller's.
uint16_t DecodeStream(Decoder& s) {
    s.in = s.runStart = inputNext;
    s.end = inputEnd;
    if (s.in == nullptr) s.end = nullptr;  // no run
    inputError = 0;
    BeginTableCache();

    uint16_t result = InflateOk;
    for (bool last = false; !last && result == InflateOk;) result = InflateBlock(s, last);
    FreeHuffmanTables(s.fixedLiteral);
    FreeHuffmanTables(s.fixedDistance);
    EndTableCache();
    if (result == InflateOk) ReturnUnusedBytes(s);

    bitBuffer = s.bits;
    bitCount = uint8_t(s.count);
    inputNext = s.in;
    inputEnd = s.end;
    return result;
}

}  // namespace
}  // namespace inflate

uint16_t Inflate() {
    using namespace inflate;
    Decoder s;
    s.SetOutput(HostPointer(window, kInflateWindowSize), kInflateWindowSize, false);
    const uint16_t result = DecodeStream(s);
    windowPos = uint16_t(s.pos);
    if (result != InflateOk) return result;
    return FlushWindow(windowPos);
}

uint16_t InflateInto(uint8_t* output, size_t capacity, size_t& written) {
    using namespace inflate;
    Decoder s;
    s.SetOutput(output, capacity, true);
    const uint16_t result = DecodeStream(s);
    written = s.pos;
    return result;
}

}  // namespace orbex
