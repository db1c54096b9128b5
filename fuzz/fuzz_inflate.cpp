// Inflate on arbitrary bytes, fed both through the inline run and one byte
// at a time: the two must agree, every table block must be freed, and any
// access outside a block is a machine fault, which ends the run as a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/inflate.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

const uint8_t* input;
size_t inputSize, inputPos;
uint32_t outputSum, outputCount;

uint8_t NextByte() {
    if (inputPos >= inputSize) {
        orbex::inflate::inputError = 0x1004;
        return 0;
    }
    return input[inputPos++];
}
uint16_t Flush(uint16_t count) {
    const uint8_t* w = orbex::HostPointer(orbex::inflate::window, count ? count : 1);
    for (uint16_t i = 0; i < count; ++i) outputSum = outputSum * 31 + w[i];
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool booted = false;
    if (!booted) {
        orbex::machine::Config config;
        config.display = "headless";
        config.clock = "virtual";
        config.captureConsole = true;
        orbex::machine::Boot(config);
        booted = true;
    }
    input = data;
    inputSize = size;
    const uint32_t before = orbex::machine::TotalFreeMemory();
    orbex::Selector window = 0;
    orbex::AllocBlock(window, orbex::kInflateWindowSize);
    const Outcome whole = Run(window, true);
    const Outcome bytes = Run(window, false);
    orbex::FreeBlock(window);
    if (whole.result != bytes.result || whole.sum != bytes.sum || whole.count != bytes.count) std::abort();
    if (orbex::machine::TotalFreeMemory() != before) std::abort();
    return 0;
}
