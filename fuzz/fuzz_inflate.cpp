// Inflate on arbitrary bytes, fed twice: through one inline run of the
// whole input, and through the byte source in pieces (one byte at a time,
// or runs of a few bytes to a few hundred, chosen by the input's checksum),
// so that every path between the fast and the careful loop is met; and once
// more in pieces into a flat block (InflateInto) just large enough.  All
// must agree, every table block must be freed, and any access outside a
// block is a machine fault (or, for the flat block, a sanitizer report),
// which ends the run as a crash.  zlib's raw
// inflate is the oracle for the outcome: a stream one decoder completes the
// other must complete with the same bytes.
//
// The machine boots once per process, the oracle keeps one z_stream, and
// outputs are compared by zlib's CRC, so that an input costs little more
// than its decodes.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/inflate.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

const uint8_t* input;
size_t inputSize, inputPos, pieceSize;
uint32_t outputSum, outputCount;

uint32_t Sum(uint32_t sum, const uint8_t* bytes, size_t count) {
    return uint32_t(crc32(sum, bytes, uInt(count)));
}

// One byte, and the next `pieceSize` bytes after it as the inline run.
uint8_t NextByte() {
    if (inputPos >= inputSize) {
        orbex::inflate::inputError = 0x1004;
        return 0;
    }
    const uint8_t byte = input[inputPos++];
    const size_t end = std::min(inputSize, inputPos + pieceSize);
    orbex::inflate::inputNext = input + inputPos;
    orbex::inflate::inputEnd = input + end;
    inputPos = end;
    return byte;
}
uint16_t Flush(uint16_t count) {
    const uint8_t* w = orbex::HostPointer(orbex::inflate::window, count ? count : 1);
    outputSum = Sum(outputSum, w, count);
    outputCount += count;
    return 0;
}

struct Outcome {
    uint16_t result;
    uint32_t sum, count;
    bool operator==(const Outcome&) const = default;
};

// The whole input as one run (`piece` 0 and `whole`), or pieces of 1 +
// `piece` bytes through the byte source.
Outcome Run(orbex::Selector window, bool whole, size_t piece) {
    using namespace orbex;
    inputPos = whole ? inputSize : 0;
    pieceSize = piece;
    outputSum = outputCount = 0;
    inflate::window = {0, window};
    inflate::NextInputByte = NextByte;
    inflate::FlushWindow = Flush;
    inflate::inputNext = whole ? input : nullptr;
    inflate::inputEnd = whole ? input + inputSize : nullptr;
    const uint16_t result = Inflate();
    return {result, outputSum, outputCount};
}

// In pieces into a flat block of `capacity` bytes, allocated to that size.
Outcome RunInto(size_t piece, size_t capacity) {
    using namespace orbex;
    inputPos = 0;
    pieceSize = piece;
    inflate::NextInputByte = NextByte;
    inflate::inputNext = inflate::inputEnd = nullptr;
    std::vector<uint8_t> block(capacity);
    size_t written = 0;
    const uint16_t result = InflateInto(block.data(), capacity, written);
    return {result, Sum(0, block.data(), std::min(written, capacity)), uint32_t(written)};
}

// zlib on the same bytes: whether the stream ends, and its output.  One
// z_stream and one output buffer serve every input.
Outcome RunZlib() {
    static z_stream z = [] {
        z_stream fresh{};
        if (inflateInit2(&fresh, -15) != Z_OK) std::abort();
        return fresh;
    }();
    static uint8_t out[1 << 16];
    if (inflateReset(&z) != Z_OK) std::abort();
    z.next_in = const_cast<uint8_t*>(input);
    z.avail_in = uInt(inputSize);
    uint32_t sum = 0, count = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out;
        z.avail_out = uInt(sizeof out);
        status = inflate(&z, Z_NO_FLUSH);
        const size_t produced = sizeof out - z.avail_out;
        sum = Sum(sum, out, produced);
        count += uint32_t(produced);
        if (status == Z_OK && produced == 0 && z.avail_in == 0) break;  // wants more input
    }
    return {uint16_t(status == Z_STREAM_END ? 0 : 1), sum, count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbex::fuzzing::BootOnce(false);
    input = data;
    inputSize = size;
    // Run lengths after each byte from the source: 0 is the byte-at-a-time
    // decode, 7 to 24 straddle the fast loop's 24-byte need.
    static constexpr size_t kPieces[8] = {0, 0, 1, 7, 23, 24, 64, 300};
    const size_t piece = kPieces[Sum(0, data, size) & 7];
    const uint32_t before = orbex::machine::TotalFreeMemory();
    orbex::Selector window = 0;
    orbex::AllocBlock(window, orbex::kInflateWindowSize);
    const Outcome whole = Run(window, true, 0);
    const Outcome pieces = Run(window, false, piece);
    orbex::FreeBlock(window);
    if (!(whole == pieces)) std::abort();
    // A failing stream leaves up to a window's bytes unflushed, which the
    // flat block holds too.
    const bool ok = whole.result == 0;
    const Outcome flat = RunInto(piece, whole.count + (ok ? 0 : orbex::kInflateWindowSize));
    if (flat.result != whole.result || (ok && !(flat == whole))) std::abort();
    const Outcome zlib = RunZlib();
    if ((whole.result == 0) != (zlib.result == 0)) std::abort();
    if (whole.result == 0 && (whole.sum != zlib.sum || whole.count != zlib.count)) std::abort();
    if (orbex::machine::TotalFreeMemory() != before) std::abort();
    return 0;
}
