// The compressor's driver: its heap block, the sliding input window, the
// output buffer and the zlib wrapper.
#include "formats/deflate.h"

#include <algorithm>
#include <new>

#include "formats/deflate_internal.h"
#include "formats/png_checksum.h"

namespace orbex {
namespace deflate {
namespace {

constexpr uint32_t kWindowPadding = 8;  // the hash's 4-byte loads past the last byte
// Rounds up to a multiple of 64: 64 stays 64, 65 becomes 128.
constexpr uint32_t RoundUp(uint32_t n) { return (n + 63) & ~63u; }
constexpr uint32_t kStateBytes = RoundUp(sizeof(State));
constexpr uint32_t kWindowBytes = RoundUp(kBufferSize + kWindowPadding);
constexpr uint32_t kHeadBytes = (kHashSize + kHash3Size) * sizeof(uint16_t);  // head and head3
constexpr uint32_t kPrevBytes = kWindowSize * sizeof(uint16_t);
constexpr uint32_t kSymbolBytes = kMaxSymbols * sizeof(Symbol);
// Level 0 keeps only the window (as the stored block being collected) and
// the output buffer.
constexpr uint32_t kStoredBlockBytes = kStateBytes + kWindowBytes + kOutputSize;
// The sum must match the pieces Begin carves off one after another; a new array has to be added in
// both places.
constexpr uint32_t kBlockBytes = kStoredBlockBytes + kHeadBytes + kPrevBytes + kSymbolBytes;
static_assert(kStoredMax <= kBufferSize, "a stored block is collected in the window");
static_assert(kMaxSymbols % kSegmentSymbols == 0 && kMaxSymbols % kFastSegmentSymbols == 0);

// Slides the window down by kWindowSize once its end is reached; positions
// that fall out of reach become 0 (no position) in the chains.
void Slide(State& s) {
    std::memmove(s.window, s.window + kWindowSize, kWindowSize);
    s.strStart -= kWindowSize;
    s.matchStart -= std::min(s.matchStart, kWindowSize);
    // Goes negative once the pending block's first bytes have slid out of the window; StoredBits
    // then rules out a stored block, as there is nothing left to copy from.
    s.blockStart -= int32_t(kWindowSize);
    // The loop runs on into head3, which lies directly behind head. Position kWindowSize + 5
    // becomes 5, while kWindowSize itself becomes 0 and so counts as no position.
    for (uint32_t i = 0; i < kHashSize + kHash3Size; ++i) s.head[i] = uint16_t(s.head[i] >= kWindowSize ? s.head[i] - kWindowSize : 0);
    for (uint32_t i = 0; i < kWindowSize; ++i) s.prev[i] = uint16_t(s.prev[i] >= kWindowSize ? s.prev[i] - kWindowSize : 0);
}

void Compress(State& s, bool flush) {
    if (s.params.lazy)
        CompressLazy(s, flush);
    else
        CompressGreedy(s, flush);
}

void WriteZlibHeader(State& s) {
    // Compression method 8 with a 32 KiB window, the level class in the top
    // two bits of the second byte, and a check making the pair a multiple of 31.
    const unsigned levelClass = s.level <= 1 ? 0 : s.level <= 5 ? 1 : s.level == 6 ? 2 : 3;
    const unsigned cmf = 0x78, flg0 = levelClass << 6;
    // At level 6 flg0 is 128 and the pair 30848 leaves 3 modulo 31, so 28 is added and flg is 156.
    // The addition is at most 31 and stays within the low five bits.
    const unsigned flg = flg0 + 31 - (cmf * 256 + flg0) % 31;
    PutBits(s, cmf | flg << 8, 16);
}

}  // namespace

void FlushOutput(State& s) {
    const uint32_t count = uint32_t(s.outNext - s.out);
    // Rewound even after a failure, so the coder can run on without overrunning the buffer; its
    // output is then dropped.
    s.outNext = s.out;
    if (count == 0 || s.failed) return;
    s.output->WriteHuge(s.outputAddress, int32_t(count));
    if (s.output->status != StatusOk)
        s.failed = true;
    else
        *s.written += count;
}

}  // namespace deflate

using deflate::State;

ErrorCode Deflater::Begin(Stream& output, int level, uint32_t flags) {
    // Runs before any error return, so a failed Begin also ends a stream still in progress and
    // leaves state_ null.
    Abandon();
    if (output.status != StatusOk) return kErrorFile;
    level = std::clamp(level, 0, kDeflateMaxLevel);
    const uint32_t bytes = level == 0 ? deflate::kStoredBlockBytes : deflate::kBlockBytes;
    AllocBlock(block_, bytes);
    if (block_ == 0) return kErrorOutOfMemory;
    uint8_t* memory = HostPointer({0, block_}, bytes);
    State& s = *new (memory) State;
    state_ = &s;
    written_ = 0;
    s.params = deflate::ParametersOf(level, (flags & kDeflateFiltered) != 0);
    // The flag that picks the matcher in Compress also picks the segment size, so the two go
    // together.
    s.segmentSymbols = s.params.lazy ? deflate::kSegmentSymbols : deflate::kFastSegmentSymbols;
    s.level = level;
    s.zlib = (flags & kDeflateZlib) != 0;
    s.shortestMatch = (flags & kDeflateFiltered) ? 6 : deflate::kMinMatch;
    s.output = &output;
    s.written = &written_;
    uint32_t at = deflate::kStateBytes;
    s.window = memory + at;
    std::memset(s.window, 0, deflate::kWindowBytes);
    at += deflate::kWindowBytes;
    s.out = s.outNext = memory + at;
    // WriteSymbols stores 8 bytes at a time and compares with outEnd only afterwards; the slack
    // takes what runs over.
    s.outEnd = s.out + deflate::kOutputSize - deflate::kOutputSlack;
    s.outputAddress = {at, block_};
    at += deflate::kOutputSize;
    if (level > 0) {
        s.head = reinterpret_cast<uint16_t*>(memory + at);
        s.head3 = s.head + deflate::kHashSize;
        at += deflate::kHeadBytes;
        s.prev = reinterpret_cast<uint16_t*>(memory + at);
        at += deflate::kPrevBytes;
        s.symbols = reinterpret_cast<deflate::Symbol*>(memory + at);
        // One call clears head, head3 and prev because they are adjacent; 0 means no position.
        std::memset(s.head, 0, deflate::kHeadBytes + deflate::kPrevBytes);
    }
    s.block.Clear();
    s.segment.Clear();
    // Until a first segment has been placed, symbols are priced by the fixed code.
    deflate::StartCosts(s);
    if (s.zlib) deflate::WriteZlibHeader(s);
    return kOk;
}

ErrorCode Deflater::Write(const uint8_t* data, uint32_t count) {
    if (state_ == nullptr) return kErrorNotOpened;
    State& s = *state_;
    if (s.zlib) s.adler = png::Adler32Update(s.adler, data, count);
    while (count > 0 && !s.failed) {
        if (s.level == 0) {
            // At level 0 lookahead is simply the number of bytes collected in the window.
            const uint32_t n = std::min(count, deflate::kStoredMax - s.lookahead);
            std::memcpy(s.window + s.lookahead, data, n);
            s.lookahead += n;
            if (s.lookahead == deflate::kStoredMax) {
                deflate::WriteStoredBlock(s, s.window, s.lookahead, false);
                s.lookahead = 0;
            }
            data += n, count -= n;
            continue;
        }
        // A slide leaves room for exactly kWindowSize new bytes, so n below is not 0. Bytes the
        // matcher has not consumed move down with the window.
        if (s.strStart + s.lookahead == deflate::kBufferSize) deflate::Slide(s);
        const uint32_t n = std::min(count, deflate::kBufferSize - s.strStart - s.lookahead);
        std::memcpy(s.window + s.strStart + s.lookahead, data, n);
        s.lookahead += n;
        data += n, count -= n;
        deflate::Compress(s, false);
    }
    return s.failed ? kErrorFile : kOk;
}

ErrorCode Deflater::Finish() {
    if (state_ == nullptr) return kErrorNotOpened;
    State& s = *state_;
    if (s.level == 0) {
        // With nothing collected this still writes an empty block, which carries the last-block
        // mark.
        deflate::WriteStoredBlock(s, s.window, s.lookahead, true);
    } else {
        deflate::Compress(s, true);
        // Empty input also gets a last block: a fixed one of 10 bits, 3 for its header and 7 for
        // the end-of-block code.
        deflate::FlushBlocks(s, true);
    }
    deflate::AlignToByte(s);
    if (s.zlib) {
        // Most significant byte first: 0x01020304 goes out as 01 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8) deflate::PutBits(s, (s.adler >> shift) & 0xFF, 8);
    }
    deflate::FlushOutput(s);
    // Read before Abandon, which destroys the State.
    const ErrorCode result = s.failed ? kErrorFile : kOk;
    Abandon();
    return result;
}

void Deflater::Abandon() {
    // Begin sets state_ as soon as it has a block, so null means none is held and a second call
    // does nothing.
    if (state_ == nullptr) return;
    // The State was built by placement new inside the block, so it is destroyed by hand before the
    // block is freed.
    state_->~State();
    state_ = nullptr;
    FreeBlock(block_);
}

ErrorCode Deflate(const uint8_t* data, uint32_t count, Stream& output, int level, uint32_t flags) {
    Deflater deflater;
    ErrorCode result = deflater.Begin(output, level, flags);
    if (result == kOk) result = deflater.Write(data, count);
    // When Write fails, Finish is skipped and the destructor releases the block.
    if (result == kOk) result = deflater.Finish();
    return result;
}

}  // namespace orbex
