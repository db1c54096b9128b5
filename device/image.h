/// \file
/// Off-screen images: pixel rows of one depth in one block, an optional
/// palette, an optional key colour and optionally several frames.
///
/// The record is laid out byte for byte as it is stored: a 12-byte fixed part
/// and the 52-byte description of the selected frame.  A multi-frame block
/// holds one such description per frame, and SelectFrame copies it into the
/// record, so the two layouts must never drift apart (see the asserts below).
///
/// A record is free when its signature is cleared (a zero-initialised record
/// is free).  Every failing operation leaves the record free, except one that
/// meets a locked image, which it leaves untouched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "memory/memory.h"

namespace orbex {

/// @{
/// Image flag bits.
inline constexpr uint32_t ImagePaletted = 1u << 0;       ///< 2^depth entries of 4 bytes (depth <= 8)
inline constexpr uint32_t ImageKeyed = 1u << 1;          ///< keyColour is valid
inline constexpr uint32_t kImageNoConvert = 1u << 2;      ///< ConvertImage refuses the image
inline constexpr uint32_t ImageAlpha = 1u << 3;          ///< 32-bit, fourth byte is the opacity
inline constexpr uint32_t kImageUserFlag = 1u << 4;       ///< the caller's, kept above 8 bits
inline constexpr uint32_t ImageGrey = 1u << 5;           ///< greyscale (depth <= 8)
inline constexpr uint32_t kImageLocked = 1u << 24;        ///< an ImageDevice draws into it
inline constexpr uint32_t kImageSharedPalette = 1u << 25; ///< one palette for all frames
inline constexpr uint32_t kImageMultiFrame = 3u << 26;    ///< bits 26 and 27
/// Bits 28-31 count the ImageDevices that hold the lock (kImageLocked is set
/// while the count is nonzero), so the lock outlives all but the last device.
inline constexpr uint32_t kImageLockCountShift = 28;
inline constexpr uint32_t kImageLockCountMask = 0xFu << kImageLockCountShift;
/// @}

/// The signature of an allocated image record ("OrbI").
inline constexpr char kImageSignature[4] = {'O', 'r', 'b', 'I'};
/// Image::version of an allocated record.
inline constexpr uint16_t kImageVersion = 0x0100;
/// Bytes of a FrameDescription.
inline constexpr uint32_t kFrameDescriptionSize = 52;
inline constexpr uint32_t kImageSpareBytes = 8;  ///< after the pixel rows of each frame

// The records are packed, so most 32-bit fields are misaligned: read them
// by value (std::min, gtest's EXPECT_EQ and the like bind references; pass
// them a copy, e.g. +image.size).
#pragma pack(push, 1)
/// One frame as stored in a multi-frame block (and as the record's tail).
struct FrameDescription {
    uint32_t width;          ///< pixels
    uint32_t height;         ///< rows
    uint16_t depth;          ///< 1, 2, 4, 8, 15, 16, 24 or 32
    uint32_t bytesPerLine;   ///< a multiple of 8
    uint32_t bytesPerPixel;  ///< (depth + 7) / 8, at least 1
    uint32_t size;           ///< see Image::size
    uint32_t dataOffset;     ///< first pixel row inside the block
    uint32_t paletteOffset;  ///< palette inside the block (ImagePaletted)
    uint32_t flags;          ///< the image flag bits
    uint32_t keyColour;      ///< in the image's pixel format (ImageKeyed)
    uint8_t reserved[14];    ///< zero
};

/// An image: a record owned by the caller, and a pixel block of the
/// machine's heap that AllocImage allocates and FreeImage frees.  Pixel
/// rows start at dataOffset in the block, bytesPerLine apart, top row
/// first; a palette of 4-byte entries (blue, green, red, 0) lies at
/// paletteOffset.  A record of zeros holds no image.
struct Image {
    char signature[4];       ///< "OrbI" while allocated, zero when free
    uint16_t version;        ///< kImageVersion
    uint16_t frameCount;     ///< 1 for an ordinary image
    Selector memory;         ///< the pixel block, 0 = none
    uint16_t reserved0;      ///< zero
    // The selected frame's description (same layout as FrameDescription).
    uint32_t width;          ///< pixels
    uint32_t height;         ///< rows
    uint16_t depth;          ///< 1, 2, 4, 8, 15, 16, 24 or 32
    uint32_t bytesPerLine;   ///< a multiple of 8
    uint32_t bytesPerPixel;  ///< (depth + 7) / 8, at least 1
    /// One frame: bytes of the block.  Multi-frame record: bytes of the whole
    /// block; a description inside the block: bytes of that frame's area.
    uint32_t size;
    uint32_t dataOffset;     ///< first pixel row inside the block
    uint32_t paletteOffset;  ///< palette inside the block (ImagePaletted)
    uint32_t flags;          ///< the image flag bits
    uint32_t keyColour;      ///< in the image's pixel format (ImageKeyed)
    uint8_t reserved[14];    ///< zero
};
#pragma pack(pop)

static_assert(sizeof(FrameDescription) == kFrameDescriptionSize);
static_assert(offsetof(FrameDescription, flags) == 30);
static_assert(offsetof(Image, width) == 12);
static_assert(sizeof(Image) == offsetof(Image, width) + sizeof(FrameDescription));
static_assert(offsetof(Image, flags) - offsetof(Image, width) == offsetof(FrameDescription, flags));
static_assert(offsetof(Image, keyColour) - offsetof(Image, width) ==
              offsetof(FrameDescription, keyColour));

/// True when the record holds an allocated image (signature and block).
bool IsImage(const Image& image);

/// Allocates `frames` frames (0 or 1: one) of width x height at `depth`.
/// Flags: the caller's ImageKeyed; for depth <= 8 also ImageGrey,
/// kImageSharedPalette and (with a palette) ImagePaletted; above 8 bits
/// kImageUserFlag; at 32 bits ImageAlpha.  The pixel memory is not cleared.
/// 0x100D when the record holds a locked image, 0x1007 for a bad depth,
/// 0x100B when the size does not fit 32 bits, 0x2005 / 0x200E out of memory.
ErrorCode AllocImage(Image& image, uint16_t width, uint16_t height, uint16_t depth,
                     uint16_t frames, uint32_t flags);

/// 0 for a free record (nothing done), 0x100D for a locked image.
ErrorCode FreeImage(Image& image);

/// Copies frame `index`'s description into the record; 0x1008 unless the
/// image is valid, has several frames and index < frameCount.
ErrorCode SelectFrame(Image& image, uint16_t index);

/// Makes `target` a one-frame copy of `source` at `depth` (the key colour
/// converted too).  Uses the GraphicDataBuffer and the ConversionPalette.
/// 0x1002 for a source marked kImageNoConvert, 0x1013 for a source of depth
/// <= 8 without palette, 0x1007 when no converter exists, 0x1008 when source
/// and target are the same record or the source is not an image.
ErrorCode ConvertImage(const Image& source, Image& target, uint16_t depth);

/// Where the image's first pixel row lies.
inline HugeAddress ImagePixels(const Image& image) {
    return {image.dataOffset, image.memory};
}

}  // namespace orbex
