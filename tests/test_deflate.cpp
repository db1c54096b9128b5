// The DEFLATE compressor: every level on the hard inputs (nothing, one
// byte, long runs, noise, period-258 repeats, alternations, picture-like
// rows), fed whole and in pieces, must inflate to the input with our own
// decoder and with zlib; the code lengths it sends must be complete and
// within their limits; and its memory must be one bounded block that a
// failure leaves free, with nothing written when it cannot be had.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/deflate.h"
#include "formats/stream_collect.h"
#include "formats/deflate_internal.h"
#include "formats/inflate.h"
#include "support/machine_fixture.h"

namespace orbex {
namespace {

using Bytes = std::vector<uint8_t>;

// --- Inputs ------------------------------------------------------------------
enum class Kind { Zeros, Noise, Repeat258, Alternating, Text, Picture, Skewed };

Bytes MakeInput(Kind kind, size_t size, uint32_t seed = 1) {
    std::mt19937 random(seed);
    Bytes b(size);
    switch (kind) {
        case Kind::Zeros: break;
        case Kind::Noise:
            for (auto& v : b) v = uint8_t(random());
            break;
        case Kind::Repeat258: {
            Bytes period(258);
            for (auto& v : period) v = uint8_t(random());
            for (size_t i = 0; i < size; ++i) b[i] = period[i % 258];
            break;
        }
        case Kind::Alternating:
            for (size_t i = 0; i < size; ++i) b[i] = (i & 1) ? 0xAA : 0x55;
            break;
        case Kind::Text: {
            static const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ",
                                          "dog ", "and ", "a ", "picture ", "of ", "it\n"};
            std::string s;
            while (s.size() < size) s += words[random() % 13];
            std::memcpy(b.data(), s.data(), size);
            break;
        }
        case Kind::Picture:
            // Rows of a smooth gradient with a little noise, as filtered
            // picture rows look.
            for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i % 1920) / 8 + (random() % 4));
            break;
        case Kind::Skewed:
            // Few symbols of very unequal frequency: deep code trees.
            for (auto& v : b) v = uint8_t(std::countr_zero(uint32_t(random()) | 0x80000000u));
            break;
    }
    return b;
}

// --- Decoding ----------------------------------------------------------------
Bytes decoded;
uint16_t CollectWindow(uint16_t count) {
    const uint8_t* w = HostPointer(inflate::window, kInflateWindowSize);
    decoded.insert(decoded.end(), w, w + count);
    return 0;
}
uint8_t EndOfInput() {
    inflate::inputError = 0x1004;
    return 0;
}

// Our decoder on a raw stream; false when it does not complete.
bool OurInflate(const Bytes& stream, Bytes& out) {
    Selector window = 0;
    AllocBlock(window, kInflateWindowSize);
    decoded.clear();
    inflate::window = {0, window};
    inflate::NextInputByte = EndOfInput;
    inflate::FlushWindow = CollectWindow;
    inflate::inputError = 0;
    inflate::inputNext = stream.data();
    inflate::inputEnd = stream.data() + stream.size();
    const uint16_t result = Inflate();
    FreeBlock(window);
    out = decoded;
    return result == InflateOk;
}

// zlib on a raw (windowBits -15) or wrapped (15) stream; false unless the
// stream ends exactly at its last byte.
bool ZlibInflate(const Bytes& stream, bool wrapped, Bytes& out) {
    z_stream z{};
    if (inflateInit2(&z, wrapped ? 15 : -15) != Z_OK) return false;
    out.assign(1 << 16, 0);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int r = Z_OK;
    while (r == Z_OK) {
        if (z.total_out == out.size()) out.resize(out.size() * 2);
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(out.size() - z.total_out);
        r = ::inflate(&z, Z_NO_FLUSH);
        if (r == Z_BUF_ERROR && z.avail_out != 0) break;
        if (r == Z_BUF_ERROR) r = Z_OK;
    }
    out.resize(z.total_out);
    const bool ended = r == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return ended;
}

