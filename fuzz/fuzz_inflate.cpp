// Inflate on arbitrary bytes, fed both through the inline run and one byte
// at a time: the two must agree, every table block must be freed, and any
// access outside a block is a machine fault, which ends the run as a crash.
// zlib's raw inflate is the oracle for the outcome: a stream one decoder
// completes the other must complete with the same bytes.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/inflate.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

const uint8_t* input;
size_t inputSize, inputPos;
uint32_t outputSum, outputCount;

uint32_t Sum(uint32_t sum, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) sum = sum * 31 + bytes[i];
    return sum;
}

uint8_t NextByte() {
    if (inputPos >= inputSize) {
        orbex::inflate::inputError = 0x1004;
        return 0;
    }
    return input[inputPos++];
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
};

Outcome Run(orbex::Selector window, bool whole) {
    using namespace orbex;
    inputPos = whole ? inputSize : 0;
    outputSum = outputCount = 0;
    inflate::window = {0, window};
    inflate::NextInputByte = NextByte;
    inflate::FlushWindow = Flush;
    inflate::inputNext = whole ? input : nullptr;
    inflate::inputEnd = whole ? input + inputSize : nullptr;
    const uint16_t result = Inflate();
    return {result, outputSum, outputCount};
}

// zlib on the same bytes: whether the stream ends, and its output.
Outcome RunZlib() {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) std::abort();
    std::vector<uint8_t> out(1 << 16);
    z.next_in = const_cast<uint8_t*>(input);
    z.avail_in = uInt(inputSize);
    uint32_t sum = 0, count = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const size_t produced = out.size() - z.avail_out;
        sum = Sum(sum, out.data(), produced);
        count += uint32_t(produced);
        if (status == Z_OK && produced == 0 && z.avail_in == 0) break;  // wants more input
    }
    inflateEnd(&z);
    return {uint16_t(status == Z_STREAM_END ? 0 : 1), sum, count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbex::fuzzing::BootOnce(false);
    input = data;
    inputSize = size;
    const uint32_t before = orbex::machine::TotalFreeMemory();
    orbex::Selector window = 0;
    orbex::AllocBlock(window, orbex::kInflateWindowSize);
    const Outcome whole = Run(window, true);
    const Outcome bytes = Run(window, false);
    orbex::FreeBlock(window);
    if (whole.result != bytes.result || whole.sum != bytes.sum || whole.count != bytes.count) std::abort();
    const Outcome zlib = RunZlib();
    if ((whole.result == 0) != (zlib.result == 0)) std::abort();
    if (whole.result == 0 && (whole.sum != zlib.sum || whole.count != zlib.count)) std::abort();
    if (orbex::machine::TotalFreeMemory() != before) std::abort();
    return 0;
}
