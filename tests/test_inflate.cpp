// The DEFLATE decoder: hand-made streams for each way a stream can be wrong
// and for the valid corners, each fed whole and one byte at a time, and a
// seeded comparison against streams the reference library writes.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/inflate.h"
#include "support/machine_fixture.h"

namespace orbex {
namespace {

// --- Writing streams -----------------------------------------------------------
class BitWriter {
public:
    // n bits of value, least significant first (header fields, extra bits).
    void Bits(uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) Bit((value >> i) & 1);
    }
    // A Huffman code, most significant bit first.
    void Code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1);
    }
    void Align() {
        while (used_ != 0) Bit(0);
    }
    void Byte(uint8_t b) { Bits(b, 8); }
    std::vector<uint8_t> Done() {
        Align();
        return bytes_;
    }

private:
    void Bit(uint32_t b) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(b << used_);
        used_ = (used_ + 1) & 7;
    }
    std::vector<uint8_t> bytes_;
    unsigned used_ = 0;
};

// Canonical codes of a set of lengths (RFC 1951 3.2.2).
std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    unsigned count[17] = {};
    for (uint8_t l : lengths) count[l]++;
    count[0] = 0;
    uint32_t next[17] = {};
    for (unsigned bits = 1, code = 0; bits <= 16; ++bits) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    }
    return codes;
}

struct Alphabet {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    explicit Alphabet(std::vector<uint8_t> l) : lengths(std::move(l)), codes(CanonicalCodes(lengths)) {}
    void Put(BitWriter& w, unsigned symbol) const { w.Code(codes[symbol], lengths[symbol]); }
};

Alphabet FixedLiterals() {
    std::vector<uint8_t> l(288);
    for (unsigned i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    return Alphabet(l);
}
Alphabet FixedDistances() { return Alphabet(std::vector<uint8_t>(32, 5)); }

// A code-length symbol with its extra bits, as the dynamic header sends it.
struct LengthSymbol {
    unsigned symbol;
    unsigned extra = 0;
};

// The code-length code used by the hand-made dynamic headers: 0-15 and the
// three repeat symbols, complete.
const Alphabet& LengthCode() {
    static const Alphabet code([] {
        std::vector<uint8_t> l(19, 5);
        for (unsigned i = 0; i < 13; ++i) l[i] = 4;  // 13/16 + 6/32 = 1
        return l;
    }());
    return code;
}

// Writes a dynamic block header.  The lengths are sent literally unless
// `symbols` gives the code-length stream itself.
void DynamicHeader(BitWriter& w, bool last, unsigned nl, unsigned nd,
                   const std::vector<uint8_t>& lengths, std::vector<LengthSymbol> symbols = {},
                   const Alphabet& lengthCode = LengthCode()) {
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    w.Bits(last, 1);
    w.Bits(2, 2);
    w.Bits(nl - 257, 5);
    w.Bits(nd - 1, 5);
    w.Bits(19 - 4, 4);
    for (unsigned i = 0; i < 19; ++i) w.Bits(lengthCode.lengths[kOrder[i]], 3);
    if (symbols.empty()) {
        for (uint8_t l : lengths) symbols.push_back({l});
    }
    static constexpr unsigned kExtraBits[3] = {2, 3, 7};
    for (const LengthSymbol& s : symbols) {
        lengthCode.Put(w, s.symbol);
        if (s.symbol >= 16) w.Bits(s.extra, kExtraBits[s.symbol - 16]);
    }
}

// Literal/length lengths: every byte value 8 bits long would need 256 codes;
// these small alphabets use a few literals, end of block and length 257.
std::vector<uint8_t> SmallLiteralLengths(unsigned nl) {
    std::vector<uint8_t> l(nl, 0);
    l['a'] = 2;
    l['b'] = 2;
    l[256] = 2;
    l[257] = 2;
    return l;
}

// --- Running the decoder -------------------------------------------------------
constexpr uint16_t kSourceEnded = 0x1004;  // what the test source reports at its end

struct Decoded {
    uint16_t result = 0;
    std::vector<uint8_t> output;
    std::vector<unsigned> flushes;
};

struct Feed {
    const std::vector<uint8_t>* data = nullptr;
    size_t pos = 0;
    Decoded* run = nullptr;
};
Feed feed;

uint8_t NextByte() {
    if (feed.pos >= feed.data->size()) {
        inflate::inputError = kSourceEnded;
        return 0;
    }
    return (*feed.data)[feed.pos++];
}
uint16_t Collect(uint16_t count) {
    const uint8_t* w = HostPointer(inflate::window, kInflateWindowSize);
    feed.run->output.insert(feed.run->output.end(), w, w + count);
    feed.run->flushes.push_back(count);
    return 0;
}

enum class Input { Whole, ByteAtATime };

// The stream as the decoder's input: one inline run, or the byte source.
void FeedWith(const std::vector<uint8_t>& stream, Input input, Decoded& run) {
    feed = {&stream, 0, &run};
    inflate::NextInputByte = NextByte;
    if (input == Input::Whole) {
        inflate::inputNext = stream.data();
        inflate::inputEnd = stream.data() + stream.size();
        feed.pos = stream.size();
    } else {
        inflate::inputNext = inflate::inputEnd = nullptr;
    }
}

// `allocations`: how many heap allocations the decode may make.
Decoded Decode(const std::vector<uint8_t>& stream, Input input,
               uint32_t allocations = machine::kNoAllocationLimit) {
    Decoded run;
    Selector window = 0;
    AllocBlock(window, kInflateWindowSize);
    machine::LimitAllocations(allocations);
    FeedWith(stream, input, run);
    inflate::window = {0, window};
    inflate::FlushWindow = Collect;
    run.result = Inflate();
    machine::LimitAllocations(machine::kNoAllocationLimit);
    FreeBlock(window);
    return run;
}

// The stream into a flat block of `capacity` bytes (InflateInto).  The
// block is exactly that large, so that the sanitizer build sees any store
// past it.
Decoded DecodeInto(const std::vector<uint8_t>& stream, Input input, size_t capacity,
                   uint32_t allocations = machine::kNoAllocationLimit) {
    Decoded run;
    std::vector<uint8_t> block(capacity);
    machine::LimitAllocations(allocations);
    FeedWith(stream, input, run);
    inflate::FlushWindow = nullptr;  // never called
    size_t written = 0;
    run.result = InflateInto(block.data(), capacity, written);
    machine::LimitAllocations(machine::kNoAllocationLimit);
    block.resize(std::min(written, capacity));
    run.output = std::move(block);
    return run;
}

long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return long(i);
    }
    return a.size() == b.size() ? -1 : long(n);
}

