// The PNG files both PNG benchmarks decode, made in memory by the reference
// encoder: a 640 x 480 photo-like RGB picture (smooth shapes, texture and
// sensor noise), the same with an alpha channel, a 256-colour version, the
// RGB picture interlaced, and a 256 x 256 tiling texture.
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/reference_png.h"

namespace orbex::bench {

using testing::Bytes;
using testing::WritePng;

struct PngFile {
    std::string name;
    uint32_t width, height;
    Bytes file;
};

inline uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352d;
    x ^= x >> 15;
    x *= 0x846ca68b;
    return x ^ (x >> 16);
}

// A colour channel of the photo: soft light, a few overlapping shapes, fine
// texture and noise of a few levels.
inline uint8_t Photo(uint32_t x, uint32_t y, int c) {
    const double fx = x / 640.0, fy = y / 480.0;
    double v = 90 + 70 * std::sin(3.1 * fx + c) * std::cos(2.3 * fy - 0.7 * c);
    v += 40 * std::exp(-((fx - 0.6) * (fx - 0.6) + (fy - 0.4) * (fy - 0.4)) * 18);
    v += ((x / 40 + y / 40) % 2 ? 12 : -12) * (fx > 0.5);
    v += 6 * std::sin(x * 0.9 + y * 0.31 + c);
    v += int(Hash(x * 7919 + y * 104729 + uint32_t(c)) % 9) - 4;
    return uint8_t(std::clamp(v, 0.0, 255.0));
}

inline constexpr uint32_t kNoisyLevels = 16;

inline constexpr const char* kImageNames[] = {"photo", "rgba", "paletted", "interlaced", "texture"};

inline std::vector<PngFile> BenchmarkImages() {
    constexpr uint32_t W = 640, H = 480;
    Bytes rgb(W * H * 3), rgba(W * H * 4), indexed(W * H);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c] = Photo(x, y, c);
            rgba[i * 4 + 3] = uint8_t(std::min<uint32_t>(255, (x + y) / 3));
            // 6 x 7 x 6 colour cube with ordered noise.
            const uint8_t r = rgb[i * 3], g = rgb[i * 3 + 1], b = rgb[i * 3 + 2];
            const int t = int(Hash(uint32_t(i)) % 32) - 16;
            auto q = [t](int v, int n) { return std::clamp((v + t) * (n - 1) / 255, 0, n - 1); };
            indexed[i] = uint8_t(q(r, 6) * 42 + q(g, 7) * 6 + q(b, 6));
        }
    }
    std::vector<png_color> palette(252);
    for (int i = 0; i < 252; ++i) {
        palette[size_t(i)] = {uint8_t(i / 42 * 51), uint8_t(i / 6 % 7 * 42), uint8_t(i % 6 * 51)};
    }
    constexpr uint32_t T = 256;
    Bytes texture(T * T * 3);
    for (uint32_t y = 0; y < T; ++y) {
        for (uint32_t x = 0; x < T; ++x) {
            const bool mortar = y % 32 < 3 || (x + (y / 32 % 2) * 32) % 64 < 3;
            const uint32_t n = Hash((x / 2) * 31 + (y / 2) * 977) % 24;
            const uint8_t base[3] = {uint8_t(mortar ? 190 : 150 + n), uint8_t(mortar ? 185 : 60 + n / 2),
                                     uint8_t(mortar ? 175 : 40 + n / 3)};
            std::memcpy(&texture[(size_t(y) * T + x) * 3], base, 3);
        }
    }
    return {
        {"photo", W, H, WritePng(W, H, 8, PNG_COLOR_TYPE_RGB, rgb, false)},
        {"rgba", W, H, WritePng(W, H, 8, PNG_COLOR_TYPE_RGBA, rgba, false)},
        {"paletted", W, H, WritePng(W, H, 8, PNG_COLOR_TYPE_PALETTE, indexed, false, palette)},
        {"interlaced", W, H, WritePng(W, H, 8, PNG_COLOR_TYPE_RGB, rgb, true)},
        {"texture", T, T, WritePng(T, T, 8, PNG_COLOR_TYPE_RGB, texture, false)},
    };
}

// The photo and the photo with alpha at 16 bits a sample: each sample the
// 8-bit one times 257 plus a few levels of noise in the low byte, as a
// scanner's or a raw converter's output has.
inline constexpr const char* kSixteenBitNames[] = {"photo16", "rgba16"};

inline std::vector<PngFile> SixteenBitImages() {
    constexpr uint32_t W = 640, H = 480;
    Bytes rgb(W * H * 6), rgba(W * H * 8);
    auto put = [](uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); };
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            for (int c = 0; c < 4; ++c) {
                const uint32_t v8 = c < 3 ? Photo(x, y, c) : std::min<uint32_t>(255, (x + y) / 3);
                const uint32_t v = std::min<uint32_t>(65535, v8 * 257 + Hash(uint32_t(i) * 4 + uint32_t(c)) % 64);
                if (c < 3) put(&rgb[i * 6 + size_t(c) * 2], v);
                put(&rgba[i * 8 + size_t(c) * 2], v);
            }
        }
    }
    return {
        {"photo16", W, H, WritePng(W, H, 16, PNG_COLOR_TYPE_RGB, rgb, false)},
        {"rgba16", W, H, WritePng(W, H, 16, PNG_COLOR_TYPE_RGBA, rgba, false)},
    };
}

// The photo with sensor noise of 16 levels: its image data compresses
// only about 1.6 : 1, so a decoder spends its time on literals.
inline Bytes NoisyPhotoPixels() {
    constexpr uint32_t W = 640, H = 480;
    Bytes rgb(W * H * 3);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c) {
                const int noise = int(Hash(x * 31337 + y * 7103 + uint32_t(c) * 9973) % kNoisyLevels) -
                                  int(kNoisyLevels / 2);
                rgb[(size_t(y) * W + x) * 3 + c] = uint8_t(std::clamp(Photo(x, y, c) + noise, 0, 255));
            }
    return rgb;
}
inline Bytes NoisyPhotoPng() { return WritePng(640, 480, 8, PNG_COLOR_TYPE_RGB, NoisyPhotoPixels(), false); }

// The zlib stream of a file's IDAT chunks, without its two header bytes and
// its checksum: the raw deflate data.
inline Bytes DeflateData(const Bytes& file) {
    Bytes z;
    for (size_t p = 8; p + 12 <= file.size();) {
        const uint32_t n = uint32_t(file[p]) << 24 | uint32_t(file[p + 1]) << 16 | uint32_t(file[p + 2]) << 8 | file[p + 3];
        if (std::memcmp(&file[p + 4], "IDAT", 4) == 0) z.insert(z.end(), file.begin() + long(p) + 8, file.begin() + long(p) + 8 + n);
        p += 12 + n;
    }
    return Bytes(z.begin() + 2, z.end() - 4);
}

}  // namespace orbex::bench
