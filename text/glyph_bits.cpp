// One-bit glyphs: the fast path (whole glyphs stored through the device's
// PutBitmap slot) and the general path (pixel by pixel through the pixel
// mode's slot, clipped, at directions 0, 90 and 270).
//
// Both read only a row's own glyphRowBytes bytes and draw every column of a
// glyph, so the same text gives the same pixels on either path.
#include <algorithm>

#include "draw/bitmaps.h"
#include "draw/primitives.h"
#include "text/text.h"
#include "text/text_internal.h"

namespace orbex::text {
namespace {

// The widest cell the fast path takes.
constexpr uint16_t kFastCellWidth = 32;

struct OneBitGlyph {
    uint32_t width, height;
    const uint8_t* rows;
};

OneBitGlyph Read(const Glyphs& glyphs, uint8_t code) {
    const uint32_t offset = glyphs.Offset(code);
    const uint8_t* size = glyphs.Bytes(offset, kOneBitHeader);
    const uint32_t width = size[0], height = size[1];
    const uint32_t rowBytes = glyphs.font().glyphRowBytes;
    return {width, height, glyphs.Bytes(offset + kOneBitHeader, height * rowBytes)};
}

// Calls place(row, column) for every ink pixel of the glyph's first `rows`
// rows.
template <class Place>
void ForEachInk(const OneBitGlyph& glyph, uint32_t rowBytes, uint32_t rows, Place place) {
    const uint32_t words = (glyph.width + draw::kBitmapWordBits - 1) / draw::kBitmapWordBits;
    const uint8_t* row = glyph.rows;
    for (uint32_t r = 0; r < rows; ++r, row += rowBytes) {
        for (uint32_t w = 0; w < words; ++w) {
            uint32_t bits = draw::BitmapWord(row, rowBytes, w) & draw::BitmapWordMask(glyph.width, w);
            for (; bits != 0; bits &= bits - 1) {
                place(int32_t(r), int32_t(w * draw::kBitmapWordBits + std::countr_zero(bits)));
            }
        }
    }
}

// Where the fast path stores each character's glyph: cursor offsets from
// the text's start, glyphs limited to `rows` rows.  False when a glyph
// would leave the device's clip columns (the viewport is stored unchecked,
// so the viewport test alone does not keep the stores on the device).
struct FastLayout {
    uint32_t count = 0;
    struct Entry {
        uint32_t cursor;
        BitmapRows rows;
    } glyphs[kMaxTextLength];
};

bool LayOut(const TextRun& run, const Glyphs& glyphs, int64_t X, uint32_t rows,
            const draw::ClipRect& clip, FastLayout& layout) {
    const Font& font = glyphs.font();
    uint32_t cursor = 0;
    for (char c : run.text) {
        if (!glyphs.Has(Code(c))) {
            cursor += MissingAdvance(font);
            continue;
        }
        const OneBitGlyph glyph = Read(glyphs, Code(c));
        const int64_t left = X + int32_t(cursor);
        if (glyph.width != 0 && glyph.height != 0 && rows != 0) {
            if (left < clip.left || left + glyph.width - 1 > clip.right) return false;
            layout.glyphs[layout.count++] = {
                cursor, {glyph.rows, font.glyphRowBytes, glyph.width, std::min(glyph.height, rows)}};
        }
        cursor += glyph.width + font.spacing;
    }
    return true;
}

}  // namespace

bool DrawOneBitFast(const TextRun& run) {
    Device& device = run.device;
    const Font& font = *device.font;
    if (run.x < 0 || run.y < 0 || device.textDirection != 0) return false;
    if ((device.textFlags & kTextPixelModeMask) != kTextPut || font.cellWidth > kFastCellWidth) return false;
    if (int64_t(run.x) + MeasureWidth(device, run.text) > device.viewWidth32) return false;
    const draw::ClipRect clip = draw::DeviceClip(device);
    const int64_t X = int64_t(run.x) + device.viewLeft, Y = int64_t(run.y) + device.viewTop;
    if (Y < clip.top) return false;
    const int64_t lastRow = std::min<int64_t>(int64_t(device.viewTop) + device.viewHeight32, clip.bottom);
    const uint32_t rows = uint32_t(std::clamp<int64_t>(lastRow - Y + 1, 0, 0xFFFF));
    FastLayout layout;
    if (!LayOut(run, GlyphsOf(device), X, rows, clip, layout)) return false;
    for (uint32_t i = 0; i < layout.count; ++i) {
        const FastLayout::Entry& glyph = layout.glyphs[i];
        device.PutBitmap(int32_t(X + int32_t(glyph.cursor)), int32_t(Y), glyph.rows, run.colour, device);
    }
    return true;
}

void DrawOneBitGeneral(const TextRun& run) {
    Device& device = run.device;
    const Font& font = *device.font;
    const Glyphs glyphs = GlyphsOf(device);
    const bool up = device.textDirection == 90, down = device.textDirection == 270;
    const bool vertical = up || down;
    const size_t count = run.text.size();
    uint32_t cursor = uint32_t(vertical ? run.y : run.x);
    for (size_t i = 0; i < count; ++i) {
        // Upwards text lays its characters out from the last, at the top.
        const uint8_t code = Code(run.text[up ? count - 1 - i : i]);
        if (!glyphs.Has(code)) {
            cursor += MissingAdvance(font);
            continue;
        }
        const OneBitGlyph glyph = Read(glyphs, code);
        const int32_t at = int32_t(cursor), w = int32_t(glyph.width), h = int32_t(glyph.height);
        const auto put = [&](int32_t x, int32_t y) { run.pixel(x, y, run.colour, device); };
        if (up) {
            ForEachInk(glyph, font.glyphRowBytes, glyph.height,
                       [&](int32_t r, int32_t c) { put(run.x + r, at + w - c); });
        } else if (down) {
            ForEachInk(glyph, font.glyphRowBytes, glyph.height,
                       [&](int32_t r, int32_t c) { put(run.x + h - r, at + c); });
        } else {
            ForEachInk(glyph, font.glyphRowBytes, glyph.height,
                       [&](int32_t r, int32_t c) { put(at + c, run.y + r); });
        }
        cursor += glyph.width + font.spacing;
    }
}

}  // namespace orbex::text
