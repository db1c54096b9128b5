// The renderer: one row loop over a pixel decoder per layout, and the text
// screen drawn cell by cell.
#include "host/render.h"

#include <algorithm>

#include "host/font.h"

namespace orbex::host {
namespace {

// At two bytes a cell this is 16384 cells, the limit RenderText applies so that RenderCell stays
// inside text memory.
constexpr uint32_t kTextMemoryBytes = 0x8000;

// Widens a channel of `bits` bits to eight by repeating its top bits, so
// that full scale stays full scale.
constexpr uint32_t Widen(uint32_t v, uint32_t bits) {
    // Five bits: 16 gives 128 | 4 = 132. `bits` must be 4 to 8, since below 4 the right shift
    // count would wrap.
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}
static_assert(Widen(31, 5) == 255 && Widen(63, 6) == 255 && Widen(0, 5) == 0);

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

uint32_t DacColour(const uint8_t* dac, uint8_t index) {
    // Entries are three bytes, red first, so index 2 starts at byte 6. Masking to six bits keeps
    // stray high bits out of the neighbouring channel.
    const uint8_t* e = dac + index * 3u;
    return Rgb(Widen(e[0] & 63u, 6), Widen(e[1] & 63u, 6), Widen(e[2] & 63u, 6));
}

// Pixel decoders: bytes per pixel and how one pixel becomes 0x00RRGGBB.
struct Indexed8 {
    static constexpr uint32_t kBytes = 1;
    // Borrowed from RenderPicture's local array, so the decoder must not outlive that call.
    const uint32_t* colours;  // the DAC widened once per frame
    uint32_t operator()(const uint8_t* p) const { return colours[p[0]]; }
};
struct Rgb555 {
    static constexpr uint32_t kBytes = 2;
    uint32_t operator()(const uint8_t* p) const {
        // Low byte first; bit 15 is dropped by the masks below.
        uint32_t v = p[0] | p[1] << 8;
        return Rgb(Widen(v >> 10 & 31, 5), Widen(v >> 5 & 31, 5), Widen(v & 31, 5));
    }
};
struct Rgb565 {
    static constexpr uint32_t kBytes = 2;
    uint32_t operator()(const uint8_t* p) const {
        uint32_t v = p[0] | p[1] << 8;
        return Rgb(Widen(v >> 11 & 31, 5), Widen(v >> 5 & 63, 6), Widen(v & 31, 5));
    }
};
template <uint32_t Bytes>
struct Bgr {
    static constexpr uint32_t kBytes = Bytes;
    // Blue comes first in memory. With four bytes per pixel the last one is skipped, never read.
    uint32_t operator()(const uint8_t* p) const { return Rgb(p[2], p[1], p[0]); }
};

// Reads each visible row from the display start; rows or pixels past the
// end of video memory stay black.
template <typename Decoder>
void RenderGraphics(const machine::VideoState& s, Frame& frame, Decoder decode) {
    // The offsets are 64-bit so that a large display start or line length cannot wrap round and
    // pass the bounds check.
    const uint64_t size = s.videoMemorySize;
    const uint64_t start = uint64_t{s.displayStartY} * s.bytesPerLine +
                           uint64_t{s.displayStartX} * Decoder::kBytes;
    for (uint32_t y = 0; y < frame.height; ++y) {
        uint32_t* out = &frame.pixels[size_t{y} * frame.width];
        uint64_t row = start + uint64_t{y} * s.bytesPerLine;
        // Row offsets never decrease, so once one is past the end the remaining rows are too.
        if (row >= size) break;
        // Counts whole pixels only: 7 bytes left at 3 per pixel give 2, so no pixel is read half
        // outside video memory.
        uint64_t fit = (size - row) / Decoder::kBytes;
        uint32_t count = uint32_t(std::min<uint64_t>(frame.width, fit));
        const uint8_t* in = s.videoMemory + row;
        for (uint32_t x = 0; x < count; ++x, in += Decoder::kBytes) out[x] = decode(in);
    }
}

void RenderPicture(const machine::VideoState& s, Frame& frame) {
    // Returning early, or meeting a depth not listed below, leaves the black frame RenderScreen
    // prepared.
    if (!s.videoMemory) return;
    switch (s.bitsPerPixel) {
        case 8: {
            if (!s.dacPalette) return;
            uint32_t colours[256];
            for (int i = 0; i < 256; ++i) colours[i] = DacColour(s.dacPalette, uint8_t(i));
            RenderGraphics(s, frame, Indexed8{colours});
            break;
        }
        case 15: RenderGraphics(s, frame, Rgb555{}); break;
        case 16:  // a card may call a 5:5:5 mode 16-bit; the green mask tells
            if (s.greenMaskSize == 5)
                RenderGraphics(s, frame, Rgb555{});
            else
                RenderGraphics(s, frame, Rgb565{});
            break;
        case 24: RenderGraphics(s, frame, Bgr<3>{}); break;
        case 32: RenderGraphics(s, frame, Bgr<4>{}); break;
    }
}

void RenderCell(const machine::VideoState& s, Frame& frame, uint32_t column, uint32_t row,
                bool cursor) {
    const uint8_t* cell = s.textMemory + (row * s.width + column) * 2u;
    // Attribute 0x1F, for example, draws colour 15 on colour 1.
    uint8_t ch = cell[0], attribute = cell[1];
    uint32_t fg = DacColour(s.dacPalette, attribute & 0x0F);
    uint32_t bg = DacColour(s.dacPalette, attribute >> 4 & 0x07);  // bit 7 blinks
    uint32_t h = s.charHeight, width = CellWidth(h);
    for (uint32_t line = 0; line < h; ++line) {
        uint16_t bits = GlyphRow(ch, line, h);
        // The cursor covers the two lines above the cell's last: 13 and 14 of 16, or 5 and 6 of 8.
        // Adding to `line` instead of subtracting from `h` avoids unsigned wrap in very short
        // cells. 0x1FF fills nine pixels, and narrower cells use its low eight.
        if (cursor && line + 3 >= h && line + 1 < h) bits = 0x1FF;
        uint32_t* out = &frame.pixels[(size_t{row} * h + line) * frame.width + column * width];
        for (uint32_t x = 0; x < width; ++x) out[x] = (bits >> (width - 1 - x) & 1) ? fg : bg;
    }
}

void RenderText(const machine::VideoState& s, Frame& frame, bool showCursor) {
    // RenderCell uses both pointers unchecked, so they are tested here.
    if (!s.textMemory || !s.dacPalette || s.charHeight == 0) return;
    // 80 columns allow 204 rows; any beyond the limit stay black. The max avoids dividing by zero
    // when the width is 0.
    uint32_t rows = std::min<uint32_t>(s.height, kTextMemoryBytes / 2 / std::max<uint32_t>(s.width, 1));
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < s.width; ++column)
            RenderCell(s, frame, column, row,
                       showCursor && row == s.cursorRow && column == s.cursorColumn);
}

}  // namespace

