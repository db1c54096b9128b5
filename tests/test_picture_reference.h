// The reference decoder of the BMP and TGA tests, and what our rules make
// of the colours it reads.
#pragma once

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/picture_writer.h"

namespace orbex::testing {

// The file as the reference reads it, as 0xAARRGGBB pixels.
struct ReferencePicture {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
    uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x]; }
};

inline std::optional<ReferencePicture> DecodeReference(const PictureBytes& file) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
    if (data == nullptr) return std::nullopt;
    ReferencePicture r{uint32_t(w), uint32_t(h), {}};
    for (int i = 0; i < w * h; ++i) {
        const stbi_uc* p = data + 4 * i;
        r.argb.push_back(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    stbi_image_free(data);
    return r;
}

// A channel the reference widened from `bits` bits (by any rounding) as our
// rules widen it: the field's value shifted up, the low bits 0.
inline uint32_t AsWidened(uint32_t v8, unsigned bits) {
    const uint32_t top = (1u << bits) - 1;
    return ((v8 * top + 127) / 255) << (8 - bits);
}
// A reference colour of 5-5-5 or 5-6-5 fields (green of `greenBits`).
inline uint32_t AsWidenedColour(uint32_t argb, unsigned greenBits) {
    return (argb & 0xFF000000u) | AsWidened(argb >> 16 & 255, 5) << 16 |
           AsWidened(argb >> 8 & 255, greenBits) << 8 | AsWidened(argb & 255, 5);
}

}  // namespace orbex::testing