// Compresses `input` in pieces of `piece` bytes (0: one call).
Bytes Compress(const Bytes& input, int level, uint32_t flags, size_t piece = 0) {
    CollectStream out;
    Deflater d;
    EXPECT_EQ(d.Begin(out, level, flags), kOk);
    if (piece == 0) piece = std::max<size_t>(input.size(), 1);
    for (size_t at = 0; at < input.size(); at += piece)
        EXPECT_EQ(d.Write(input.data() + at, uint32_t(std::min(piece, input.size() - at))), kOk);
    EXPECT_EQ(d.Finish(), kOk);
    EXPECT_EQ(d.BytesWritten(), out.bytes.size());
    return out.bytes;
}

void ExpectRoundTrip(const Bytes& input, int level, size_t piece, const std::string& what) {
    SCOPED_TRACE(what + " level " + std::to_string(level) + " piece " + std::to_string(piece));
    const Bytes raw = Compress(input, level, kDeflateRaw, piece);
    Bytes ours, theirs;
    ASSERT_TRUE(OurInflate(raw, ours));
    EXPECT_TRUE(ours == input) << "our inflate: " << ours.size() << " bytes of " << input.size();
    ASSERT_TRUE(ZlibInflate(raw, false, theirs));
    EXPECT_TRUE(theirs == input);
    const Bytes wrapped = Compress(input, level, kDeflateZlib, piece);
    ASSERT_TRUE(ZlibInflate(wrapped, true, theirs));  // checks the header and the Adler-32
    EXPECT_TRUE(theirs == input);
    EXPECT_EQ(wrapped.size(), raw.size() + 6);
    const Bytes filtered = Compress(input, level, kDeflateRaw | kDeflateFiltered, piece);
    ASSERT_TRUE(OurInflate(filtered, ours));
    EXPECT_TRUE(ours == input) << "filtered";
}

class DeflateTest : public testing::MachineTest {};

TEST_F(DeflateTest, HardInputsRoundTripAtEveryLevel) {
    struct Case {
        const char* name;
        Kind kind;
        size_t size;
    };
    const Case cases[] = {
        {"empty", Kind::Zeros, 0},         {"one byte", Kind::Noise, 1},
        {"two bytes", Kind::Zeros, 2},     {"zeros", Kind::Zeros, 300000},
        {"noise", Kind::Noise, 150000},    {"258-byte repeats", Kind::Repeat258, 200000},
        {"alternating", Kind::Alternating, 100000}, {"text", Kind::Text, 120000},
        {"picture rows", Kind::Picture, 200000},    {"skewed", Kind::Skewed, 90000},
    };
    for (const Case& c : cases) {
        const Bytes input = MakeInput(c.kind, c.size);
        for (int level = 0; level <= kDeflateMaxLevel; ++level) ExpectRoundTrip(input, level, 0, c.name);
    }
}

TEST_F(DeflateTest, PiecesGiveTheSameStreamAsOneCall) {
    // Text, and noise before text (long literal runs, searched sparsely).
    Bytes noisy = MakeInput(Kind::Noise, 20000, 8);
    const Bytes text = MakeInput(Kind::Text, 70000, 7);
    noisy.insert(noisy.end(), text.begin(), text.begin() + 30000);
    for (const Bytes& input : {text, noisy}) {
        for (int level : {0, 1, 6, 9}) {
            const Bytes whole = Compress(input, level, kDeflateZlib);
            for (size_t piece : {1, 3, 4096, 65535}) {
                SCOPED_TRACE("level " + std::to_string(level) + " piece " + std::to_string(piece));
                EXPECT_TRUE(Compress(input, level, kDeflateZlib, piece) == whole);
            }
        }
    }
}

