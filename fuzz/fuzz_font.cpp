// LoadFont on arbitrary bytes: a font file is outside input.  Whatever it
// holds, the load either succeeds with glyph tables that stay inside the
// glyph block or fails with an empty record, and nothing but the font's
// block stays allocated; any access outside a block is a machine fault,
// which ends the run as a crash.  A font that loads is measured and drawn
// in every direction and pixel mode on a small device.  The first byte
// picks how memory runs out during the load (ScarceMemory); the font file
// follows it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/stream.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "core/graphics_core.h"
#include "device/device.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// What one-bit text drawing reads: each glyph record and its rows as whole
// 32-bit words.
void TouchOneBitGlyphs(const orbex::Font& font) {
    using namespace orbex;
    if (font.glyphKind != kGlyphOneBit || (font.flags & kFontStroke) != 0) return;
    const uint32_t characters =
        font.lastChar >= font.firstChar ? uint32_t(font.lastChar) - font.firstChar + 1 : 0;
    const uint32_t entries = (uint32_t(font.maxSizeIndex) + 1) * characters;
    for (uint32_t entry = 0; entry < entries; ++entry) {
        uint32_t offset;
        std::memcpy(&offset, HostPointer({entry * 4, font.dataSelector}, 4), 4);
        const uint8_t* record = HostPointer({offset, font.dataSelector}, 2);
        const uint32_t wordBytes = record[0] == 0 ? 4 : (record[0] + 31u) / 32u * 4;
        for (uint32_t row = 0; row < record[1]; ++row) {
            HostPointer({offset + 2 + row * font.glyphRowBytes, font.dataSelector}, wordBytes);
        }
    }
}

// Text drawing trusts what LoadFont accepted.  Fonts of more than 64 KiB
// are only loaded: a stroke or multi-level glyph of that size drawn for
// every character would make one input take seconds.
// The device is made once, before the first input is measured, so that its
// blocks count as the machine's state rather than as a leak of that input.
orbex::Device& DrawingDevice() {
    using namespace orbex;
    static Image image{};
    static Device device;
    if (image.width == 0 && (AllocImage(image, 64, 48, 16, 1, 0) != kOk || !CreateImageDevice(device, image))) {
        std::abort();
    }
    return device;
}

void DrawWithFont(const orbex::Font& font) {
    using namespace orbex;
    Device& device = DrawingDevice();
    if (font.dataSize > 0x10000) return;
    std::string text;
    for (int i = 0; i < 24; ++i) text += char(font.firstChar + i);
    text += "\x01\xFF";
    device.font = &font;
    struct State {
        double scaleX, scaleY, direction;
        uint32_t style;
        int x, y;
    } states[] = {{1, 1, 0, kTextUnderline | kTextStrikeOut, 2, 3},  {2.5, 1.5, 90, kTextUnderline, -5, 40},
                  {3, 0.5, 270, kTextStrikeOut | kTextAdd, 30, -7}, {0.5, 2, 33, kTextSmooth | kTextSubtract, 10, 10}};
    for (const State& state : states) {
        SetTextTransform(device, state.scaleX, state.scaleY, state.direction);
        SetTextStyle(device, kTextAlignCentre, kTextAlignMiddle, state.style);
        (void)TextWidth(device, text);
        (void)TextHeight(device, text);
        DrawText(device, state.x, state.y, text, 0xFFFFFFFFu);
        DrawText(device, state.x, state.y, text, 0x1234);
    }
    device.font = &SystemFont;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orbex;
    orbex::fuzzing::BootOnce(true);
    DrawingDevice();
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t memory = data[0];
    ++data;
    --size;
    const uint32_t before = machine::TotalFreeMemory();
    Selector copy = 0;
    AllocBlock(copy, static_cast<uint32_t>(size == 0 ? 1 : size));
    if (copy == 0) return 0;
    if (size != 0) std::memcpy(HostPointer({0, copy}, static_cast<uint32_t>(size)), data, size);
    MemoryStream stream;
    stream.Create({0, copy}, static_cast<int32_t>(size));
    Font font{};
    ErrorCode result;
    {
        fuzzing::ScarceMemory scarce(memory);
        result = LoadFont(stream, font);
    }
    if (result == kOk) {
        TouchOneBitGlyphs(font);
        DrawWithFont(font);
        if (FreeFont(font) != kOk) std::abort();
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&font);
        for (size_t i = 0; i < sizeof(font); ++i) {
            if (bytes[i] != 0) std::abort();  // a failed load leaves the record empty
        }
    }
    FreeBlock(copy);
    if (machine::TotalFreeMemory() != before) std::abort();
    return 0;
}