void RenderScreen(const machine::VideoState& state, Frame& frame, bool showCursor) {
    if (state.graphics) {
        frame.width = state.width;
        frame.height = state.height;
    } else {
        frame.width = state.width * CellWidth(state.charHeight);
        frame.height = uint32_t{state.height} * state.charHeight;
    }
    // Clears every pixel, even in a reused frame, because the renderers skip whatever they cannot
    // read.
    frame.pixels.assign(size_t{frame.width} * frame.height, 0);
    if (state.graphics)
        RenderPicture(state, frame);
    else
        RenderText(state, frame, showCursor);
}

PointerGeometry PointerGeometryOf(const machine::VideoState& state) {
    // At least 1, because PointerOnCard divides by it.
    return {state.graphics, std::max<uint32_t>(state.charHeight, 1)};
}

void WindowToFrame(int windowX, int windowY, int windowW, int windowH, int outW, int outH, int pictureX,
                   int pictureY, int scale, int32_t& fx, int32_t& fy) {
    // Window 800 wide, output 1600: point 101 becomes 202. With the picture at 10 and scale 2,
    // that is (202 - 10) / 2 = pixel 96.
    const int64_t outX = windowW > 0 ? int64_t(windowX) * outW / windowW : windowX;
    const int64_t outY = windowH > 0 ? int64_t(windowY) * outH / windowH : windowY;
    const int64_t s = std::max(scale, 1);
    // Rounds down, where plain division rounds towards zero: at scale 2, -1 gives -1, so a point
    // just left of the picture is not taken for pixel 0.
    auto floorDiv = [s](int64_t a) { return int32_t(a >= 0 ? a / s : -((-a + s - 1) / s)); };
    fx = floorDiv(outX - pictureX);
    fy = floorDiv(outY - pictureY);
}

void PointerOnCard(const PointerGeometry& geometry, int32_t fx, int32_t fy, int32_t& x, int32_t& y) {
    if (geometry.graphics) {
        x = fx;
        y = fy;
        return;
    }
    const int32_t cellWidth = int32_t(CellWidth(geometry.charHeight));
    // In a nine-pixel cell, fx 8 gives 7, still the first column, and fx 9 gives 8, the start of
    // the second.
    x = fx * 8 / cellWidth;
    y = fy * 8 / int32_t(geometry.charHeight);
}

}  // namespace orbex::host