class InflateTest : public testing::MachineTest {
protected:
    // Decodes both ways, through the window and into a flat block; all must
    // agree in result and output.  A flat block is as large as the output
    // when the stream decodes, and has room for the window's unflushed
    // bytes when it fails (whose output then starts with what the window
    // flushed).
    Decoded DecodeBothWays(const std::vector<uint8_t>& stream,
                           uint32_t allocations = machine::kNoAllocationLimit) {
        const uint32_t freeBefore = machine::TotalFreeMemory();
        Decoded whole = Decode(stream, Input::Whole, allocations);
        Decoded bytes = Decode(stream, Input::ByteAtATime, allocations);
        EXPECT_EQ(whole.result, bytes.result);
        EXPECT_EQ(whole.output.size(), bytes.output.size());
        EXPECT_EQ(FirstDifference(whole.output, bytes.output), -1);
        const bool ok = whole.result == InflateOk;
        const size_t capacity = whole.output.size() + (ok ? 0 : kInflateWindowSize);
        for (Input input : {Input::Whole, Input::ByteAtATime}) {
            Decoded flat = DecodeInto(stream, input, capacity, allocations);
            EXPECT_EQ(flat.result, whole.result);
            if (ok) {
                EXPECT_EQ(flat.output.size(), whole.output.size());
            }
            flat.output.resize(std::min(flat.output.size(), whole.output.size()));
            EXPECT_EQ(FirstDifference(flat.output, whole.output), -1);
        }
        EXPECT_EQ(machine::TotalFreeMemory(), freeBefore) << "table blocks leaked";
        return whole;
    }
};

