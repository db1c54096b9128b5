// Helpers of the BMP, PCX and TGA loader tests: files in memory streams,
// the reference decoder's reading of a file, and the pixel an image should
// hold for a colour by the library's rules.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/image.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "tests/support/picture_writer.h"

namespace orbex::testing {

using PictureLoader = ErrorCode (*)(Stream&, Image&, uint32_t, uint32_t);

// A loader over a memory stream holding `file`.
inline ErrorCode LoadBytes(PictureLoader load, const PictureBytes& file, Image& image, uint32_t depth,
                           uint32_t flags = 0) {
    MemoryStream stream;
    stream.Create({0, 0}, int32_t(file.size()));
    if (!file.empty() && stream.base.selector != 0) {
        std::memcpy(HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
    }
    return load(stream, image, depth, flags);
}

inline uint32_t PixelOf(const Image& image, uint32_t x, uint32_t y) {
    const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
    if (image.depth < 8) {
        const uint32_t bit = x * image.depth;
        return (row[bit >> 3] >> (8 - image.depth - (bit & 7))) & ((1u << image.depth) - 1);
    }
    uint32_t v = 0;
    std::memcpy(&v, row + x * image.bytesPerPixel, image.bytesPerPixel);
    return v;
}

// The pixel value an image of `depth` (15 and up) holds for 0x00RRGGBB.
inline uint32_t PackFor(uint32_t rgb, unsigned depth) {
    const uint32_t r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    if (depth == 15) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    if (depth == 16) return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    return rgb;
}

// Compares every pixel of `image` with what `expect` says (0xAARRGGBB) at
// the image's depth; the opacity counts only where the image has alpha.
// Reports the first few differences under `what`.
inline void ExpectPixels(const Image& image, uint32_t width, uint32_t height,
                         const std::function<uint32_t(uint32_t, uint32_t)>& expect, const std::string& what) {
    ASSERT_EQ(image.width, width) << what;
    ASSERT_EQ(image.height, height) << what;
    const bool alpha = (image.flags & ImageAlpha) != 0;
    unsigned wrong = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = expect(x, y);
            uint32_t want = PackFor(c & 0xFFFFFF, image.depth), got = PixelOf(image, x, y);
            if (image.depth == 32) {
                if (alpha) want |= c & 0xFF000000u;
                else got &= 0xFFFFFF;
            }
            if (got != want && wrong++ < 3) {
                ADD_FAILURE() << what << " at " << image.depth << " bits: pixel (" << x << ", " << y << ") is "
                              << std::hex << got << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << what << " at " << image.depth << " bits";
}

// The colour of palette entry i of an image with a palette.
inline uint32_t PaletteEntry(const Image& image, uint32_t i) {
    uint32_t v = 0;
    std::memcpy(&v, HostPointer({image.paletteOffset + 4 * i, image.memory}, 4), 4);
    return v & 0xFFFFFF;
}

// A file refused with `result`, leaving every block as it was.
inline void ExpectRefused(PictureLoader load, const PictureBytes& file, ErrorCode result, const std::string& what) {
    const uint32_t before = machine::TotalFreeMemory();
    Image image{};
    EXPECT_EQ(LoadBytes(load, file, image, 32), result) << what;
    FreeImage(image);
    EXPECT_EQ(machine::TotalFreeMemory(), before) << what;
}

// Every cut of `file` shorter than `whole` bytes is refused.
inline void ExpectEveryCutRefused(PictureLoader load, const PictureBytes& file, size_t whole, const std::string& what) {
    for (size_t cut = 0; cut < whole; ++cut) {
        Image image{};
        const ErrorCode result = LoadBytes(load, PictureBytes(file.begin(), file.begin() + long(cut)), image, 24);
        EXPECT_NE(result, kOk) << what << " cut at " << cut;
        FreeImage(image);
        if (result == kOk) break;
    }
}

// Memory that runs out after 0, 1, 2 ... allocations fails the load with an
// out-of-memory code and frees everything it took, until the load succeeds.
inline void ExpectCleanFailuresWhileMemoryRunsOut(PictureLoader load, const PictureBytes& file, uint32_t flags,
                                                  const std::string& what) {
    bool loaded = false;
    for (uint32_t allowed = 0; !loaded && allowed < 20; ++allowed) {
        const uint32_t before = machine::TotalFreeMemory();
        MemoryStream stream;
        stream.Create({0, 0}, int32_t(file.size()));
        std::memcpy(HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
        machine::LimitAllocations(allowed);
        Image image{};
        const ErrorCode result = load(stream, image, 16, flags);
        machine::LimitAllocations(machine::kNoAllocationLimit);
        loaded = result == kOk;
        EXPECT_TRUE(loaded || result == kErrorOutOfMemory || result == kErrorAllocation)
            << what << ": " << std::hex << result;
        FreeImage(image);
        EXPECT_EQ(machine::TotalFreeMemory(), before) << what << " after " << allowed << " allocations";
    }
    EXPECT_TRUE(loaded) << what;
}

}  // namespace orbex::testing
