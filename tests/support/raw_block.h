// A block of the machine's global heap seen as host bytes, for tests that
// call row routines on raw memory.  The block's limit is its exact size, so
// a routine that reads or writes one byte past it faults.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "memory/memory.h"

namespace orbex::testing {

class RawBlock {
public:
    explicit RawBlock(uint32_t size) : size_(size) {
        AllocBlock(selector_, std::max<uint32_t>(size, 1));
        EXPECT_NE(selector_, 0);
    }
    ~RawBlock() { FreeBlock(selector_); }
    RawBlock(const RawBlock&) = delete;
    RawBlock& operator=(const RawBlock&) = delete;

    HugeAddress At(uint32_t offset = 0) const { return {offset, selector_}; }
    uint32_t size() const { return size_; }
    uint8_t* Bytes() const { return machine::Resolve(selector_, 0, std::max<uint32_t>(size_, 1)); }
    std::vector<uint8_t> Copy() const { return {Bytes(), Bytes() + size_}; }
    void Fill(const std::vector<uint8_t>& bytes) const {
        if (!bytes.empty()) std::memcpy(Bytes(), bytes.data(), std::min<size_t>(bytes.size(), size_));
    }

private:
    Selector selector_ = 0;
    uint32_t size_;
};

inline std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    return bytes;
}

// floor(x / d) for d > 0.
constexpr int FloorDiv(int x, int d) { return x >= 0 ? x / d : -((-x + d - 1) / d); }

}  // namespace orbex::testing
