/*
 * Lays out an image's pixel rows, frame descriptions and palettes in one memory block and keeps
 * the selected frame's description in the record. AllocImage computes the layout in 64 bits, takes
 * the block and, for several frames, has WriteFrameTable store an offset table and the
 * descriptions. SelectFrame reads one back, has FrameFitsBlock check it and copies it into the
 * record. Signature and selector together mark a record as allocated, so clearing it marks it
 * free.
 */
#include "device/image.h"

#include <algorithm>
#include <cstring>

namespace orbex {
namespace {

constexpr uint32_t kFrameTableEntrySize = 4;
constexpr uint32_t kFlagsKeptBySelectFrame = 0xFF000000u;  // lock, palette kind, frames

bool ValidDepth(uint16_t depth) {
    switch (depth) {
        case 1: case 2: case 4: case 8: case 15: case 16: case 24: case 32: return true;
        default: return false;
    }
}

// Packs pixels below 8 bits, then rounds the row up to a multiple of 8 bytes: 100 pixels at 4 bits
// need 50 bytes and take 56.
uint64_t RowBytes(uint32_t width, uint16_t depth, uint32_t bytesPerPixel) {
    uint64_t bytes = uint64_t(width) * bytesPerPixel;
    if (depth == 1) bytes = (bytes + 7) / 8;
    if (depth == 2) bytes = (bytes + 3) / 4;
    if (depth == 4) bytes = (bytes + 1) / 2;
    return (bytes + 7) & ~uint64_t(7);
}

// The caller's flags that AllocImage keeps; it sets none of them itself.
uint32_t KeptCallerFlags(uint16_t depth) {
    uint32_t kept = ImageKeyed;
    kept |= depth <= 8 ? (ImageGrey | kImageSharedPalette) : kImageUserFlag;
    if (depth == 32) kept |= ImageAlpha;
    return kept;
}

// Releases no memory, so it may be used only while the record holds no block: after the old image
// is freed and before a new block is had.
ErrorCode Refuse(Image& image, ErrorCode code) {
    image = Image{};
    return code;
}

FrameDescription DescriptionOf(const Image& image) {
    FrameDescription frame;
    std::memcpy(&frame, &image.width, sizeof frame);
    return frame;
}

void SetDescription(Image& image, const FrameDescription& frame) {
    std::memcpy(&image.width, &frame, sizeof frame);
}

// Writes the frame table and one description per frame into the block.
// `area` is one frame's data area (per-frame palette included).
void WriteFrameTable(const Image& image, uint32_t area, uint32_t pixelArea, bool perFramePalette) {
    const uint32_t frames = image.frameCount;
    FrameDescription frame = DescriptionOf(image);
    frame.size = area;
    frame.flags = image.flags & ~kFlagsKeptBySelectFrame;
    uint8_t* table = HostPointer({0, image.memory}, frames * kFrameTableEntrySize);
    for (uint32_t i = 0; i < frames; ++i) {
        // With 3 frames of 568 bytes the descriptions start at 12, 632 and 1252, and the last area
        // ends at 1304 + 568 = 1872, the size AllocImage reserved.
        const uint32_t at = frames * kFrameTableEntrySize + i * (area + kFrameDescriptionSize);
        std::memcpy(table + i * kFrameTableEntrySize, &at, sizeof at);
        frame.dataOffset = at + kFrameDescriptionSize;
        if (perFramePalette) frame.paletteOffset = frame.dataOffset + pixelArea;
        std::memcpy(HostPointer({at, image.memory}, kFrameDescriptionSize), &frame, sizeof frame);
    }
}

// A stored description is the image's own memory, which the program may
// have overwritten: it must describe a frame of the record's geometry whose
// rows (and palette) lie inside the block.
bool FrameFitsBlock(const Image& image, const FrameDescription& frame) {
    if (frame.width != image.width || frame.height != image.height ||
        frame.depth != image.depth || frame.bytesPerLine != image.bytesPerLine ||
        frame.bytesPerPixel != image.bytesPerPixel) {
        return false;
    }
    const uint64_t rowsEnd = uint64_t(frame.dataOffset) + uint64_t(frame.height) * frame.bytesPerLine;
    const uint64_t paletteEnd = uint64_t(frame.paletteOffset) + (uint64_t(4) << frame.depth);
    return rowsEnd <= image.size && ((frame.flags & ImagePaletted) == 0 || paletteEnd <= image.size);
}

}  // namespace

bool IsImage(const Image& image) {
    return std::memcmp(image.signature, kImageSignature, sizeof image.signature) == 0 &&
           image.memory != 0;
}

ErrorCode AllocImage(Image& image, uint16_t width, uint16_t height, uint16_t depth,
                     uint16_t frames, uint32_t flags) {
    if (IsImage(image)) {
        if (const ErrorCode code = FreeImage(image)) return code;
    }
    if (!ValidDepth(depth)) return Refuse(image, kErrorColorResolution);

    image = Image{};
    std::memcpy(image.signature, kImageSignature, sizeof image.signature);
    image.version = kImageVersion;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.bytesPerPixel = std::max<uint32_t>((depth + 7u) / 8u, 1u);

    // Sizes in 64 bits: 65535 x 65535 at 32 bits must not wrap to a small block.
    const uint64_t rowBytes = RowBytes(width, depth, image.bytesPerPixel);
    // Rows are multiples of 8, so this adds exactly the 8 spare bytes: 10 rows of 56 give 560, and
    // 575 rounded down is 568.
    const uint64_t pixelArea = (uint64_t(height) * rowBytes + 15) & ~uint64_t(7);
    if (pixelArea > 0xFFFFFFFFu) return Refuse(image, kErrorTooLarge);
    image.bytesPerLine = uint32_t(rowBytes);
    uint64_t size = pixelArea;
    if (machine::LargestFreeBlock() < size) return Refuse(image, kErrorOutOfMemory);

    image.frameCount = 1;
    image.flags = flags & KeptCallerFlags(depth);
    // ImagePaletted is not among the kept flags: it is set below only where palette space is
    // reserved.
    const bool palette = depth <= 8 && (flags & ImagePaletted) != 0;
    const uint64_t paletteBytes = uint64_t(4) << depth;
    uint64_t area = pixelArea;
    bool perFramePalette = false;
    if (frames <= 1) {
        if (palette) {
            image.paletteOffset = uint32_t(area);
            size += paletteBytes;
            image.flags |= ImagePaletted;
        }
    } else {
        const bool shared = (flags & kImageSharedPalette) != 0;
        if (palette && !shared) {
            perFramePalette = true;
            area += paletteBytes;
            image.flags |= ImagePaletted;
        }
        image.flags |= kImageMultiFrame;
        // Each frame costs its area, its description and its table entry: 3 x (568 + 52 + 4) =
        // 1872. A shared palette then starts at that offset, after the last frame.
        size = uint64_t(frames) * (area + kFrameDescriptionSize + kFrameTableEntrySize);
        image.frameCount = frames;
        if (palette && shared) {
            image.paletteOffset = uint32_t(size);
            size += paletteBytes;
            image.flags |= ImagePaletted | kImageSharedPalette;
        }
    }
    // The frame count can push the size past the earlier limit, and WriteFrameTable's 32-bit
    // offsets rely on this one.
    if (size > 0xFFFFFFFFu) return Refuse(image, kErrorTooLarge);
    image.size = uint32_t(size);
    if (machine::LargestFreeBlock() < size) return Refuse(image, kErrorOutOfMemory);

    AllocBlock(image.memory, image.size);
    if (image.memory == 0) return Refuse(image, kErrorAllocation);
    // Selecting frame 0 sets the record's dataOffset, which is still 0 here and would point at the
    // table.
    if (image.frameCount > 1) {
        WriteFrameTable(image, uint32_t(area), uint32_t(pixelArea), perFramePalette);
        SelectFrame(image, 0);
    }
    return kOk;
}

ErrorCode FreeImage(Image& image) {
    if (!IsImage(image)) return kOk;
    if (image.flags & kImageLocked) return kErrorLocked;
    FreeBlock(image.memory);
    image = Image{};
    return kOk;
}

// The record changes only after the checks have passed. The former description is not written back
// to the block, so a key colour or low flag changed only in the record is lost on a switch.
ErrorCode SelectFrame(Image& image, uint16_t index) {
    if (!IsImage(image) || image.frameCount <= 1 || index >= image.frameCount) {
        return kErrorGeneric;
    }
    uint32_t at = 0;
    std::memcpy(&at, HostPointer({uint32_t(index) * kFrameTableEntrySize, image.memory}, 4), 4);
    // The table lies in the image's own memory, which the caller may have
    // overwritten: an entry that points outside the block is refused.
    if (image.size < kFrameDescriptionSize || at > image.size - kFrameDescriptionSize) {
        return kErrorGeneric;
    }
    FrameDescription frame;
    std::memcpy(&frame, HostPointer({at, image.memory}, kFrameDescriptionSize), sizeof frame);
    if (!FrameFitsBlock(image, frame)) return kErrorGeneric;
    // The stored size covers one frame's area; the record must keep the block's size, which the
    // next call's bounds checks use.
    frame.size = image.size;
    // Low bits come from the frame, the top byte from the record, so a switch cannot drop the lock
    // or its count.
    frame.flags = (frame.flags & ~kFlagsKeptBySelectFrame) | (image.flags & kFlagsKeptBySelectFrame);
    SetDescription(image, frame);
    return kOk;
}

}  // namespace orbex
