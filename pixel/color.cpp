/*
 * Converts colours between 8-bit channels and packed 15-, 16- and 24-bit pixel values, one at a
 * time or in runs. Templates over a pixel traits type do the work, and the plain functions
 * instantiate them so that a depth can be mapped to a function pointer. The run converters obtain
 * both host pointers before their loop starts. No state is kept between calls.
 */
#include "pixel/color.h"

#include "pixel/pixel_traits.h"

namespace orbex {

using pixel::Pixel15;
using pixel::Pixel16;
using pixel::Pixel24;

namespace {

template <class Px>
uint32_t Pack(uint16_t red, uint16_t green, uint16_t blue) {
    // The masks drop the high byte of each argument, so 0x0180 packs as 0x80.
    return Px::Pack(red & 0xFFu, green & 0xFFu, blue & 0xFFu);
}

template <class Px>
void Unpack(uint32_t colour, RgbTriple& out) {
    const pixel::Rgb8 c = Px::Unpack(colour);
    // The initialisers follow the member order of RgbTriple, which is blue first.
    out = {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red)};
}

template <class Px>
void PaletteToSlots(HugeAddress source, HugeAddress destination, uint32_t count) {
    if (count == 0) return;
    const uint8_t* from = pixel::HostRun(source, count, 4);
    uint8_t* to = pixel::HostRun(destination, count, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const pixel::Rgb8 c = Pixel24::Unpack(pixel::LoadAs<uint32_t>(from + 4 * i));
        // Source and destination both step 4 bytes and each entry is loaded before its slot is
        // stored, so a palette can be converted in place. At 16 bits 0x00FF8008 becomes 0xFC01.
        pixel::StoreAs<uint16_t>(to + 4 * i, uint16_t(Px::Pack(c.red, c.green, c.blue)));
    }
}

}  // namespace

uint32_t PackColor15(uint16_t r, uint16_t g, uint16_t b) { return Pack<Pixel15>(r, g, b); }
uint32_t PackColor16(uint16_t r, uint16_t g, uint16_t b) { return Pack<Pixel16>(r, g, b); }
uint32_t PackColor24(uint16_t r, uint16_t g, uint16_t b) { return Pack<Pixel24>(r, g, b); }
void UnpackColor15(uint32_t colour, RgbTriple& out) { Unpack<Pixel15>(colour, out); }
void UnpackColor16(uint32_t colour, RgbTriple& out) { Unpack<Pixel16>(colour, out); }
void UnpackColor24(uint32_t colour, RgbTriple& out) { Unpack<Pixel24>(colour, out); }

PackColorRoutine PackColorFor(PixelDepth depth) {
    switch (depth) {
        case 15: return PackColor15;
        case 16: return PackColor16;
        case 24:
        case 32: return PackColor24;
        default: return nullptr;
    }
}

UnpackColorRoutine UnpackColorFor(PixelDepth depth) {
    switch (depth) {
        case 15: return UnpackColor15;
        case 16: return UnpackColor16;
        case 24:
        case 32: return UnpackColor24;
        default: return nullptr;
    }
}

void PaletteToSlots15(HugeAddress source, HugeAddress destination, uint32_t count) {
    PaletteToSlots<Pixel15>(source, destination, count);
}
void PaletteToSlots16(HugeAddress source, HugeAddress destination, uint32_t count) {
    PaletteToSlots<Pixel16>(source, destination, count);
}

// Pixels grow from 3 to 4 bytes as the loop runs forward, so converting in place would overwrite
// source bytes not yet read.
void SwapRgb24To32(HugeAddress source, HugeAddress destination, uint32_t count) {
    if (count == 0) return;
    const uint8_t* from = pixel::HostRun(source, count, 3);
    uint8_t* to = pixel::HostRun(destination, count, 4);
    for (uint32_t i = 0; i < count; ++i, from += 3, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
    }
}

}  // namespace orbex