// --- Streams that must fail ------------------------------------------------------
std::vector<uint8_t> BlockType3() {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(3, 2);
    return w.Done();
}
std::vector<uint8_t> StoredLengthMismatch() {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(0, 2);
    w.Align();
    w.Bits(5, 16);
    w.Bits(0, 16);  // complement of 5 would be 0xFFFA
    for (int i = 0; i < 5; ++i) w.Byte('x');
    return w.Done();
}
std::vector<uint8_t> TooManyCodes(unsigned nl, unsigned nd) {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(2, 2);
    w.Bits(nl - 257, 5);
    w.Bits(nd - 1, 5);
    w.Bits(0, 4);
    for (int i = 0; i < 64; ++i) w.Byte(0);
    return w.Done();
}
std::vector<uint8_t> LengthCodeOf(std::vector<uint8_t> lengthCodeLengths) {
    lengthCodeLengths.resize(19, 0);
    BitWriter w;
    DynamicHeader(w, true, 258, 1, {}, {{0}}, Alphabet(std::move(lengthCodeLengths)));
    for (int i = 0; i < 64; ++i) w.Byte(0);
    return w.Done();
}
std::vector<uint8_t> WithLiteralLengths(std::vector<uint8_t> literal) {
    BitWriter w;
    std::vector<uint8_t> lengths = literal;
    lengths.push_back(1);  // one distance code
    DynamicHeader(w, true, unsigned(literal.size()), 1, lengths);
    for (int i = 0; i < 8; ++i) w.Byte(0);
    return w.Done();
}
std::vector<uint8_t> OverSubscribedLiterals() {
    std::vector<uint8_t> l = SmallLiteralLengths(258);
    l['c'] = 2;
    l['d'] = 2;  // six codes of two bits
    return WithLiteralLengths(l);
}
std::vector<uint8_t> IncompleteLiterals() {
    std::vector<uint8_t> l = SmallLiteralLengths(258);
    l[257] = 0;  // three codes of two bits
    return WithLiteralLengths(l);
}
// Codes longer than any first-level table, and too few to be complete.
std::vector<uint8_t> OnlyLongCodes(uint8_t length) {
    std::vector<uint8_t> l(258, 0);
    l['a'] = length;
    l[256] = length;
    return WithLiteralLengths(l);
}
// An incomplete code whose shortest length is the largest first table:
// 286 literal/length codes (or 30 distance codes), the last `longer` of them
// `longest` bits and the rest `shortest`.  Its first table is as large as a
// table gets and must grow no further.
std::vector<uint8_t> IncompleteLongCode(bool distances, unsigned shortest, unsigned longest,
                                        unsigned longer) {
    const unsigned n = distances ? 30 : 286;
    std::vector<uint8_t> code(n, uint8_t(shortest));
    std::fill(code.end() - longer, code.end(), uint8_t(longest));
    std::vector<uint8_t> lengths = distances ? SmallLiteralLengths(258) : code;
    if (distances) {
        lengths.insert(lengths.end(), code.begin(), code.end());
    } else {
        lengths.push_back(1);
    }
    BitWriter w;
    DynamicHeader(w, true, distances ? 258 : 286, distances ? n : 1, lengths);
    for (int i = 0; i < 8; ++i) w.Byte(0);
    return w.Done();
}
std::vector<uint8_t> NoEndOfBlock() {
    std::vector<uint8_t> l = SmallLiteralLengths(258);
    l[256] = 0;
    l['c'] = 2;
    return WithLiteralLengths(l);
}
std::vector<uint8_t> RepeatWithoutPrevious() {
    BitWriter w;
    DynamicHeader(w, true, 257, 1, {}, {{16, 0}, {0}});
    for (int i = 0; i < 64; ++i) w.Byte(0);
    return w.Done();
}
std::vector<uint8_t> RepeatPastEnd() {
    // 258 + 1 lengths; 18 with 138 zeros twice then 11 more is past the end.
    BitWriter w;
    DynamicHeader(w, true, 258, 1, {}, {{2}, {18, 127}, {18, 127}, {18, 0}});
    for (int i = 0; i < 64; ++i) w.Byte(0);
    return w.Done();
}
// A fixed block with one literal and then `symbol` (a length code).
std::vector<uint8_t> FixedWithLength(unsigned symbol, unsigned distanceCode, unsigned distanceExtra) {
    const Alphabet lit = FixedLiterals(), dist = FixedDistances();
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    lit.Put(w, 'a');
    lit.Put(w, 'b');
    lit.Put(w, symbol);
    dist.Put(w, distanceCode);
    w.Bits(distanceExtra, distanceCode < 4 ? 0 : (distanceCode - 2) / 2);
    lit.Put(w, 256);
    return w.Done();
}
// A dynamic block whose distance code is empty, with a length symbol.
std::vector<uint8_t> LengthWithoutDistances() {
    std::vector<uint8_t> lengths = SmallLiteralLengths(258);
    lengths.push_back(0);
    BitWriter w;
    DynamicHeader(w, true, 258, 1, lengths);
    Alphabet lit(SmallLiteralLengths(258));
    lit.Put(w, 'a');
    lit.Put(w, 257);
    lit.Put(w, 256);
    return w.Done();
}
// A distance code of one 1-bit code; the data uses the unused pattern.
std::vector<uint8_t> UnusedPattern() {
    std::vector<uint8_t> lengths = SmallLiteralLengths(258);
    lengths.push_back(1);
    BitWriter w;
    DynamicHeader(w, true, 258, 1, lengths);
    Alphabet lit(SmallLiteralLengths(258));
    lit.Put(w, 'a');
    lit.Put(w, 257);
    w.Code(1, 1);  // code 0 is distance 1; 1 was never assigned
    lit.Put(w, 256);
    return w.Done();
}
std::vector<uint8_t> Truncated() {
    const Alphabet lit = FixedLiterals();
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (int i = 0; i < 40; ++i) lit.Put(w, 'a' + i % 20);
    std::vector<uint8_t> bytes = w.Done();
    bytes.erase(bytes.end() - 2, bytes.end());
    return bytes;
}
std::vector<uint8_t> TruncatedStored() {
    BitWriter w;
    w.Bits(1, 1);
    w.Bits(0, 2);
    w.Align();
    w.Bits(100, 16);
    w.Bits(~100u & 0xFFFF, 16);
    for (int i = 0; i < 60; ++i) w.Byte('s');
    return w.Done();
}

