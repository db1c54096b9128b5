// Helpers of the span, colour and converter tests: a heap block with a
// byte-exact limit, so a run one byte too long is a machine fault, and
// random bytes to fill it with.
#pragma once

#include <cstring>
#include <random>
#include <vector>

#include "machine/machine.h"
#include "memory/memory.h"

namespace orbex::testing {

class Block {
public:
    explicit Block(uint32_t size) : size_(size), selector_(machine::GlobalAllocFixed(size)) {}
    ~Block() { machine::GlobalFreeBlock(selector_); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    uint8_t* Host() const { return machine::Resolve(selector_, 0, size_); }
    HugeAddress At(uint32_t offset) const { return {offset, selector_}; }
    std::vector<uint8_t> Bytes() const { return {Host(), Host() + size_}; }
    void Set(const std::vector<uint8_t>& bytes) const { std::memcpy(Host(), bytes.data(), size_); }

private:
    uint32_t size_;
    machine::Selector selector_;
};

inline std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

}  // namespace orbex::testing
