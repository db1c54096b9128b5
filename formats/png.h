/// \file
/// PNG images into Image records.
///
/// LoadPng reads a PNG file from an open stream into an image of the asked
/// depth (8, 15, 16, 24 or 32 bits; flags may ask for the source's own depth
/// or for 32 bits when the file has an alpha channel), converting each row
/// as it is decoded.  Every bit depth and colour type of the format is read,
/// interlaced files included.  16-bit samples are narrowed to 8 bits, by
/// default exactly, (v * 255 + 32767) / 65535 (the nearest 8-bit value), or
/// with kPngHighByte by taking the high byte (faster, and what some tools
/// do); a tRNS key of such a file is narrowed the same way, so every pixel
/// equal to the key becomes the image's key colour.  Chunk CRCs and the zlib
/// checksum are verified.
///
/// The stream must be open and without error (else 0x1003 and the stream is
/// left alone); otherwise its Destroy runs on every path before LoadPng
/// returns.  The image keeps whatever was decoded when a load fails.  Loads
/// use module-level state, the ConversionPalette and the GraphicDataBuffer:
/// one at a time, never during an image conversion.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"
#include "formats/stream.h"

namespace orbex {

/// @{
/// LoadPng flags.
inline constexpr uint32_t kPngSourceDepth = 1u << 0;    ///< the image takes the source's bits per pixel
inline constexpr uint32_t kPngAlphaTo32 = 1u << 1;      ///< a source with alpha makes a 32-bit image
inline constexpr uint32_t kPngHighByte = 1u << 2;       ///< 16-bit samples keep their high byte
inline constexpr uint32_t kPngDither = 0x400;           ///< ordered dithering when narrowing
inline constexpr uint32_t kPngSourceHasAlpha = 1u << 24;  ///< set by LoadPng for colour types 4 and 6
inline constexpr uint32_t kPngSharedPalette = 1u << 25;   ///< passed on to AllocImage
/// @}

/// Loads the PNG file of `stream` into `image`, allocated at `depth` bits
/// (8, 15, 16, 24, 32) with the LoadPng flags, and returns kOk or a code.
/// The caller owns the image and frees it with FreeImage, also after a
/// failed load.
/// Errors: 0x1002 not a PNG, a header PNG forbids, a second IHDR or an MHDR; 0x1003 a stream already in error, an I/O error,
/// a bad CRC in a critical chunk, a damaged zlib stream or checksum; 0x1004
/// the data ends early (inside a chunk, or before the last row); 0x1007 no
/// converter for the source and the image depth (2-bit sources among them);
/// 0x1009 no image data before IEND; 0x100B rows or sizes too large; 0x2005
/// and 0x200E out of memory.
ErrorCode LoadPng(Stream& stream, Image& image, uint32_t depth, uint32_t flags);

/// The unit's CpuFeatureListener: binds the plain or MMX row filters.
void BindPngRoutines(uint32_t features);

}  // namespace orbex