TEST_F(InflateTest, EveryFailureClassHasItsResult) {
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        uint16_t result;
    };
    const Case cases[] = {
        {"block type 3", BlockType3(), InflateBadCode},
        {"stored length mismatch", StoredLengthMismatch(), InflateBadData},
        {"287 literal/length codes", TooManyCodes(287, 1), InflateBadData},
        {"31 distance codes", TooManyCodes(257, 31), InflateBadData},
        {"over-subscribed code-length code", LengthCodeOf({1, 1, 1}), InflateBadCode},
        {"incomplete code-length code", LengthCodeOf({2, 2}), InflateBadData},
        {"empty code-length code", LengthCodeOf({}), InflateBadData},
        {"over-subscribed literal code", OverSubscribedLiterals(), InflateBadCode},
        {"incomplete literal code", IncompleteLiterals(), InflateBadData},
        {"repeat with no previous length", RepeatWithoutPrevious(), InflateBadData},
        {"repeat past the end", RepeatPastEnd(), InflateBadData},
        {"no end-of-block code", NoEndOfBlock(), InflateBadData},
        {"only 13-bit codes", OnlyLongCodes(13), InflateBadData},
        {"only 15-bit codes", OnlyLongCodes(15), InflateBadData},
        {"incomplete literal code of 12 and 13 bits", IncompleteLongCode(false, 12, 13, 86), InflateBadData},
        {"incomplete literal code of 12 and 16 bits", IncompleteLongCode(false, 12, 16, 1), InflateBadData},
        {"incomplete literal code of 11 and 13 bits", IncompleteLongCode(false, 11, 13, 40), InflateBadData},
        {"incomplete distance code of 12 and 13 bits", IncompleteLongCode(true, 12, 13, 1), InflateBadData},
        {"incomplete distance code of 12 and 15 bits", IncompleteLongCode(true, 12, 15, 29), InflateBadData},
        {"length symbol 286", FixedWithLength(286, 0, 0), InflateBadData},
        {"length symbol 287", FixedWithLength(287, 0, 0), InflateBadData},
        {"distance code 30", FixedWithLength(257, 30, 0), InflateBadData},
        {"distance code 31", FixedWithLength(257, 31, 0), InflateBadData},
        {"distance past the output", FixedWithLength(257, 2, 0), InflateBadData},
        {"length with an empty distance code", LengthWithoutDistances(), InflateBadData},
        {"pattern an incomplete code left unused", UnusedPattern(), InflateBadData},
        {"input ends inside a coded block", Truncated(), kSourceEnded},
        {"input ends inside a stored block", TruncatedStored(), kSourceEnded},
        {"empty input", {}, kSourceEnded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeBothWays(c.stream).result, c.result);
    }
}

