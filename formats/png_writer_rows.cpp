// The PNG writer's rows: pixels of every depth as PNG samples, and the five
// row filters.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "formats/png_writer_internal.h"
#include "memory/memory.h"
#include "pixel/color.h"

namespace orbex::pngwrite {
namespace {

// One row of pixels of `depth` bits as PNG samples.  Indexed rows of 1 to 8
// bits are packed the same way (leftmost pixel in the high bits).
void ToSamples(uint16_t depth, bool alpha, const uint8_t* in, uint32_t width, uint8_t* out) {
    // Each depth that reaches this switch has passed DescribeDepth, so the default case stands for
    // 1, 2, 4 and 8 bits.
    switch (depth) {
        case 15:
        case 16:
            for (uint32_t x = 0; x < width; ++x, out += 3) {
                RgbTriple t{};
                // The two bytes are joined low byte first, whatever the host's byte order and the
                // row's alignment: 0x34, 0x12 gives 0x1234.
                const uint32_t v = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8;
                if (depth == 15) UnpackColor15(v, t); else UnpackColor16(v, t);
                out[0] = t.red, out[1] = t.green, out[2] = t.blue;
            }
            return;
        case 24:
            // Pixels are held blue, green, red, while PNG wants red first, hence the swapped
            // indices.
            for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
            return;
        case 32:
            if (alpha) {
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 4)
                    out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            } else {
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
            }
            return;
        default:
            // The byte count rounds up so that a partly used last byte is kept: 10 pixels of 1 bit
            // take (10 + 7) / 8 = 2 bytes.
            std::memcpy(out, in, (size_t(width) * depth + 7) / 8);
    }
}

bool FetchImage(const Source& s, uint32_t y, uint8_t* out) {
    const Image& image = *s.image;
    const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
    ToSamples(s.depth, s.alpha, row, s.width, out);
    return true;
}

bool FetchDevice(const Source& s, uint32_t y, uint8_t* out) {
    // The device's own GetImage into the one-row image, through a copy of
    // the record whose viewport is the whole device, so that the caller's
    // viewport neither clips nor moves the rectangle.
    Device view = *s.device;
    view.viewLeft = view.viewTop = 0;
    // Viewport edges are inclusive, so a width of 640 gives a right edge of 639.
    view.viewRight = view.width - 1;
    view.viewBottom = view.height - 1;
    const int32_t row = s.top + int32_t(y);
    // The right end is inclusive too: left 10 and width 5 read columns 10 to 14. Each call
    // overwrites the same one-row image, so its pixels are converted into `out` before returning.
    view.GetImage(s.left, row, s.left + int32_t(s.width) - 1, row, *s.rowImage, view);
    const Image& image = *s.rowImage;
    ToSamples(s.depth, s.alpha, HostPointer(ImagePixels(image), image.bytesPerLine), s.width, out);
    return true;
}

bool FetchRgb(const Source& s, uint32_t y, uint8_t* out) {
    // The stride counts pixels, not bytes, and may exceed the width.
    const uint32_t* row = s.rgb + size_t(y) * s.stride;
    for (uint32_t x = 0; x < s.width; ++x, out += 3) {
        out[0] = uint8_t(row[x] >> 16), out[1] = uint8_t(row[x] >> 8), out[2] = uint8_t(row[x]);
    }
    return true;
}

// Settles the PNG form for a depth. bitsPerPixel describes the row written, not the pixels held: a
// 16-bit source gives 24.
bool DescribeDepth(Source& s, uint16_t depth, bool alpha) {
    s.depth = depth;
    // A request for opacity has no effect at other depths, which hold no fourth byte.
    s.alpha = depth == 32 && alpha;
    switch (depth) {
        case 1: case 2: case 4: case 8:
            s.colourType = kColourIndexed, s.bitDepth = uint8_t(depth), s.bitsPerPixel = depth;
            return true;
        case 15: case 16: case 24:
            s.colourType = kColourTrue, s.bitDepth = 8, s.bitsPerPixel = 24;
            return true;
        case 32:
            s.colourType = s.alpha ? kColourTrueAlpha : kColourTrue, s.bitDepth = 8;
            s.bitsPerPixel = s.alpha ? 32 : 24;
            return true;
        default: return false;
    }
}

}  // namespace

