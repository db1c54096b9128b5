// BMP, PCX and TGA pictures into Image records, and LoadPicture, which
// picks the loader (PNG among them) by what the file starts with.
//
// Each loader keeps LoadPng's contract: it reads from an open stream at its
// position, into an image of the asked depth (8, 15, 16, 24 or 32 bits)
// through the library's row converters, and takes LoadPng's flags where
// they apply: kPngSourceDepth (the image takes the file's depth: 1, 4 or 8
// bits keep the palette), kPngAlphaTo32 (a file with alpha makes a 32-bit
// image with ImageAlpha), kPngDither and kPngSharedPalette.  An image that
// is valid and of the file's size is kept, at its own depth.  A stream
// already in error is refused with 0x1003 and left alone; otherwise its
// Destroy runs on every path before the loader returns.  Nothing the load
// allocates stays allocated after a failure but the image, which keeps the
// rows decoded so far.  Loads use the ConversionPalette and the
// GraphicDataBuffer: one at a time, never during an image conversion.
//
// Errors of every loader: 0x1002 a header field the format does not allow
// (a bad signature, size, depth, compression, palette, offset or mask) or
// a run of compressed pixels that would go past its row or the image;
// 0x1003 a stream in error or failing; 0x1004 the data ends early; 0x1007
// no converter for the file's pixels and the image's depth; 0x100B a side
// above 65535; 0x2005 and 0x200E out of memory.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"

namespace orbex {

/// Loads a BMP file: the 12-byte core header, the 40-byte info header and
/// its V2 to V5 extensions; 1, 4 and 8 bits with a palette, 16 bits (5-5-5,
/// or bit fields such as 5-6-5), 24 bits, 32 bits (with or without an alpha
/// mask); bottom-up and top-down rows; RLE8 and RLE4 with their end-of-line,
/// end-of-picture and delta codes (pixels the codes skip are index 0).
/// `depth` is 8, 15, 16, 24 or 32; `flags` are LoadPng's.  Returns 0 or an
/// error code of the list above.
ErrorCode LoadBmp(Stream& stream, Image& image, uint32_t depth, uint32_t flags);

/// Loads a PCX file (RLE encoded): 8 bits in one plane with the 256-colour
/// palette at the end of the file, 24 bits as three 8-bit planes, and 1 bit
/// in 1 to 4 planes with the header's 16-colour palette.  `depth` and
/// `flags` as LoadBmp.
ErrorCode LoadPcx(Stream& stream, Image& image, uint32_t depth, uint32_t flags);

/// Loads a TGA file: types 1 (colour-mapped, 8-bit indices into a map of
/// 15-, 16-, 24- or 32-bit entries), 2 (truecolour of 15, 16, 24 or 32
/// bits; 32 with 8 attribute bits has alpha) and 3 (8-bit grey), and their
/// RLE forms 9, 10 and 11 (a packet may go on into the next row, never past
/// the picture); either vertical origin, and right-to-left rows.  15- and
/// 16-bit pixels lose their attribute bit.  `depth` and `flags` as LoadBmp.
ErrorCode LoadTga(Stream& stream, Image& image, uint32_t depth, uint32_t flags);

/// Loads a PNG, BMP, PCX or TGA file, chosen by the file's first bytes: the
/// PNG signature, "BM", a PCX header's first three bytes; any other file is
/// read as TGA, which has no signature.  `depth` and `flags` go to that
/// loader (kPngHighByte among them, for PNG files), and so do its errors.
ErrorCode LoadPicture(Stream& stream, Image& image, uint32_t depth, uint32_t flags);

}  // namespace orbex