// --- Valid corners ---------------------------------------------------------------
void Stored(BitWriter& w, const std::vector<uint8_t>& data, bool last) {
    w.Bits(last, 1);
    w.Bits(0, 2);
    w.Align();
    w.Bits(uint32_t(data.size()), 16);
    w.Bits(~uint32_t(data.size()) & 0xFFFF, 16);
    for (uint8_t b : data) w.Byte(b);
}
std::vector<uint8_t> Stored(const std::vector<uint8_t>& data, bool last) {
    BitWriter w;
    Stored(w, data, last);
    return w.Done();
}
std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}
// A match of `length` bytes at `distance` in the fixed code.
void PutFixedMatch(BitWriter& w, unsigned length, unsigned distance) {
    static const Alphabet lit = FixedLiterals(), dist = FixedDistances();
    static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                                 15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                                 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint32_t kDistanceBase[30] = {1,    2,    3,    4,     5,     7,    9,    13,
                                                   17,   25,   33,   49,    65,    97,   129,  193,
                                                   257,  385,  513,  769,   1025,  1537, 2049, 3073,
                                                   4097, 6145, 8193, 12289, 16385, 24577};
    unsigned lc = 28;
    while (kLengthBase[lc] > length) --lc;
    lit.Put(w, 257 + lc);
    if (lc >= 8 && lc < 28) w.Bits(length - kLengthBase[lc], (lc - 4) / 4);
    unsigned dc = 29;
    while (kDistanceBase[dc] > distance) --dc;
    dist.Put(w, dc);
    if (dc >= 4) w.Bits(distance - kDistanceBase[dc], (dc - 2) / 2);
}

// A fixed block holding one match of `length` bytes at `distance`.
void FixedMatch(BitWriter& w, unsigned length, unsigned distance, bool last) {
    w.Bits(last, 1);
    w.Bits(1, 2);
    PutFixedMatch(w, length, distance);
    FixedLiterals().Put(w, 256);
}

TEST_F(InflateTest, EmptyStoredBlockFlushesZeroOnce) {
    Decoded run = DecodeBothWays(Stored({}, true));
    EXPECT_EQ(run.result, InflateOk);
    EXPECT_EQ(run.flushes, std::vector<unsigned>{0});
}

TEST_F(InflateTest, FullWindowFlushesThenFlushesZero) {
    const std::vector<uint8_t> data = Pattern(32768, 1);
    BitWriter w;
    Stored(w, std::vector<uint8_t>(data.begin(), data.begin() + 20000), false);
    Stored(w, std::vector<uint8_t>(data.begin() + 20000, data.end()), true);
    Decoded run = DecodeBothWays(w.Done());
    EXPECT_EQ(run.result, InflateOk);
    EXPECT_EQ(run.flushes, (std::vector<unsigned>{32768, 0}));
    EXPECT_EQ(run.output, data);
}

// Matches reaching into earlier blocks, across the window's wrap and at the
// largest distance, with the output running over two flushes.
TEST_F(InflateTest, MatchesAcrossBlocksTheWrapAndTheFullDistance) {
    const std::vector<uint8_t> first = Pattern(40000, 2);
    BitWriter w;
    Stored(w, std::vector<uint8_t>(first.begin(), first.begin() + 30000), false);
    Stored(w, std::vector<uint8_t>(first.begin() + 30000, first.end()), false);
    std::vector<uint8_t> expect = first;
    struct Match {
        unsigned length, distance;
    };
    // 40000 bytes in, the window has wrapped: distances beyond the window
    // position read from its end, and 32768 reads the byte it replaces.
    std::vector<Match> matches = {{258, 32768}, {100, 7000}, {3, 1}, {258, 32768}, {50, 9}};
    for (Match m : matches) {
        FixedMatch(w, m.length, m.distance, false);
        for (unsigned i = 0; i < m.length; ++i) expect.push_back(expect[expect.size() - m.distance]);
    }
    while (expect.size() < 65536 + 300) {
        FixedMatch(w, 258, 30000, false);
        for (unsigned i = 0; i < 258; ++i) expect.push_back(expect[expect.size() - 30000]);
    }
    Stored(w, {}, true);
    Decoded run = DecodeBothWays(w.Done());
    ASSERT_EQ(run.result, InflateOk);
    EXPECT_EQ(FirstDifference(run.output, expect), -1);
    EXPECT_EQ(run.flushes, (std::vector<unsigned>{32768, 32768, unsigned(expect.size() - 65536)}));
}

// Fixed blocks around a dynamic one: the fixed code's tables, built at the
// first fixed block, serve the last one after the dynamic block's tables
// came and went.  A heap that runs out at any table block ends the decode
// with result 3 and gets every block back.
TEST_F(InflateTest, TableAllocationFailsCleanlyAtEveryBlock) {
    const std::vector<uint8_t> head = Pattern(100, 4);
    const Alphabet lit(SmallLiteralLengths(258));
    std::vector<uint8_t> lengths = SmallLiteralLengths(258);
    lengths.push_back(1);  // distance 1
    BitWriter w;
    Stored(w, head, false);
    FixedMatch(w, 50, 7, false);
    DynamicHeader(w, false, 258, 1, lengths);
    lit.Put(w, 'a');
    lit.Put(w, 257);  // length 3
    w.Code(0, 1);
    lit.Put(w, 256);
    FixedMatch(w, 258, 100, true);
    const std::vector<uint8_t> stream = w.Done();
    std::vector<uint8_t> expect = head;
    for (unsigned i = 0; i < 50; ++i) expect.push_back(expect[expect.size() - 7]);
    expect.insert(expect.end(), 4, 'a');
    for (unsigned i = 0; i < 258; ++i) expect.push_back(expect[expect.size() - 100]);
    for (uint32_t allowed = 0;; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        ASSERT_LT(allowed, 1000u) << "never decodes";
        const Decoded run = DecodeBothWays(stream, allowed);
        if (run.result == InflateOk) {
            EXPECT_EQ(FirstDifference(run.output, expect), -1);
            break;
        }
        ASSERT_EQ(run.result, InflateNoMemory);
    }
}