bool DescribeImage(Source& s, const Image& image, bool alpha) {
    // Either the caller's option or the image's own flag is enough to keep the opacity.
    if (!DescribeDepth(s, image.depth, alpha || (image.flags & ImageAlpha) != 0)) return false;
    s.width = image.width, s.height = image.height;
    // Only pointers to the image and its palette are kept, so both must stay in place until the
    // last row is fetched.
    s.image = &image;
    s.fetch = FetchImage;
    if (image.depth <= 8) {
        if ((image.flags & ImagePaletted) == 0) return false;
        s.paletteEntries = 1u << image.depth;
        s.palette = HostPointer({image.paletteOffset, image.memory}, 4 * s.paletteEntries);
        // A key colour outside the palette is ignored and keyIndex stays -1: at 4 bits there are
        // 16 entries, so 15 is taken and 16 is not.
        if ((image.flags & ImageKeyed) && image.keyColour < s.paletteEntries) s.keyIndex = int32_t(image.keyColour);
    }
    return true;
}

// The size and the left and top of the rectangle are not set here; FetchDevice needs them from the
// caller.
bool DescribeDevice(Source& s, Device& device, Image& rowImage, bool alpha) {
    if (!DescribeDepth(s, device.depth, alpha)) return false;
    s.device = &device;
    s.rowImage = &rowImage;
    s.fetch = FetchDevice;
    if (device.depth == 8) {
        // An image device shows its image's palette; otherwise the device's
        // own palette block holds the colours.
        s.paletteEntries = 256;
        const Image* image = device.image;
        if (image != nullptr && (image->flags & ImagePaletted) != 0)
            s.palette = HostPointer({image->paletteOffset, image->memory}, 1024);
        else if (device.paletteBlock != 0)
            s.palette = HostPointer({0, device.paletteBlock}, 1024);
        else
            return false;
    }
    return true;
}

// Width and height are left to the caller. Depth 24 only selects the RGB output form, since
// FetchRgb reads 32-bit words without going through ToSamples.
void DescribeRgb(Source& s, const uint32_t* pixels, uint32_t stride) {
    DescribeDepth(s, 24, false);
    s.rgb = pixels;
    s.stride = stride;
    s.fetch = FetchRgb;
}

// Differences wrap modulo 256, which a decoder's addition undoes: 3 - 5 is stored as 254. Both
// input rows must be unfiltered, and `out` must not overlap `row`, because later bytes still read
// earlier ones as their left neighbours.
void FilterRow(uint8_t filter, const uint8_t* row, const uint8_t* previous, uint32_t count, uint32_t bpp,
               uint8_t* out) {
    // The clamp keeps the first-pixel steps within a row shorter than `bpp`.
    const uint32_t head = std::min(bpp, count);
    switch (filter) {
        case 1:
            std::memcpy(out, row, head);
            for (uint32_t i = bpp; i < count; ++i) out[i] = uint8_t(row[i] - row[i - bpp]);
            return;
        case 2:
            for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(row[i] - previous[i]);
            return;
        case 3:
            for (uint32_t i = 0; i < head; ++i) out[i] = uint8_t(row[i] - (previous[i] >> 1));
            // The sum is taken as int, so its ninth bit survives the shift: (200 + 100) >> 1 is
            // 150.
            for (uint32_t i = bpp; i < count; ++i) out[i] = uint8_t(row[i] - ((row[i - bpp] + previous[i]) >> 1));
            return;
        case 4:
            for (uint32_t i = 0; i < head; ++i) out[i] = uint8_t(row[i] - previous[i]);  // Paeth of 0, up, 0
            for (uint32_t i = bpp; i < count; ++i) {
                const int a = row[i - bpp], b = previous[i], c = previous[i - bpp];
                // These are the distances of a, b and c from the estimate a + b - c. With a = 10,
                // b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
                // chosen.
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                // Ties go to a, then b, then c. PNG decoders rely on this order, and Predict and
                // Paeth16 must keep to it as well.
                const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                out[i] = uint8_t(row[i] - predictor);
            }
            return;
        default: std::memcpy(out, row, count);
    }
}

}  // namespace orbex::pngwrite
