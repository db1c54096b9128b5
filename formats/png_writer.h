// Saving PNG files: images, device rectangles and the screen.
//
// What is written, by the source's depth:
//   1, 2, 4, 8 bits: indexed colour of that bit depth with a PLTE chunk of
//                    the whole palette (grey images too); with a colour
//                    key, a tRNS chunk that makes the key's entry
//                    transparent.
//   15, 16 bits:     8-bit RGB, the channels widened as the library widens.
//   24 bits:         8-bit RGB.
//   32 bits:         8-bit RGB, or RGBA when the image has ImageAlpha or the
//                    options ask for it (the fourth byte is the opacity).
// Rows are filtered with one of the five PNG filters or, by default, with
// the one whose bytes have the smallest sum of absolute values (taken as
// signed), and compressed with Deflate.  Adam7 interlacing and a tEXt
// comment are optional.
//
// A writer holds its memory (the row buffers and the compressor's block)
// from the machine's heap for the call only, and takes all of it before the
// first byte goes out: out of memory writes nothing.  Writers share no
// module-level state with each other or with LoadPng.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "device/device.h"
#include "device/image.h"
#include "formats/deflate.h"
#include "formats/stream.h"

namespace orbex {

/// Row filters of PngSaveOptions::filter: one of the five for every row,
/// or kPngFilterAdaptive, each row's best by the sum of absolute values.
inline constexpr uint8_t kPngFilterNone = 0;
inline constexpr uint8_t kPngFilterSub = 1;      ///< the byte a pixel to the left subtracted
inline constexpr uint8_t kPngFilterUp = 2;       ///< the byte above subtracted
inline constexpr uint8_t kPngFilterAverage = 3;  ///< the mean of left and above subtracted
inline constexpr uint8_t kPngFilterPaeth = 4;    ///< the nearest of left, above, above-left
inline constexpr uint8_t kPngFilterAdaptive = 5; ///< each row's best of the five

/// How SavePng writes a file.
struct PngSaveOptions {
    int level = kDeflateDefaultLevel;     ///< Deflate level, 0 (stored) to 9
    uint8_t filter = kPngFilterAdaptive;  ///< kPngFilterNone to kPngFilterAdaptive
    bool interlace = false;               ///< Adam7
    bool alpha = false;                   ///< 32 bits: the fourth byte is opacity (RGBA)
    std::string_view comment = {};        ///< a tEXt "Comment" chunk when not empty (Latin-1)
};

/// Writes `image` (its first frame) to `stream` as a PNG file.  The stream
/// is left open and is not destroyed.  Errors: kErrorFile for a stream in
/// error on entry or a failed write (what was written stays: write to a
/// file through SavePngFile to keep no partial file); kErrorNotOpened for
/// an invalid image; kErrorColorResolution for a depth without a PNG form
/// (an 8-bit image without a palette among them); kErrorOutOfRange for a
/// filter above kPngFilterAdaptive; kErrorOutOfMemory (nothing written).
ErrorCode SavePng(Stream& stream, const Image& image, const PngSaveOptions& options = {});

/// Writes the rectangle of `device` with its top-left corner at (x, y)
/// (absolute device coordinates, like the whole screen's 0, 0) and the
/// given size, which must lie within the device; read through the
/// device's GetImage a row at a time, so nothing of the size of the
/// picture is held.  An 8-bit device is written through its image's
/// palette (an image device on a paletted image) or its palette block.
/// Errors as for the image form; kErrorOutOfRange for a rectangle outside
/// the device or empty.
ErrorCode SavePng(Stream& stream, Device& device, int32_t x, int32_t y, uint32_t width, uint32_t height,
                  const PngSaveOptions& options = {});

/// Writes a PNG file through the DOS file layer.  The bytes go to a
/// temporary file in the same directory, which replaces `fileName` only
/// once everything was written: on any error (disk full, no memory, a bad
/// image) an earlier file of that name stays as it was and no partial file
/// is left.  Errors as for SavePng; kErrorFile also when the file cannot
/// be created or renamed.
ErrorCode SavePngFile(std::string_view fileName, const Image& image, const PngSaveOptions& options = {});
/// The same for a device rectangle.
ErrorCode SavePngFile(std::string_view fileName, Device& device, int32_t x, int32_t y, uint32_t width,
                      uint32_t height, const PngSaveOptions& options = {});

/// Saves what `screen` shows as a PNG file, the way SavePngFile does: the
/// page the display shows (with flipped pages, not the one being drawn),
/// from the scroll position, the mode's visible width and height.  With
/// copied pages it is the picture drawn since the last flip.  An image
/// device is saved whole.
ErrorCode SaveScreen(std::string_view fileName, Device& screen, const PngSaveOptions& options = {});
/// Saves the screen of the open screen device (ActiveScreenDevice);
/// kErrorNotOpened when there is none.
ErrorCode SaveScreen(std::string_view fileName, const PngSaveOptions& options = {});

/// Writes `width` x `height` pixels of 0x00RRGGBB values (host memory,
/// rows `stride` pixels apart) as an 8-bit RGB PNG file into `stream`.
/// What the host's screenshots use.  Errors as for SavePng.
ErrorCode SavePngRgb(Stream& stream, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t stride,
                     const PngSaveOptions& options = {});

/// Makes the host's screenshots (ORBEX_SCREENSHOT) use SavePngRgb at its
/// defaults.  The PNG unit's start step calls it; a program of the machine
/// alone may call it before its first screenshot.
void InstallScreenshotEncoder();

}  // namespace orbex