// Single literals each followed by a match at the largest distance, long
// enough for the fast loop: the match's first byte is the one the literal's
// neighbour in the window still holds from 32768 bytes back, so a literal
// must store nothing past itself.
TEST_F(InflateTest, LiteralThenFullDistanceMatchKeepsTheWindowAhead) {
    const std::vector<uint8_t> first = Pattern(40000, 3);
    BitWriter w;
    Stored(w, std::vector<uint8_t>(first.begin(), first.begin() + 30000), false);
    Stored(w, std::vector<uint8_t>(first.begin() + 30000, first.end()), false);
    std::vector<uint8_t> expect = first;
    static const Alphabet lit = FixedLiterals();
    w.Bits(1, 1);
    w.Bits(1, 2);
    std::mt19937 rng(4);
    for (int k = 0; k < 400; ++k) {
        const uint8_t literal = uint8_t(rng());
        lit.Put(w, literal);
        expect.push_back(literal);
        const unsigned length = 3 + rng() % 8;
        PutFixedMatch(w, length, 32768);
        for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - 32768]);
    }
    lit.Put(w, 256);
    Decoded run = DecodeBothWays(w.Done());
    ASSERT_EQ(run.result, InflateOk);
    EXPECT_EQ(FirstDifference(run.output, expect), -1);
}

// Matches of every short distance and of lengths around the copy's piece
// sizes, each followed by a match at the largest distance: that one reads
// the window just past the first, which still holds output from 32768 bytes
// back, so a match copy must leave everything past its end as it was.
TEST_F(InflateTest, MatchThenFullDistanceMatchKeepsTheWindowAhead) {
    const std::vector<uint8_t> first = Pattern(40000, 5);
    BitWriter w;
    Stored(w, std::vector<uint8_t>(first.begin(), first.begin() + 30000), false);
    Stored(w, std::vector<uint8_t>(first.begin() + 30000, first.end()), false);
    std::vector<uint8_t> expect = first;
    auto match = [&](unsigned length, unsigned distance) {
        PutFixedMatch(w, length, distance);
        for (unsigned i = 0; i < length; ++i) expect.push_back(expect[expect.size() - distance]);
    };
    w.Bits(1, 1);
    w.Bits(1, 2);
    const unsigned distances[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 100, 20000};
    const unsigned lengths[] = {3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 100, 258};
    for (unsigned distance : distances) {
        for (unsigned length : lengths) {
            match(length, distance);
            match(40, 32768);
        }
    }
    FixedLiterals().Put(w, 256);
    Decoded run = DecodeBothWays(w.Done());
    ASSERT_EQ(run.result, InflateOk);
    EXPECT_EQ(FirstDifference(run.output, expect), -1);
}

TEST_F(InflateTest, SingleOneBitDistanceCodeAndEmptyDistanceCode) {
    const Alphabet lit(SmallLiteralLengths(258));
    {
        std::vector<uint8_t> lengths = SmallLiteralLengths(258);
        lengths.push_back(1);  // distance code 0 alone, 1 bit: distance 1
        BitWriter w;
        DynamicHeader(w, true, 258, 1, lengths);
        lit.Put(w, 'a');
        lit.Put(w, 257);  // length 3
        w.Code(0, 1);
        lit.Put(w, 'b');
        lit.Put(w, 256);
        Decoded run = DecodeBothWays(w.Done());
        EXPECT_EQ(run.result, InflateOk);
        EXPECT_EQ(std::string(run.output.begin(), run.output.end()), "aaaab");
    }
    {
        std::vector<uint8_t> lengths = SmallLiteralLengths(258);
        lengths.push_back(0);  // no distances at all
        BitWriter w;
        DynamicHeader(w, true, 258, 1, lengths);
        for (char c : std::string("abba")) lit.Put(w, uint8_t(c));
        lit.Put(w, 256);
        Decoded run = DecodeBothWays(w.Done());
        EXPECT_EQ(run.result, InflateOk);
        EXPECT_EQ(std::string(run.output.begin(), run.output.end()), "abba");
    }
}