TEST_F(DeflateTest, MixedInputSwitchesBlockKinds) {
    // Noise, then text, then zeros: the noise is best stored, the rest coded;
    // the output must stay close to the noise's own size.
    Bytes input = MakeInput(Kind::Noise, 40000, 3);
    const Bytes text = MakeInput(Kind::Text, 40000, 4), zeros(40000, 0);
    input.insert(input.end(), text.begin(), text.end());
    input.insert(input.end(), zeros.begin(), zeros.end());
    for (int level : {1, 6, 9}) {
        ExpectRoundTrip(input, level, 1000, "mixed");
        EXPECT_LT(Compress(input, level, kDeflateRaw).size(), 40000u + 16000u);
    }
}

TEST_F(DeflateTest, RepeatAfterALongLiteralRunIsFound) {
    // After a long run without matches the fast levels search sparsely; a
    // copy of the run must still be found, whatever the distance's phase
    // against the positions searched.
    // Other noise first, so that the copied bytes' first appearance is
    // searched sparsely from its start.
    const Bytes lead = MakeInput(Kind::Noise, 2000, 1);
    for (size_t run : {12000, 12001, 12007, 28000}) {
        const Bytes noise = MakeInput(Kind::Noise, run, uint32_t(run));
        Bytes input = lead;
        input.insert(input.end(), noise.begin(), noise.end());
        input.insert(input.end(), noise.begin(), noise.end());
        for (int level = 1; level <= kDeflateMaxLevel; ++level) {
            ExpectRoundTrip(input, level, 0, "repeated noise " + std::to_string(run));
            EXPECT_LT(Compress(input, level, kDeflateRaw).size(), lead.size() + run + run / 8)
                << run << " level " << level;
        }
    }
}

TEST_F(DeflateTest, IncompressibleInputGrowsOnlyByStoredHeaders) {
    const Bytes noise = MakeInput(Kind::Noise, 200000, 9);
    for (int level = 0; level <= kDeflateMaxLevel; ++level) {
        const size_t blocks = (noise.size() + 65534) / 65535;
        EXPECT_LE(Compress(noise, level, kDeflateRaw).size(), noise.size() + 5 * (blocks + 4)) << level;
    }
}

TEST_F(DeflateTest, HigherLevelsAreNoLarger) {
    const Bytes input = MakeInput(Kind::Picture, 300000, 5);
    EXPECT_LE(Compress(input, 6, kDeflateRaw).size(), Compress(input, 1, kDeflateRaw).size());
    EXPECT_LE(Compress(input, 9, kDeflateRaw).size(), Compress(input, 6, kDeflateRaw).size());
}

TEST_F(DeflateTest, CodeLengthsAreCompleteAndLimited) {
    // Fibonacci frequencies make the deepest unlimited trees.
    struct Case {
        unsigned count, limit;
    };
    for (Case c : {Case{30, 15}, Case{286, 15}, Case{19, 7}}) {
        std::vector<uint32_t> frequency(c.count);
        uint32_t a = 1, b = 1;
        for (auto& f : frequency) {
            f = a;
            const uint32_t next = std::min<uint32_t>(a + b, 1u << 22);
            a = b;
            b = next;
        }
        std::vector<uint8_t> lengths(c.count);
        deflate::BuildCodeLengths(frequency.data(), c.count, c.limit, lengths.data());
        uint64_t kraft = 0;
        for (uint8_t l : lengths) {
            ASSERT_GE(l, 1u);
            ASSERT_LE(l, c.limit);
            kraft += uint64_t(1) << (c.limit - l);
        }
        EXPECT_EQ(kraft, uint64_t(1) << c.limit) << c.count;
        // More frequent symbols never get longer codes.
        for (unsigned i = 1; i < c.count; ++i) EXPECT_LE(lengths[i], lengths[i - 1]);
    }
    // One symbol or none: still a complete code of two 1-bit lengths.
    uint32_t single[30] = {};
    uint8_t lengths[30];
    single[7] = 5;
    deflate::BuildCodeLengths(single, 30, 15, lengths);
    EXPECT_EQ(lengths[7], 1);
    EXPECT_EQ(std::count(lengths, lengths + 30, 1), 2);
}

