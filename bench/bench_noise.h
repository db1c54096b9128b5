// Data of the benchmarks: random bytes, and images filled with them.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "device/image.h"
#include "memory/memory.h"

namespace orbex::bench {

// `bytes` bytes, the same for the same seed.
inline std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// A one-frame image without flags, its whole pixel block random.
inline void NoiseImage(Image& image, uint32_t width, uint32_t height, uint16_t depth,
                       uint32_t seed) {
    AllocImage(image, uint16_t(width), uint16_t(height), depth, 1, 0);
    const std::vector<uint8_t> bytes = Noise(size_t(image.bytesPerLine) * image.height, seed);
    uint8_t* pixels = HostPointer(ImagePixels(image), uint32_t(bytes.size()));
    std::memcpy(pixels, bytes.data(), bytes.size());
}

}  // namespace orbex::bench