// A run of zeros (17 or 18) is a previous length: a 16 after it repeats 0.
TEST_F(InflateTest, RepeatAfterAZeroRunRepeatsZero) {
    const Alphabet lit(SmallLiteralLengths(258));
    for (unsigned zeroRun : {17u, 18u}) {
        SCOPED_TRACE(zeroRun);
        // 97 zeros: the run, then 16 repeating its zeros, then 18 for the rest.
        const LengthSymbol run = zeroRun == 17 ? LengthSymbol{17, 7} : LengthSymbol{18, 0};  // 10 or 11
        const unsigned rest = 97 - (zeroRun == 17 ? 10 : 11) - 6;
        BitWriter w;
        DynamicHeader(w, true, 258, 1, {},
                      {run, {16, 3}, {18, rest - 11}, {2}, {2}, {18, 127}, {18, 8}, {2}, {2}, {1}});
        lit.Put(w, 'a');
        lit.Put(w, 'b');
        lit.Put(w, 256);
        Decoded decoded = DecodeBothWays(w.Done());
        EXPECT_EQ(decoded.result, InflateOk);
        EXPECT_EQ(std::string(decoded.output.begin(), decoded.output.end()), "ab");
    }
}

// Distance codes of 1 to 15 bits under a 6-bit first table: codes of 13 bits
// and more are two sub-tables down.
TEST_F(InflateTest, LongDistanceCodesDecodeThroughNestedTables) {
    std::vector<uint8_t> distance(16);
    for (unsigned i = 0; i < 15; ++i) distance[i] = uint8_t(i + 1);  // 1, 2, ..., 15
    distance[15] = 15;                                                // complete
    std::vector<uint8_t> lengths = SmallLiteralLengths(258);
    lengths.insert(lengths.end(), distance.begin(), distance.end());
    const Alphabet lit(SmallLiteralLengths(258)), dist(distance);
    BitWriter w;
    DynamicHeader(w, true, 258, 16, lengths);
    std::string expect;
    for (int i = 0; i < 150; ++i) {
        lit.Put(w, 'a');
        lit.Put(w, 'b');
        expect += "ab";
    }
    struct Use {
        unsigned symbol, base, extraBits, extra;
    };
    for (Use u : {Use{15, 193, 6, 0}, Use{14, 129, 6, 5}, Use{13, 97, 5, 31}, Use{12, 65, 5, 1}}) {
        lit.Put(w, 257);  // length 3
        dist.Put(w, u.symbol);
        w.Bits(u.extra, u.extraBits);
        for (int i = 0; i < 3; ++i) expect += expect[expect.size() - (u.base + u.extra)];
    }
    lit.Put(w, 256);
    Decoded run = DecodeBothWays(w.Done());
    ASSERT_EQ(run.result, InflateOk);
    EXPECT_EQ(std::string(run.output.begin(), run.output.end()), expect);
}

// A flush result stops the decode and is what Inflate returns.
// The window fills in a stored block, and in a match that the fast loop
// hands on near the window's end.
TEST_F(InflateTest, FlushResultStopsTheDecode) {
    BitWriter matches;
    matches.Bits(1, 1);
    matches.Bits(1, 2);
    FixedLiterals().Put(matches, 'a');
    for (unsigned n = 1; n < 40000; n += 258) PutFixedMatch(matches, 258, 1);
    FixedLiterals().Put(matches, 256);
    for (const std::vector<uint8_t>& stream : {Stored(Pattern(40000, 3), true), matches.Done()}) {
        static int calls = 0;
        calls = 0;
        Selector window = 0;
        AllocBlock(window, kInflateWindowSize);
        inflate::window = {0, window};
        inflate::inputNext = stream.data();
        inflate::inputEnd = stream.data() + stream.size();
        inflate::FlushWindow = [](uint16_t) -> uint16_t { return ++calls == 1 ? 77 : 0; };
        EXPECT_EQ(Inflate(), 77);
        EXPECT_EQ(calls, 1);
        FreeBlock(window);
    }
}