TEST_F(DeflateTest, NoMemoryWritesNothingAndHoldsNothing) {
    const uint32_t before = machine::TotalFreeMemory();
    for (int level : {0, 6}) {
        CollectStream out;
        Deflater d;
        machine::LimitAllocations(0);
        EXPECT_EQ(d.Begin(out, level, kDeflateZlib), kErrorOutOfMemory);
        machine::LimitAllocations(machine::kNoAllocationLimit);
        EXPECT_EQ(d.Write(reinterpret_cast<const uint8_t*>("abc"), 3), kErrorNotOpened);
        EXPECT_EQ(d.Finish(), kErrorNotOpened);
        EXPECT_TRUE(out.bytes.empty());
        EXPECT_EQ(out.writes, 0u);
        const Bytes input = MakeInput(Kind::Text, 5000);
        machine::LimitAllocations(0);
        EXPECT_EQ(Deflate(input.data(), uint32_t(input.size()), out, level, kDeflateZlib), kErrorOutOfMemory);
        machine::LimitAllocations(machine::kNoAllocationLimit);
        EXPECT_TRUE(out.bytes.empty());
    }
    EXPECT_EQ(machine::TotalFreeMemory(), before);
}

TEST_F(DeflateTest, MemoryIsOneBoundedBlockWhateverTheInput) {
    const uint32_t before = machine::TotalFreeMemory();
    CollectStream out;
    Deflater d;
    ASSERT_EQ(d.Begin(out, 9, kDeflateZlib), kOk);
    const uint32_t held = before - machine::TotalFreeMemory();
    EXPECT_LE(held, 512u * 1024);
    const Bytes input = MakeInput(Kind::Picture, 1 << 20);
    for (size_t at = 0; at < input.size(); at += 100000) {
        ASSERT_EQ(d.Write(input.data() + at, uint32_t(std::min<size_t>(100000, input.size() - at))), kOk);
        EXPECT_EQ(before - machine::TotalFreeMemory(), held);
    }
    // Output went out as it was made, not at the end.
    EXPECT_GT(out.writes, 1u);
    EXPECT_EQ(d.Finish(), kOk);
    EXPECT_EQ(machine::TotalFreeMemory(), before);
}

TEST_F(DeflateTest, FailedWritesAreReportedAndReleaseTheMemory) {
    const uint32_t before = machine::TotalFreeMemory();
    const Bytes input = MakeInput(Kind::Noise, 300000);
    for (size_t capacity : {0, 10, 70000}) {
        CollectStream out;
        out.capacity = capacity;
        EXPECT_EQ(Deflate(input.data(), uint32_t(input.size()), out, 6, kDeflateZlib), kErrorFile) << capacity;
        EXPECT_EQ(out.status, StatusWriteError);
    }
    CollectStream broken;
    broken.Error(StatusWriteError, 0);
    Deflater d;
    EXPECT_EQ(d.Begin(broken, 6, kDeflateRaw), kErrorFile);
    EXPECT_EQ(machine::TotalFreeMemory(), before);
}

TEST_F(DeflateTest, ZlibHeaderNamesTheLevel) {
    const Bytes input = MakeInput(Kind::Text, 100);
    for (int level = 0; level <= kDeflateMaxLevel; ++level) {
        const Bytes z = Compress(input, level, kDeflateZlib);
        ASSERT_GE(z.size(), 6u);
        EXPECT_EQ(z[0], 0x78);
        EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0);
        const unsigned expected = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
        EXPECT_EQ(z[1] >> 6, expected) << level;
        const uint32_t adler = uint32_t(adler32(1, input.data(), uInt(input.size())));
        EXPECT_EQ(uint32_t(z[z.size() - 4]) << 24 | z[z.size() - 3] << 16 | z[z.size() - 2] << 8 | z.back(), adler);
    }
}

}  // namespace
}  // namespace orbex
