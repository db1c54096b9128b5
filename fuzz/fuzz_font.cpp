// LoadFont on arbitrary bytes: a font file is outside input.  Whatever it
// holds, the load either succeeds with glyph tables that stay inside the
// glyph block or fails with an empty record; any access outside a block is
// a machine fault, which ends the run as a crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/stream.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "text/font.h"

namespace {

// What one-bit text drawing reads: each glyph record and its rows as whole
// 32-bit words.
void TouchOneBitGlyphs(const orbex::Font& font) {
    using namespace orbex;
    if (font.glyphKind != kGlyphOneBit || (font.flags & FontStroke) != 0) return;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orbex;
    orbex::fuzzing::BootOnce(true);
    if (size > (1u << 20)) return 0;
    Selector copy = 0;
    AllocBlock(copy, static_cast<uint32_t>(size == 0 ? 1 : size));
    if (copy == 0) return 0;
    if (size != 0) std::memcpy(HostPointer({0, copy}, static_cast<uint32_t>(size)), data, size);
    MemoryStream stream;
    stream.Create({0, copy}, static_cast<int32_t>(size));
    Font font{};
    if (LoadFont(stream, font) == kOk) {
        TouchOneBitGlyphs(font);
        if (FreeFont(font) != kOk) std::abort();
    } else {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&font);
        for (size_t i = 0; i < sizeof(font); ++i) {
            if (bytes[i] != 0) std::abort();  // a failed load leaves the record empty
        }
    }
    FreeBlock(copy);
    return 0;
}