// --- Against the reference library's streams --------------------------------------
// Raw deflate streams of the reference library, taken from the image data
// of PNGs it writes (filter byte 0 plus the row bytes, zlib wrapper removed).
struct Written {
    std::vector<uint8_t> deflate;
    std::vector<uint8_t> raw;
};
Written WriteWithReference(const std::vector<uint8_t>& rows, uint32_t width, uint32_t height,
                           int level, int strategy) {
    Written out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> file;
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep data, size_t n) {
            auto* f = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            f->insert(f->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_write_info(png, info);
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows.data() + y * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::vector<uint8_t> zlib;
    for (size_t p = 8; p + 8 <= file.size();) {
        const uint32_t n = uint32_t(file[p]) << 24 | file[p + 1] << 16 | file[p + 2] << 8 | file[p + 3];
        if (std::memcmp(&file[p + 4], "IDAT", 4) == 0) {
            zlib.insert(zlib.end(), file.begin() + long(p) + 8, file.begin() + long(p) + 8 + n);
        }
        p += 12 + n;
    }
    out.deflate.assign(zlib.begin() + 2, zlib.end() - 4);
    for (uint32_t y = 0; y < height; ++y) {
        out.raw.push_back(0);
        out.raw.insert(out.raw.end(), rows.begin() + y * width, rows.begin() + (y + 1) * width);
    }
    return out;
}

TEST_F(InflateTest, MatchesReferenceStreamsOfEveryLevelAndStrategy) {
    std::mt19937 rng(7);
    for (int round = 0; round < 24; ++round) {
        const uint32_t width = 1 + rng() % 700, height = 1 + rng() % 300;
        std::vector<uint8_t> rows(width * height);
        const unsigned kind = round % 4;
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = kind == 0   ? uint8_t(rng())
                      : kind == 1 ? uint8_t(rng() % 3)
                      : kind == 2 ? uint8_t((i % width) * 255 / width + (rng() % 5))
                                  : (i >= 40000 ? rows[i - 33000 + (rng() % 7)] : uint8_t(rng() % 40));
        }
        const int strategy = round % 5 == 4 ? 4 /* fixed */ : round % 7 == 3 ? 2 /* huffman */ : 0;
        const Written w = WriteWithReference(rows, width, height, round % 10, strategy);
        SCOPED_TRACE("round " + std::to_string(round));
        Decoded run = DecodeBothWays(w.deflate);
        ASSERT_EQ(run.result, InflateOk);
        EXPECT_EQ(run.output, w.raw);
    }
}

// A flat block too small for the output ends the decode with
// InflateOutputFull, holding the output's first bytes, whether the end
// comes in a literal, in a match, in a stored block or where the fast loop
// would run.
TEST_F(InflateTest, FlatOutputTooSmallEndsFullWithWhatFits) {
    std::vector<uint8_t> rows(20000);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i % 300 < 200 ? i % 7 : (i * 131) >> 5);
    const Written w = WriteWithReference(rows, 200, 100, 6, 0);
    BitWriter stored;
    Stored(stored, rows, true);
    const std::vector<uint8_t> storedStream = stored.Done();
    const std::vector<uint8_t> storedRaw = rows;
    for (const auto& [stream, raw] : {std::pair{&w.deflate, &w.raw}, {&storedStream, &storedRaw}}) {
        for (size_t capacity : {size_t(0), size_t(1), size_t(250), size_t(7001), raw->size() - 1}) {
            for (Input input : {Input::Whole, Input::ByteAtATime}) {
                SCOPED_TRACE("capacity " + std::to_string(capacity));
                const Decoded run = DecodeInto(*stream, input, capacity);
                EXPECT_EQ(run.result, InflateOutputFull);
                EXPECT_EQ(run.output.size(), capacity);
                EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), raw->begin()));
            }
        }
    }
}

// Every stream cut short fails with the source's result and never reads
// beyond what it was given; every single-bit change ends in some result
// without a fault.
TEST_F(InflateTest, CutAndDamagedStreamsEndCleanly) {
    std::vector<uint8_t> rows(3000);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t((i * 37) % 251 + (i / 97));
    const Written w = WriteWithReference(rows, 100, 30, 9, 0);
    for (size_t cut = 0; cut < w.deflate.size(); ++cut) {
        const std::vector<uint8_t> part(w.deflate.begin(), w.deflate.begin() + long(cut));
        Decoded run = Decode(part, Input::Whole);
        ASSERT_NE(run.result, InflateOk) << "cut at " << cut;
    }
    for (size_t bit = 0; bit < w.deflate.size() * 8; bit += 3) {
        std::vector<uint8_t> damaged = w.deflate;
        damaged[bit / 8] ^= uint8_t(1 << (bit % 8));
        Decode(damaged, Input::Whole);
    }
    SUCCEED();
}

}  // namespace
}  // namespace orbex
